// Writes German customer rows with known duplicates (the labelled set of the
// quality test, tests/support/customer_rows.hpp), each with an e-mail address
// and a telephone number of its person in front, about 100 bytes a row, CR LF:
// the list the search for similar entries is measured on.
//
//   customer_rows OUTPUT ROWS [SEED]
#include "support/customer_rows.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Aufruf: customer_rows AUSGABE ZEILEN [SAAT]\n");
        return 64;
    }
    const size_t rows = std::strtoull(argv[2], nullptr, 10);
    const auto seed = static_cast<uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 26);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    for (const lk::test::CustomerRow& row : lk::test::CustomerRows(seed).Make(rows, 0.3)) {
        // The person's own address and number: a variant keeps them.
        const uint64_t who = (row.person + 1ULL) * 2654435761ULL;
        const std::string line = "kunde" + std::to_string(row.person) + "@post" +
                                 std::to_string(who % 97) + ".example.de;+49 " +
                                 std::to_string(30 + who % 900) + " " +
                                 std::to_string(1000000 + who % 9000000) + ";" + row.text + "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
