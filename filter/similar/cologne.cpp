#include "filter/similar/cologne.hpp"

#include "filter/similar/key_words.hpp"
#include "filter/similar/word_order.hpp"

#include <algorithm>

namespace lk {
namespace {

bool OneOf(char c, std::string_view set)
{
    return c != 0 && set.find(c) != std::string_view::npos;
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
        return OneOf(after, "csz") ? "8" : "2";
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
            return OneOf(after, "ahkloqrux") ? "4" : "8";
        }
        return OneOf(after, "ahkoqux") && !OneOf(before, "sz") ? "4" : "8";
    case 'x':
        return OneOf(before, "ckq") ? "8" : "48";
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

void AppendSound(const std::vector<std::string_view>& words, std::string& out)
{
    // One buffer for the codes, sorted as views into it (see AppendFingerprint).
    thread_local std::string full;
    thread_local std::string codes;
    thread_local std::vector<size_t> ends;
    thread_local std::vector<std::string_view> sorted;
    codes.clear();
    ends.clear();
    for (const std::string_view word : words) {
        full.clear();
        AppendWrittenOut(word, full);
        const size_t from = codes.size();
        if (std::any_of(full.begin(), full.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            codes += '#'; // not to be taken for a code
            codes += full;
        } else {
            AppendCologneCode(full, codes);
        }
        if (codes.size() > from) {
            ends.push_back(codes.size());
        }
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

} // namespace lk
