#include "filter/similar/cologne.hpp"

#include "filter/similar/key_words.hpp"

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
    std::string letters;
    for (const char c : word) {
        if (c >= 'a' && c <= 'z') {
            letters += c;
        }
    }
    std::string digits;
    for (size_t i = 0; i < letters.size(); ++i) {
        const char before = i > 0 ? letters[i - 1] : 0;
        const char after = i + 1 < letters.size() ? letters[i + 1] : 0;
        for (const char digit : CodeOf(before, letters[i], after, i == 0)) {
            if (digits.empty() || digits.back() != digit) {
                digits += digit;
            }
        }
    }
    for (size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] != '0' || i == 0) {
            out += digits[i];
        }
    }
}

void AppendSound(const std::vector<std::string_view>& words, std::string& out)
{
    std::vector<std::string> codes;
    std::string full;
    for (const std::string_view word : words) {
        full.clear();
        AppendWrittenOut(word, full);
        std::string code;
        if (std::any_of(full.begin(), full.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            code = "#" + full; // not to be taken for a code
        } else {
            AppendCologneCode(full, code);
        }
        if (!code.empty()) {
            codes.push_back(std::move(code));
        }
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += codes[i];
    }
}

} // namespace lk
