// Writes a synthetic customer list for benchmarks: lines of 40 to 80 bytes
// that look like "mail;name;street;town", CR LF (or LF with --lf), with 30 %
// duplicates of earlier lines, a fifth of them differing only in case.
// The same arguments always give the same file.
//
//   listgen OUTPUT SIZE_IN_MIB [--lf] [--three-columns]
//
// A line is cut to its length wherever that falls, so some lines end inside
// their second column or inside a town's umlaut. With --three-columns a line
// is never cut before the space after its town: every line has mail, name and
// town, for keys of the second and third column (the lines are then a few
// bytes longer on average).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The text of unique line number n, always the same for the same n.
void UniqueLine(uint64_t n, bool threeColumns, std::string& out)
{
    static const char* const kTowns[] = {"Berlin",    "Hamburg",   "München",    "Köln",
                                         "Frankfurt", "Stuttgart", "Düsseldorf", "Leipzig",
                                         "Dortmund",  "Essen"};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    uint64_t r = Mix(n);
    const auto letters = [&](int count, bool capital) {
        for (int i = 0; i < count; ++i) {
            r = Mix(r);
            char c = kLetters[r % 26];
            if (capital && i == 0) {
                c = static_cast<char>(c - 32);
            }
            out += c;
        }
    };
    out.clear();
    r = Mix(r);
    const int target = 38 + static_cast<int>(r % 41); // 38..78 bytes + line end
    letters(3 + static_cast<int>(r % 6), false);
    out += std::to_string(n % 1000);
    out += '@';
    letters(4 + static_cast<int>((r >> 8) % 5), false);
    out += ".de;";
    letters(4 + static_cast<int>((r >> 16) % 5), true);
    out += ' ';
    letters(5 + static_cast<int>((r >> 24) % 6), true);
    out += ';';
    out += kTowns[(r >> 32) % 10];
    out += ' ';
    const int whole = static_cast<int>(out.size());
    while (static_cast<int>(out.size()) < target) {
        r = Mix(r);
        out += static_cast<char>('0' + r % 10);
    }
    out.resize(static_cast<size_t>(threeColumns ? std::max(target, whole) : target));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Aufruf: listgen AUSGABE GROESSE_IN_MIB [--lf] [--three-columns]\n");
        return 64;
    }
    const uint64_t limit = std::strtoull(argv[2], nullptr, 10) << 20;
    bool lf = false;
    bool threeColumns = false;
    for (int i = 3; i < argc; ++i) {
        lf |= std::strcmp(argv[i], "--lf") == 0;
        threeColumns |= std::strcmp(argv[i], "--three-columns") == 0;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(1 << 24);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::string line;
    uint64_t written = 0;
    uint64_t uniques = 0;
    for (uint64_t i = 0; written < limit; ++i) {
        const uint64_t r = Mix(i ^ 0xABCDEF);
        if (uniques > 0 && r % 100 < 30) {
            UniqueLine(Mix(r) % uniques, threeColumns, line);
            if (r % 5 == 0) { // a fifth of the duplicates differ only in case
                for (char& c : line) {
                    if (c >= 'a' && c <= 'z') {
                        c = static_cast<char>(c - 32);
                    }
                }
            }
        } else {
            UniqueLine(uniques++, threeColumns, line);
        }
        line += lf ? "\n" : "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
        written += line.size();
    }
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
