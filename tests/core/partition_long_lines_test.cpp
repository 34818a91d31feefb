// Lines longer than the run in parts holds (at the smallest limit, a few
// ten kilobytes): their keys are formed, hashed and compared a piece at a
// time from the list, and the kept ones written the same way, with the
// in-memory run's result and report.
#include "parts_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lk {
namespace {

using test::ExpectSameRun;
using test::RunOn;
using test::RunResult;
using test::TempDir;

std::string Times(const std::string& piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

const std::string kLong(100000, 'x'); // past a piece of reading at the smallest limit
const std::string kLONG(100000, 'X');

struct Case
{
    const char* name;
    std::string text;
    bool caseSensitive = false;
    char separator = 0; // the first column is the key
    int duplicates = 0;
    bool utf16 = false;
};

TEST(RunInParts, LongLinesAreKeyedComparedAndWrittenAsInMemory)
{
    const std::vector<Case> cases = {
        {"ignoring case, composed and decomposed",
         "Ä" + kLong + "é\r\nkurz\r\n" + "ä" + kLONG + "e\xCC\x81\r\n" + "ä" + kLONG + "f\r\nkurz",
         false, 0, 2},
        {"marks across the pieces",
         Times("e\xCC\x81", 60000) + "\r\n" + Times("\xC3\xA9", 60000) + "\r\n" +
             Times("E\xCC\x81", 60000) + "\r\n" + Times("e\xCC\x81\xCC\xA3", 30000),
         false, 0, 2},
        {"case-sensitive, last line without its end",
         kLong + "\n" + kLONG + "\n" + kLong + "\n" + kLong, true, 0, 2},
        {"not UTF-8: each line by its own bytes",
         "\xC4" + kLong + "\r\n\xE4" + kLONG + "\r\n" + kLong + "\xC3\x84\r\n" + kLONG +
             "\xC3\xA4\r\n" + kLong + "\xC4\r\n" + kLONG + "\xE4",
         false, 0, 3},
        {"first column, quoted with the separator in it",
         "\"" + kLong + ";x\";1\r\n\"" + kLONG + ";x\";2\r\n" + "kurz;" + kLong + "\r\nKURZ;" +
             kLONG + "\r\n\"offen;" + kLong + "\r\n\"OFFEN;" + kLong + "\"",
         false, ';', 2},
        {"first column, a long line without the separator", "a;1\r\nÄ" + kLong + "\xFF\r\nb;2",
         false, ';', 0},
        {"UTF-16", "Ä" + kLong + "😀\r\nä" + kLONG + "😀\r\n" + kLong, false, 0, 1, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterOptions options;
        options.caseSensitive = c.caseSensitive;
        options.multiColumn = c.separator != 0;
        options.separatorCode = c.separator;
        const std::string bytes = c.utf16 ? test::AsUtf16(c.text, true) : c.text;
        const RunResult memory = RunOn(dir, "a.txt", bytes, options, 0);
        EXPECT_EQ(memory.report.duplicates, c.duplicates);
        ExpectSameRun(RunOn(dir, "b.txt", bytes, options, 1), memory);
    }
}

} // namespace
} // namespace lk
