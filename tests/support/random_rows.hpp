// Random lists for the tests that hold the walk against the reference model.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace lk::test {

// Rows of a few fields drawn from values that are alike under one rule or
// another, so that other lists share keys with the list now and then.
inline std::string RandomRows(std::mt19937& random, const std::string& header, bool bytesOnly,
                              int fields)
{
    static const std::vector<std::string> values = {"M\xC3\xBCller",
                                                    "Mueller",
                                                    "Mu\xCC\x88ller",
                                                    "M\xC3\x9CLLER",
                                                    "Caf\xC3\xA9",
                                                    "cafe",
                                                    "Dr. Meier",
                                                    "Dr Meier",
                                                    " Meier",
                                                    "Anna  Lena",
                                                    "Anna\tLena",
                                                    "\"a;b\"",
                                                    "a;b",
                                                    "",
                                                    "",
                                                    "  ",
                                                    "x",
                                                    "\"open"};
    static const std::vector<std::string> cp1252 = {"M\xFCller", "Caf\xE9", "Meier\xA0"};
    const int end = static_cast<int>(random() % 3);
    const std::string lineEnd = end == 0 ? "\r\n" : end == 1 ? "\n" : "\r";
    std::string list = header.empty() ? "" : header + lineEnd;
    for (int n = static_cast<int>(random() % 24); n > 0; --n) {
        if (random() % 14 == 0) {
            list += random() % 2 == 0 ? " " : "";
        } else {
            for (int k = 0; k < fields; ++k) {
                list += k > 0 ? ";" : "";
                // An unclosed quote, which runs to the line's end, only last.
                const std::string& value = values[random() % (values.size() - (k + 1 < fields))];
                list += !bytesOnly && random() % 10 == 0 ? cp1252[random() % cp1252.size()] : value;
            }
        }
        list += lineEnd;
    }
    return list;
}

} // namespace lk::test
