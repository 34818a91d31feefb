// Reading a sample list back in tests.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace lk::test {

// The lines of a text that ends with CR LF, without their CR LF.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at - start));
    }
    EXPECT_EQ(start, text.size()) << "the text does not end with CR LF";
    return lines;
}

// The lines in order, each only at its first occurrence.
inline std::vector<std::string> FirstOccurrences(const std::vector<std::string>& lines)
{
    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (seen.insert(line).second) {
            kept.push_back(line);
        }
    }
    return kept;
}

} // namespace lk::test
