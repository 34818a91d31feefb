// An obviously correct model of the filter rules, written for clarity, not
// speed: cut the text into lines, form keys, keep first occurrences in a
// std::set. Tests and fuzzers compare the engine against it.
#pragma once

#include "filter/options.hpp"
#include "filter/run_report.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace lk::test {

struct ReferenceResult
{
    bool separatorMissing = false;
    uint32_t missingColumn = 0; // with separatorMissing: the key column the line lacks
    uint64_t stoppedAtLine = 0; // with separatorMissing: the line, from 1
    bool columnUnknown = false; // a key column's name is not in the header
    std::string output;
    int32_t entries = 0;
    int32_t duplicates = 0;
    // The removed lines: (line, kept line it duplicates), 1-based; 0 for an
    // empty line. The empty piece after a last line end is no line.
    std::vector<std::pair<uint64_t, uint64_t>> removed;
    uint64_t loneLfs = 0;         // LFs inside the lines of a CR LF list
    uint64_t firstLoneLfLine = 0; // the line, from 1, with the first of them
    // Every key with more than one line: how many, its first line and that
    // line's bytes; the most frequent first, then by line.
    struct Count
    {
        uint64_t count;
        uint64_t line;
        std::string bytes;
    };
    std::vector<Count> counts;
    // Lines whose key stands in an other list: all go, none is a duplicate.
    int32_t found = 0;
    // With key columns: lines whose key fields are all empty. They stay,
    // counted apart from the entries, and match nothing.
    uint64_t noKeyLines = 0;
    // Every line's key, (line, key) in file order: what an other list offers.
    std::vector<std::pair<uint64_t, std::string>> keys;
    // With separatorMissing or columnUnknown: the other list (from 1) at
    // fault, stoppedAtLine its line; 0 for the list itself.
    uint32_t otherList = 0;
};

// How a removed line names the other list (from 0) and its line that hold its
// key, as the record of removed lines does.
inline uint64_t ReferenceFound(uint32_t list, uint64_t line)
{
    return (uint64_t{1} << 63) | (uint64_t{list} << 40) | line;
}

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
        // NFC, the simple lower case of each code point, NFC again.
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        const icu::UnicodeString u = nfc->normalize(icu::UnicodeString::fromUTF8(key), status);
        icu::UnicodeString lower;
        for (int32_t i = 0; i < u.length();) {
            const UChar32 c = u.char32At(i);
            lower.append(u_tolower(c));
            i += U16_LENGTH(c);
        }
        nfc->normalize(lower, status).toUTF8String(out);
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

// Where the search for the first column's separator starts: after the
// closing quote of a line that begins with a double quote ("" inside is one
// quote), at 0 when there is none.
inline size_t ReferenceQuotedFieldEnd(const std::string& line, char separator)
{
    if (line.empty() || line[0] != '"' || separator == '"') {
        return 0;
    }
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '"') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return 0;
}

// Keys as decoded text: with key columns, blanks or spellings ignored.
inline bool ReferenceKeysAsText(const FilterOptions& o)
{
    return !o.keyColumns.empty() || o.ignoreBlanks || o.foldUmlauts || o.ignoreAccents ||
           o.ignorePunctuation;
}

inline icu::UnicodeString ReferenceDecode(const std::string& line, bool utf8)
{
    if (utf8) {
        return icu::UnicodeString::fromUTF8(line);
    }
    static const char16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    icu::UnicodeString out;
    for (const unsigned char c : line) {
        out.append(static_cast<char16_t>(c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c));
    }
    return out;
}

inline bool ReferenceIsBlank(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// The fields' values of a decoded line, as spreadsheets quote them.
inline std::vector<icu::UnicodeString> ReferenceFields(const icu::UnicodeString& line,
                                                       char16_t separator)
{
    std::vector<icu::UnicodeString> fields;
    int32_t i = 0;
    const int32_t n = line.length();
    while (true) {
        icu::UnicodeString value;
        if (i < n && line[i] == u'"' && separator != u'"') {
            int32_t j = i + 1;
            icu::UnicodeString inside;
            bool closed = false;
            while (j < n) {
                if (line[j] == u'"') {
                    if (j + 1 < n && line[j + 1] == u'"') {
                        inside.append(u'"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                inside.append(line[j++]);
            }
            if (!closed) {
                fields.push_back(line.tempSubString(i)); // the rest, quote and all
                return fields;
            }
            value = inside;
            i = j + 1;
        }
        while (i < n && line[i] != separator) {
            value.append(line[i++]);
        }
        fields.push_back(value);
        if (i >= n) {
            return fields;
        }
        ++i;
    }
}

// NFC, lower case unless case counts, umlauts, accents, punctuation, blanks.
inline std::string ReferenceValueKey(const icu::UnicodeString& value, const FilterOptions& o)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::string utf8;
    value.toUTF8String(utf8);
    icu::UnicodeString u = o.caseSensitive
                               ? nfc->normalize(value, status)
                               : icu::UnicodeString::fromUTF8(ReferenceLower(utf8, true));
    std::vector<UChar32> cps;
    for (int32_t i = 0; i < u.length(); i += U16_LENGTH(u.char32At(i))) {
        cps.push_back(u.char32At(i));
    }
    if (o.foldUmlauts) {
        std::vector<UChar32> out;
        for (size_t i = 0; i < cps.size(); ++i) {
            UChar32 c = cps[i];
            const std::u32string vowels = U"aouAOU";
            const std::u32string umlauts = U"äöüÄÖÜ";
            const size_t v = vowels.find(static_cast<char32_t>(c));
            if (v != std::u32string::npos && i + 1 < cps.size() && cps[i + 1] == 0x308) {
                c = static_cast<UChar32>(umlauts[v]);
                ++i;
            }
            const std::map<char32_t, std::u32string> fold = {
                {U'ä', U"ae"}, {U'ö', U"oe"}, {U'ü', U"ue"}, {U'ß', U"ss"},
                {U'Ä', U"Ae"}, {U'Ö', U"Oe"}, {U'Ü', U"Ue"}, {U'ẞ', U"SS"}};
            if (const auto f = fold.find(static_cast<char32_t>(c)); f != fold.end()) {
                out.insert(out.end(), f->second.begin(), f->second.end());
            } else {
                out.push_back(c);
            }
        }
        cps = out;
    }
    if (o.ignoreAccents) {
        icu::UnicodeString stripped;
        for (const UChar32 c : cps) {
            const icu::UnicodeString d = nfd->normalize(icu::UnicodeString(c), status);
            const bool split = d != icu::UnicodeString(c);
            for (int32_t i = 0; i < d.length(); i += U16_LENGTH(d.char32At(i))) {
                const UChar32 p = d.char32At(i);
                if (!split || (U_GET_GC_MASK(p) & U_GC_M_MASK) == 0) {
                    stripped.append(p);
                }
            }
        }
        const icu::UnicodeString composed = nfc->normalize(stripped, status);
        cps.clear();
        for (int32_t i = 0; i < composed.length(); i += U16_LENGTH(composed.char32At(i))) {
            cps.push_back(composed.char32At(i));
        }
    }
    if (o.ignorePunctuation) {
        std::erase_if(cps, [](UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; });
    }
    icu::UnicodeString result;
    if (o.ignoreBlanks) {
        // Words joined by single spaces.
        std::vector<icu::UnicodeString> words(1);
        for (const UChar32 c : cps) {
            if (ReferenceIsBlank(c)) {
                if (!words.back().isEmpty()) {
                    words.emplace_back();
                }
            } else {
                words.back().append(c);
            }
        }
        for (const auto& word : words) {
            if (!word.isEmpty()) {
                if (!result.isEmpty()) {
                    result.append(u' ');
                }
                result.append(word);
            }
        }
    } else {
        for (const UChar32 c : cps) {
            result.append(c);
        }
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

// The key columns, from 0, in the order they are named, with names looked
// up in the header; nothing when a name is not there. The key is their
// values in this order, whatever order the list has them in.
inline std::optional<std::vector<size_t>> ReferenceColumns(const FilterOptions& o,
                                                           const std::string& header, bool utf8)
{
    std::vector<std::string> names;
    for (const auto& field :
         ReferenceFields(ReferenceDecode(header, utf8), static_cast<char16_t>(o.separatorCode))) {
        FilterOptions nameRule;
        nameRule.ignoreBlanks = true;
        names.push_back(ReferenceValueKey(field, nameRule));
    }
    std::vector<size_t> columns;
    for (const std::string& column : o.keyColumns) {
        const bool digits =
            !column.empty() &&
            std::all_of(column.begin(), column.end(), [](char c) { return c >= '0' && c <= '9'; });
        FilterOptions nameRule;
        nameRule.ignoreBlanks = true;
        const std::string name = ReferenceValueKey(icu::UnicodeString::fromUTF8(column), nameRule);
        const auto named = std::count(names.begin(), names.end(), name);
        if (o.header && named > 1) {
            return std::nullopt; // a name two columns share
        }
        if (digits && (!o.header || named == 0)) {
            columns.push_back(std::stoul(column) - 1);
            continue;
        }
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end()) {
            return std::nullopt;
        }
        columns.push_back(static_cast<size_t>(at - names.begin()));
    }
    return columns;
}

inline ReferenceResult ReferenceFilter(const std::string& content, const FilterOptions& options,
                                       const std::vector<std::string>& others = {});

// The key of a single line as an entry, by the rules without a header;
// nothing where it has none.
inline std::optional<std::string> ReferenceLineKey(const std::string& line, FilterOptions options)
{
    options.header = false;
    const ReferenceResult of = ReferenceFilter(line, options);
    if (of.separatorMissing || of.columnUnknown || of.keys.empty()) {
        return std::nullopt;
    }
    return of.keys[0].second;
}

// With a header: an other list's first line is its header where key columns
// are named, or where it is the list's own header by key (by its text where
// either has no key). Otherwise it is an entry.
inline bool ReferenceOtherHasHeader(const std::string& other, const FilterOptions& options,
                                    const std::string& listHeader)
{
    const bool named = std::any_of(
        options.keyColumns.begin(), options.keyColumns.end(), [](const std::string& column) {
            return column.empty() || column.find_first_not_of("0123456789") != std::string::npos;
        });
    if (named) {
        return true;
    }
    const size_t crlf = other.find("\r\n");
    const size_t end = crlf != std::string::npos ? crlf : other.find_first_of("\r\n");
    const std::string first = other.substr(0, end);
    const auto own = ReferenceLineKey(listHeader, options);
    const auto theirs = ReferenceLineKey(first, options);
    return own && theirs ? *own == *theirs : first == listHeader;
}

// The keys of other lists (their text: no mark, UTF-8 for UTF-16): each key
// with the first list and line that has it. Fills r with the fault of the
// first list that has one. listHeader: the list's header, with one.
inline std::map<std::string, uint64_t> ReferenceOtherKeys(const std::vector<std::string>& others,
                                                          const FilterOptions& options,
                                                          const std::string* listHeader,
                                                          ReferenceResult& r)
{
    std::map<std::string, uint64_t> keys;
    for (size_t j = 0; j < others.size(); ++j) {
        std::map<std::string, uint64_t> own;
        FilterOptions rule = options;
        rule.header =
            options.header &&
            ReferenceOtherHasHeader(others[j], options, listHeader != nullptr ? *listHeader : "");
        ReferenceResult of = ReferenceFilter(others[j], rule);
        if (of.separatorMissing || of.columnUnknown) {
            r.separatorMissing = of.separatorMissing;
            r.columnUnknown = of.columnUnknown;
            r.missingColumn = of.missingColumn;
            r.stoppedAtLine = of.stoppedAtLine;
            r.otherList = static_cast<uint32_t>(j + 1);
            return {};
        }
        for (const auto& [line, key] : of.keys) {
            keys.emplace(key, ReferenceFound(static_cast<uint32_t>(j), line));
        }
    }
    return keys;
}

inline ReferenceResult ReferenceFilter(const std::string& content, const FilterOptions& options,
                                       const std::vector<std::string>& others)
{
    std::vector<std::string> lines;
    std::string delimiter;
    std::string lineEnd = "\r\n";
    if (content.find("\r\n") != std::string::npos) {
        delimiter = "\r\n";
    } else if (content.find('\n') != std::string::npos) {
        delimiter = lineEnd = "\n";
    } else if (content.find('\r') != std::string::npos) {
        delimiter = lineEnd = "\r";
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
    const char separator = static_cast<char>(options.separatorCode);
    ReferenceResult r;
    // Each key's lines, and each non-empty line's key, in file order.
    std::map<std::string, std::vector<uint64_t>> linesOf;
    std::vector<std::string> keyOf(lines.size());
    if (delimiter == "\r\n") {
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto lone =
                static_cast<uint64_t>(std::count(lines[i].begin(), lines[i].end(), '\n'));
            if (lone > 0 && r.loneLfs == 0) {
                r.firstLoneLfLine = i + 1;
            }
            r.loneLfs += lone;
        }
    }
    const bool asText = ReferenceKeysAsText(options);
    const auto lineIsUtf8 = [&](const std::string& line) {
        const bool high = std::any_of(line.begin(), line.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        return utf8 || (high && ReferenceIsUtf8(line));
    };
    std::vector<size_t> columns;
    std::vector<bool> blankLine(lines.size()); // dropped as an empty line
    std::vector<bool> noKeyLine(lines.size()); // key fields all empty: kept, not an entry
    size_t firstLine = 0;
    if (options.header && !content.empty()) {
        r.output += lines[0] + lineEnd;
        firstLine = 1;
        if (!options.keyColumns.empty()) {
            const auto found = ReferenceColumns(options, lines[0], lineIsUtf8(lines[0]));
            if (!found) {
                r.columnUnknown = true;
                r.output.clear();
                return r;
            }
            columns = *found;
        }
    } else if (!options.keyColumns.empty()) {
        const auto found = ReferenceColumns(options, "", true);
        if (found) {
            columns = *found;
        }
    }
    // The other lists' faults come before the list's lines': their keys are
    // taken first.
    ReferenceResult fault;
    const std::map<std::string, uint64_t> otherKeys = ReferenceOtherKeys(
        others, options, options.header && !content.empty() ? &lines[0] : nullptr, fault);
    if (fault.otherList != 0) {
        return fault;
    }
    for (size_t j = firstLine; j < lines.size(); ++j) {
        const std::string& line = lines[j];
        const uint64_t number = j + 1;
        if (asText && options.ignoreBlanks && !line.empty()) {
            const icu::UnicodeString text = ReferenceDecode(line, lineIsUtf8(line));
            bool blank = true;
            for (int32_t i = 0; i < text.length(); i += U16_LENGTH(text.char32At(i))) {
                const UChar32 c = text.char32At(i);
                blank = blank && ReferenceIsBlank(c) &&
                        !(options.multiColumn && c == options.separatorCode);
            }
            if (blank) {
                r.removed.emplace_back(number, 0);
                blankLine[j] = true;
                continue;
            }
        }
        if (asText && !line.empty()) {
            const icu::UnicodeString text = ReferenceDecode(line, lineIsUtf8(line));
            std::string key;
            if (!columns.empty()) {
                const auto fields = ReferenceFields(text, static_cast<char16_t>(separator));
                // The line lacks every key column from its field count on:
                // the lowest of them is told.
                size_t lacking = SIZE_MAX;
                for (const size_t column : columns) {
                    if (column >= fields.size()) {
                        lacking = std::min(lacking, column);
                    }
                }
                if (lacking != SIZE_MAX) {
                    r.separatorMissing = true;
                    r.missingColumn = static_cast<uint32_t>(lacking + 1);
                    r.stoppedAtLine = number;
                    return r;
                }
                bool allEmpty = true;
                for (const size_t column : columns) {
                    const std::string value = ReferenceValueKey(fields[column], options);
                    allEmpty = allEmpty && value.empty();
                    key += value + "\xFF";
                }
                if (allEmpty) {
                    // No entry: it stays where it is, compared with nothing.
                    noKeyLine[j] = true;
                    ++r.noKeyLines;
                    continue;
                }
            } else if (options.multiColumn) {
                std::string decoded;
                text.toUTF8String(decoded);
                const size_t at =
                    decoded.find(separator, ReferenceQuotedFieldEnd(decoded, separator));
                if (at == std::string::npos) {
                    r.separatorMissing = true;
                    r.stoppedAtLine = number;
                    return r;
                }
                key =
                    ReferenceValueKey(icu::UnicodeString::fromUTF8(decoded.substr(0, at)), options);
            } else {
                key = ReferenceValueKey(text, options);
            }
            linesOf[key].push_back(number);
            keyOf[j] = key;
            continue;
        }
        if (line.empty()) {
            if (j + 1 < lines.size()) {
                r.removed.emplace_back(number, 0);
            }
            continue;
        }
        std::string key = line;
        if (options.multiColumn) {
            const size_t at = line.find(separator, ReferenceQuotedFieldEnd(line, separator));
            if (at == std::string::npos) {
                r.separatorMissing = true;
                r.stoppedAtLine = number;
                return r;
            }
            key = line.substr(0, at);
        }
        if (!options.caseSensitive) {
            // A list that is not UTF-8 as a whole: each line by its own bytes.
            const bool high = std::any_of(line.begin(), line.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
            });
            key = ReferenceLower(key, utf8 || (high && ReferenceIsUtf8(line)));
        }
        linesOf[key].push_back(number);
        keyOf[j] = key;
    }
    for (size_t j = 0; j < lines.size(); ++j) {
        if (!keyOf[j].empty() || linesOf.contains(keyOf[j])) {
            const auto& numbers = linesOf[keyOf[j]];
            if (std::find(numbers.begin(), numbers.end(), j + 1) != numbers.end()) {
                r.keys.emplace_back(j + 1, keyOf[j]);
            }
        }
    }
    // Which line of each key stays, and which line a removed one names.
    std::map<uint64_t, uint64_t> citing;  // removed line -> the line it names
    std::map<uint64_t, uint64_t> foundAt; // removed line -> where an other list has its key
    for (const auto& [key, numbers] : linesOf) {
        if (const auto at = otherKeys.find(key); at != otherKeys.end()) {
            for (const uint64_t number : numbers) {
                foundAt[number] = at->second;
            }
        }
    }
    for (const auto& [key, numbers] : linesOf) {
        for (size_t k = 0; k < numbers.size() && !otherKeys.contains(key); ++k) {
            switch (options.keep) {
            case KeepRule::First:
                if (k > 0) {
                    citing[numbers[k]] = numbers[0];
                }
                break;
            case KeepRule::Last:
                if (k + 1 < numbers.size()) {
                    citing[numbers[k]] = numbers.back();
                }
                break;
            case KeepRule::UniqueOnly:
                if (numbers.size() > 1) {
                    citing[numbers[k]] = k == 0 ? numbers[1] : numbers[0];
                }
                break;
            }
        }
        if (numbers.size() > 1) {
            r.counts.push_back({numbers.size(), numbers[0], lines[numbers[0] - 1]});
        }
    }
    std::stable_sort(r.counts.begin(), r.counts.end(), [](const auto& a, const auto& b) {
        return a.count != b.count ? a.count > b.count : a.line < b.line;
    });
    std::vector<std::pair<uint64_t, uint64_t>> removed;
    size_t empties = 0;
    for (size_t j = firstLine; j < lines.size(); ++j) {
        const uint64_t number = j + 1;
        if (lines[j].empty() || blankLine[j]) {
            if (empties < r.removed.size() && r.removed[empties].first == number) {
                removed.push_back(r.removed[empties++]);
            }
            continue;
        }
        if (noKeyLine[j]) {
            r.output += lines[j] + lineEnd;
        } else if (const auto there = foundAt.find(number); there != foundAt.end()) {
            ++r.found;
            removed.emplace_back(number, there->second);
        } else if (const auto at = citing.find(number); at != citing.end()) {
            ++r.duplicates;
            removed.emplace_back(number, at->second);
        } else {
            r.output += lines[j] + lineEnd;
            ++r.entries;
        }
    }
    r.removed = std::move(removed);
    return r;
}

// The same rules for a whole file: a UTF-8 byte-order mark is set aside and
// put back in front of the result; a UTF-16 list (marked, of even length) is
// filtered as UTF-8 and written back in UTF-16; a file with NUL bytes that is
// no UTF-16 is no text.
struct ReferenceFileResult
{
    bool notText = false;
    ReferenceResult result;

    // A completed run that takes out no line leaves the list as it was.
    bool RemovesLines() const { return !result.removed.empty(); }
    RunOutcome Outcome() const
    {
        return RemovesLines() ? RunOutcome::Written : RunOutcome::Unchanged;
    }
    // The list's bytes after a completed run, given what they were.
    std::string FileAfter(const std::string& bytes) const
    {
        return RemovesLines() ? result.output : bytes;
    }
};

inline std::string ReferenceUtf16Decode(const std::string& bytes, bool littleEndian)
{
    std::vector<uint32_t> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(littleEndian ? (a | (b << 8)) : ((a << 8) | b));
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        // Lone surrogates as three bytes of their own, like any other code point.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

inline std::string ReferenceUtf16Encode(const std::string& utf8, bool littleEndian)
{
    std::string out;
    const auto put = [&](uint32_t unit) {
        const char lo = static_cast<char>(unit & 0xFF);
        const char hi = static_cast<char>(unit >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (size_t k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
        i += n;
    }
    return out;
}

// A file's text as the filter reads it: without a UTF-8 mark, UTF-16 as
// UTF-8; nothing for a file that is no text.
inline std::optional<std::string> ReferenceFileText(const std::string& bytes)
{
    const bool le = bytes.rfind("\xFF\xFE", 0) == 0;
    const bool be = bytes.rfind("\xFE\xFF", 0) == 0;
    if ((le || be) && bytes.size() % 2 == 0) {
        std::string text = ReferenceUtf16Decode(bytes.substr(2), le);
        if (text.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        return text;
    }
    if (bytes.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
}

inline ReferenceFileResult ReferenceFilterFile(const std::string& bytes,
                                               const FilterOptions& options,
                                               const std::vector<std::string>& otherFiles = {})
{
    ReferenceFileResult r;
    std::vector<std::string> others;
    for (const std::string& file : otherFiles) {
        std::optional<std::string> text = ReferenceFileText(file);
        if (!text) {
            r.notText = true;
            return r;
        }
        others.push_back(std::move(*text));
    }
    const bool le = bytes.rfind("\xFF\xFE", 0) == 0;
    const bool be = bytes.rfind("\xFE\xFF", 0) == 0;
    if ((le || be) && bytes.size() % 2 == 0) {
        const std::string text = ReferenceUtf16Decode(bytes.substr(2), le);
        if (text.find('\0') != std::string::npos) {
            r.notText = true;
            return r;
        }
        r.result = ReferenceFilter(text, options, others);
        r.result.output = bytes.substr(0, 2) + ReferenceUtf16Encode(r.result.output, le);
        return r;
    }
    if (bytes.find('\0') != std::string::npos) {
        r.notText = true;
        return r;
    }
    const std::string mark = "\xEF\xBB\xBF";
    if (bytes.rfind(mark, 0) == 0) {
        r.result = ReferenceFilter(bytes.substr(3), options, others);
        r.result.output = mark + r.result.output;
        return r;
    }
    r.result = ReferenceFilter(bytes, options, others);
    return r;
}

} // namespace lk::test
