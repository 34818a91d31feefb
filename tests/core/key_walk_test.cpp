// The walk forms keys as text a fast way for lines of ASCII and Latin-1 and
// a long way for others, on the helper thread for most blocks and on the
// calling thread for some; a kept line's key is formed again only when its
// bytes differ from the duplicate's. On lists of long fields, which fill the
// sixteen bytes the fast way takes at once, and of lines alike but for
// case, blanks, umlauts or their encoding, in blocks of a few lines, every
// way must give what the reference model gives.
#include "filter/walk/engine.hpp"
#include "filter/walk/scan_layout.hpp"
#include "support/guarded_copy.hpp"
#include "support/reference_filter.hpp"
#include "support/string_sink.hpp"
#include "support/walk_variants.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace lk {
namespace {

using test::CollidingHash;
using test::QuietObserver;

// A field of a few words, each spelt one of several ways that some rule
// takes as alike.
std::string RandomField(std::mt19937& random)
{
    static const std::vector<std::vector<std::string>> words = {
        {"Mueller", "M\xC3\xBCller", "MUELLER", "M\xFCller", "Mu\xCC\x88ller"},
        {"Lindenstrasse",
         "Lindenstra\xC3\x9F"
         "e",
         "LINDENSTRASSE",
         "Lindenstra\xDF"
         "e"},
        {"Hauptbahnhof", "hauptbahnhof", "Haupt-Bahnhof"},
        {"kundenservice@beispiel.de", "Kundenservice@Beispiel.de"},
        {"Cafe", "Caf\xC3\xA9", "CAF\xC3\x89", "Caf\xE9"},
        {"0123456789", "0123-456789"},
        {"\"quoted; with separator\"", "quoted; with separator"},
    };
    static const std::vector<std::string> blanks = {" ",  " ",        "  ",
                                                    "\t", "\xC2\xA0", "\xE2\x80\x83"};
    std::string field = random() % 8 == 0 ? " " : "";
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
        const auto& spellings = words[random() % words.size()];
        field += spellings[random() % spellings.size()];
        if (n > 1 || random() % 8 == 0) {
            field += blanks[random() % blanks.size()];
        }
    }
    return field;
}

TEST(KeyWalk, LongFieldsInSmallBlocksAgreeWithTheModel)
{
    std::mt19937 random(2425);
    // Colliding hashes make every pair of keys of one length class compare.
    const WalkSettings walks[] = {{}, {0, 0, CollidingHash, 3}, {0, 0, nullptr, 5, 1}};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A pool of rows, repeated in any order, so that most lines have
        // duplicates in other blocks.
        std::vector<std::string> rows(1 + random() % 12);
        for (std::string& row : rows) {
            row = RandomField(random) + ";" + RandomField(random) + ";" + RandomField(random);
        }
        // A row that begins another, so that the same bytes up to a line's
        // end are not taken for the same line.
        rows.push_back(rows[0] + " x");
        std::string list;
        for (int n = static_cast<int>(random() % 60); n > 0; --n) {
            list += rows[random() % rows.size()] + "\r\n";
        }
        FilterOptions o;
        o.caseSensitive = random() % 3 == 0;
        o.multiColumn = random() % 2 == 0;
        o.separatorCode = ';';
        o.ignoreBlanks = random() % 2 == 0;
        o.foldUmlauts = random() % 2 == 0;
        o.ignoreAccents = random() % 2 == 0;
        o.ignorePunctuation = random() % 3 == 0;
        o.keep = static_cast<KeepRule>(random() % 3);
        if (o.multiColumn) {
            const std::vector<std::vector<std::string>> choices = {{"1"}, {"2", "3"}, {"3", "1"}};
            o.keyColumns = choices[random() % choices.size()];
        } else if (!o.ignoreBlanks && !o.foldUmlauts && !o.ignoreAccents) {
            o.ignorePunctuation = true; // keys as text
        }
        const test::ReferenceResult expected = test::ReferenceFilter(list, o);
        ASSERT_FALSE(expected.separatorMissing);
        for (const WalkSettings& settings : walks) {
            const test::GuardedCopy copy(list);
            QuietObserver observer;
            test::StringSink sink;
            const WalkReport report =
                FilterLines(copy.view(), ScanLayout(copy.view()), o, observer, sink, settings);
            ASSERT_EQ(report.result, WalkResult::Completed);
            EXPECT_EQ(sink.bytes, expected.output);
            EXPECT_EQ(report.entryCount, expected.entries);
            EXPECT_EQ(report.duplicateCount, expected.duplicates);
        }
    }
}

} // namespace
} // namespace lk
