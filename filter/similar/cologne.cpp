#include "filter/similar/cologne.hpp"

#include "filter/similar/key_words.hpp"
#include "filter/similar/word_order.hpp"
#include "filter/similar/word_set.hpp"

#include <algorithm>

namespace lk {
namespace {

// The letters a to z of set, one bit each.
consteval uint32_t Letters(std::string_view set)
{
    uint32_t mask = 0;
    for (const char c : set) {
        mask |= uint32_t{1} << (c - 'a');
    }
    return mask;
}

// Whether c is one of the letters of set (see Letters); 0 is none.
bool OneOf(char c, uint32_t set)
{
    return c >= 'a' && c <= 'z' && ((set >> (c - 'a')) & 1U) != 0;
}

// The code of letter c, between before and after (0 at the word's ends);
// "" for a letter without one (h), two digits for x.
std::string_view CodeOf(char before, char c, char after, bool first)
{
    switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'j':
    case 'o':
    case 'u':
    case 'y':
        return "0";
    case 'b':
        return "1";
    case 'p':
        return after == 'h' ? "3" : "1";
    case 'd':
    case 't':
        return OneOf(after, Letters("csz")) ? "8" : "2";
    case 'f':
    case 'v':
    case 'w':
        return "3";
    case 'g':
    case 'k':
    case 'q':
        return "4";
    case 'c':
        if (first) {
            return OneOf(after, Letters("ahkloqrux")) ? "4" : "8";
        }
        return OneOf(after, Letters("ahkoqux")) && !OneOf(before, Letters("sz")) ? "4" : "8";
    case 'x':
        return OneOf(before, Letters("ckq")) ? "8" : "48";
    case 'l':
        return "5";
    case 'm':
    case 'n':
        return "6";
    case 'r':
        return "7";
    case 's':
    case 'z':
        return "8";
    default:
        return "";
    }
}

} // namespace

void AppendCologneCode(std::string_view word, std::string& out)
{
    const auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
    const size_t base = out.size();
    char last = 0;   // the last digit written, before zeros are dropped
    char before = 0; // the letter before
    bool first = true;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (!letter(c)) {
            continue;
        }
        size_t n = i + 1;
        while (n < word.size() && !letter(word[n])) {
            ++n;
        }
        const char after = n < word.size() ? word[n] : 0;
        for (const char digit : CodeOf(before, c, after, first)) {
            if (digit != last) {
                // A vowel counts only at the start.
                if (digit != '0' || out.size() == base) {
                    out += digit;
                }
                last = digit;
            }
        }
        before = c;
        first = false;
    }
}

namespace {

// The code word stands as in a sound, in scratch or word itself: a word with
// a digit stands for itself (digits is set), any other for its Cologne code
// (empty for a word without one).
std::string_view CodeInSound(std::string_view word, std::string& full, std::string& scratch,
                             bool& digits)
{
    const std::string_view written = WrittenOut(word, full);
    digits =
        std::any_of(written.begin(), written.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        return written;
    }
    scratch.clear();
    AppendCologneCode(written, scratch);
    return scratch;
}

} // namespace

void AppendSound(const std::vector<std::string_view>& words, std::string& out)
{
    // One buffer for the codes, sorted as views into it (see AppendFingerprint).
    thread_local std::string full;
    thread_local std::string scratch;
    thread_local std::string codes;
    thread_local std::vector<size_t> ends;
    thread_local std::vector<std::string_view> sorted;
    codes.clear();
    ends.clear();
    for (const std::string_view word : words) {
        bool digits = false;
        const std::string_view code = CodeInSound(word, full, scratch, digits);
        if (code.empty()) {
            continue;
        }
        if (digits) {
            codes += '#'; // not to be taken for a code
        }
        codes += code;
        ends.push_back(codes.size());
    }
    sorted.clear();
    for (size_t i = 0, from = 0; i < ends.size(); from = ends[i++]) {
        sorted.emplace_back(codes.data() + from, ends[i] - from);
    }
    std::sort(sorted.begin(), sorted.end(), WordBefore);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += sorted[i];
    }
}

bool SoundHash(const std::vector<std::string_view>& words, uint64_t& hash)
{
    thread_local WordSetHash set;
    thread_local std::string full;
    thread_local std::string scratch;
    set.Clear();
    for (const std::string_view word : words) {
        bool digits = false;
        const std::string_view code = CodeInSound(word, full, scratch, digits);
        if (!code.empty()) {
            // A number is no code: a seed of its own.
            set.Add(code, digits ? 1 : 0);
        }
    }
    if (set.Empty()) {
        return false;
    }
    hash = set.Hash();
    return true;
}

} // namespace lk
