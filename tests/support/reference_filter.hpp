// An obviously correct model of the filter rules, written for clarity, not
// speed: cut the text into lines, form keys, keep first occurrences in a
// std::set. Tests and fuzzers compare the engine against it.
#pragma once

#include "filter/options.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace lk::test {

struct ReferenceResult
{
    bool separatorMissing = false;
    std::string output;
    int32_t entries = 0;
    int32_t duplicates = 0;
};

inline bool ReferenceIsUtf8(const std::string& s)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_ZERO_ERROR ||
           status == U_STRING_NOT_TERMINATED_WARNING;
}

inline std::string ReferenceLower(const std::string& key, bool utf8)
{
    std::string out;
    if (utf8) {
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(key);
        icu::UnicodeString lower;
        for (int32_t i = 0; i < u.length();) {
            const UChar32 c = u.char32At(i);
            lower.append(u_tolower(c));
            i += U16_LENGTH(c);
        }
        lower.toUTF8String(out);
        return out;
    }
    for (unsigned char c : key) {
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c = static_cast<unsigned char>(c + 32);
        } else if (c == 0x8A || c == 0x8C || c == 0x8E) {
            c = static_cast<unsigned char>(c + 16);
        } else if (c == 0x9F) {
            c = 0xFF;
        }
        out += static_cast<char>(c);
    }
    return out;
}

inline ReferenceResult ReferenceFilter(const std::string& content, const FilterOptions& options)
{
    std::vector<std::string> lines;
    std::string delimiter;
    std::string lineEnd = "\r\n";
    if (content.find("\r\n") != std::string::npos) {
        delimiter = "\r\n";
    } else if (content.find('\n') != std::string::npos) {
        delimiter = lineEnd = "\n";
    }
    if (!content.empty()) {
        if (delimiter.empty()) {
            lines.push_back(content);
        } else {
            size_t start = 0;
            for (size_t at; (at = content.find(delimiter, start)) != std::string::npos;
                 start = at + delimiter.size()) {
                lines.push_back(content.substr(start, at - start));
            }
            lines.push_back(content.substr(start));
        }
    }
    const bool utf8 = ReferenceIsUtf8(content);
    const char separator = static_cast<char>(options.SeparatorCode);
    ReferenceResult r;
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        if (line.empty()) {
            continue;
        }
        std::string key = line;
        if (options.MultiColumn) {
            const size_t at = line.find(separator);
            if (at == std::string::npos) {
                r.separatorMissing = true;
                return r;
            }
            key = line.substr(0, at);
        }
        if (!options.CaseSensitive) {
            key = ReferenceLower(key, utf8);
        }
        if (seen.insert(key).second) {
            r.output += line + lineEnd;
            ++r.entries;
        } else {
            ++r.duplicates;
        }
    }
    return r;
}

} // namespace lk::test
