// Keys too long to be lower-cased whole: a key of a gigabyte would need a
// copy of itself (and, in UTF-8, a few more for its normalisation). Such a
// key is lower-cased a piece at a time, and hashed and compared piece by
// piece, with the same result as lower-casing it whole.
#pragma once

#include "filter/keys/casefold.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

// Keys of this many bytes or more are lower-cased in pieces of about this
// size.
inline constexpr size_t kLongKeyFrom = size_t{64} << 10;

// Whether a key of keyLength bytes goes in pieces, in a block of the walk
// whose lower-case keys take blockFolded bytes so far: a long key, and every
// key that would take the block's lower-case keys past 16 long keys' worth
// (1 MiB), so that a block of many lines of some kilobytes holds no copy of
// them either. A block of 8192 lines of up to 128 bytes stays below.
inline bool FoldsInPieces(size_t keyLength, size_t blockFolded, size_t longKeyFrom)
{
    return keyLength >= longKeyFrom || blockFolded + keyLength > 16 * longKeyFrom;
}

// The first place at or after from where key may be cut so that the lower
// case of the two sides, one after the other, is the lower case of the
// whole; key.size() when there is none. In Windows-1252 that is every byte.
// In UTF-8 it is before a code point that normalisation joins with nothing
// before it, neither as it stands nor once lower-cased; ASCII before ASCII
// always is.
size_t FoldCut(std::string_view key, size_t from, CaseMapping mapping);

// The lower case of a key (as FoldCase forms it), a piece at a time.
class FoldedPieces
{
public:
    FoldedPieces(std::string_view key, CaseMapping mapping, size_t pieceSize)
        : rest_(key), mapping_(mapping), pieceSize_(pieceSize)
    {
    }

    // The next piece; empty after the last. Valid until the next call.
    std::string_view Next();

private:
    std::string_view rest_;
    CaseMapping mapping_;
    size_t pieceSize_;
    std::string piece_;
};

// XXH3 of the key's lower case: the same as XXH3 over FoldCase's result.
uint64_t HashFoldedInPieces(std::string_view key, CaseMapping mapping, size_t pieceSize);

// Whether the lower cases of two keys are the same.
bool FoldedEqual(std::string_view a, CaseMapping aMapping, std::string_view b, CaseMapping bMapping,
                 size_t pieceSize);

// Whether the lower case of key is folded. A short key is lower-cased whole,
// into scratch.
bool FoldsTo(std::string_view key, CaseMapping mapping, std::string_view folded, size_t pieceSize,
             std::string& scratch);

} // namespace lk
