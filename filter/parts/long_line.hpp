// Lines too long to be held whole by a run in parts (see LineStream's
// longFrom): the run has them by their place in the walked content, and
// reads what it needs of them from there, a piece at a time: where the
// first column ends, whether the line is UTF-8, its key's lower case (for
// the hash, its length and comparing it with another key), and the line
// itself for the new list.
#pragma once

#include "filter/keys/casefold.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lk {

// The walked content: the file open as fd from offset on, read in pieces of
// piece bytes.
struct ContentFile
{
    int fd = -1;
    uint64_t offset = 0;
    size_t piece = 0;
};

// How a key's bytes become what is compared: as they are, or lower-cased.
enum class KeyFold : uint8_t
{
    None,
    Utf8,
    Windows1252,
};

inline KeyFold FoldOf(bool caseSensitive, CaseMapping mapping)
{
    return caseSensitive                  ? KeyFold::None
           : mapping == CaseMapping::Utf8 ? KeyFold::Utf8
                                          : KeyFold::Windows1252;
}

// A key by its place: the bytes [start, start + length) of the content.
struct KeyPlace
{
    uint64_t start = 0;
    uint64_t length = 0;
    KeyFold fold = KeyFold::None;
};

// Hands the bytes [start, start + length) of the content to take, a piece
// at a time, until take says false. False when a read failed (error says
// why).
bool ReadPieces(const ContentFile& content, uint64_t start, uint64_t length,
                const std::function<bool(std::string_view)>& take, int& error);

// FirstColumnLength of the line [start, start + length).
bool FirstColumnOf(const ContentFile& content, uint64_t start, uint64_t length, char separator,
                   size_t& column, int& error);

// Whether the line [start, start + length) is UTF-8, and whether it has a
// byte from 0x80 on.
struct LineBytes
{
    bool utf8 = true;
    bool high = false;
};
bool LineBytesOf(const ContentFile& content, uint64_t start, uint64_t length, LineBytes& bytes,
                 int& error);

// What a key compares as, a piece at a time: the lower case of the key at
// place (FoldCase's, cut where FoldCut allows), or its bytes as they are.
class ComparedPieces
{
public:
    ComparedPieces(const ContentFile& content, const KeyPlace& place);

    // The next piece; empty after the last or when a read failed (error()).
    std::string_view Next();
    int error() const { return error_; }

private:
    ContentFile content_;
    KeyPlace place_;
    uint64_t read_ = 0;
    std::string raw_; // read and not yet lower-cased
    std::string out_;
    int error_ = 0;
};

// XXH3 and the length of what the key at place compares as: the same as of
// its bytes, lower-cased whole.
bool HashAtPlace(const ContentFile& content, const KeyPlace& place, uint64_t& hash,
                 uint64_t& length, int& error);

// Whether two keys compare as the same bytes; each is what it compares as in
// memory (place nullptr) or a key at a place.
struct ComparedKey
{
    std::string_view bytes;
    const KeyPlace* place = nullptr;
};
bool SameKeys(const ContentFile& content, const ComparedKey& a, const ComparedKey& b, bool& same,
              int& error);

} // namespace lk
