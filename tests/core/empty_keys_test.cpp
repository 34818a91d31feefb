// Lines whose key fields are all empty, after the rules: no entry to
// compare. They stay where they are, counted apart, in memory and in parts,
// whichever line of a key stays; an other list's such line takes out
// nothing; they are not counted and never grouped as similar.
#include "filter/similar/similar_groups.hpp"
#include "filter/walk/scan_layout.hpp"
#include "parts_run.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lk {
namespace {

using test::RunOn;
using test::RunResult;
using test::TempDir;

// A customer list where Bernd and Carla have no e-mail address and Dieter
// only blanks for one; the two Annas share theirs.
const std::string kCustomers = "Name;E-Mail\n"
                               "Anna Roth;anna@x.de\n"
                               "Bernd Kurz;\n"
                               "Carla Lang;\n"
                               "Dieter Hahn;  \n"
                               "Anna R.;ANNA@x.de\n";

FilterOptions ByColumns(std::vector<std::string> columns, bool ignoreBlanks = true)
{
    FilterOptions options;
    options.multiColumn = true;
    options.separatorCode = ';';
    options.header = true;
    options.keyColumns = std::move(columns);
    options.ignoreBlanks = ignoreBlanks;
    return options;
}

FilterOptions Keeping(FilterOptions options, KeepRule keep)
{
    options.keep = keep;
    return options;
}

FilterOptions Punctuation(FilterOptions options)
{
    options.ignorePunctuation = true;
    return options;
}

TEST(EmptyKeys, StayInTheirPlaceAndAreCountedApart)
{
    const struct Case
    {
        const char* name;
        std::string list;
        FilterOptions options;
        std::string kept;
        int32_t entries;
        int32_t duplicates;
        uint64_t noKey;
        std::vector<std::pair<uint64_t, uint64_t>> removed; // line, kept line
    } cases[] = {
        {"the first of a key stays",
         kCustomers,
         ByColumns({"E-Mail"}),
         "Name;E-Mail\nAnna Roth;anna@x.de\nBernd Kurz;\nCarla Lang;\nDieter Hahn;  \n",
         1,
         1,
         3,
         {{6, 2}}},
        {"the last of a key stays",
         kCustomers,
         Keeping(ByColumns({"E-Mail"}), KeepRule::Last),
         "Name;E-Mail\nBernd Kurz;\nCarla Lang;\nDieter Hahn;  \nAnna R.;ANNA@x.de\n",
         1,
         1,
         3,
         {{2, 6}}},
        {"only unique lines stay",
         kCustomers,
         Keeping(ByColumns({"E-Mail"}), KeepRule::UniqueOnly),
         "Name;E-Mail\nBernd Kurz;\nCarla Lang;\nDieter Hahn;  \n",
         0,
         2,
         3,
         {{2, 6}, {6, 2}}},
        {"blanks that count are an entry",
         kCustomers,
         ByColumns({"E-Mail"}, false),
         "Name;E-Mail\nAnna Roth;anna@x.de\nBernd Kurz;\nCarla Lang;\nDieter Hahn;  \n",
         2,
         1,
         2,
         {{6, 2}}},
        {"with two columns, only a line with both empty",
         "Vorname;Name\nAnna;\nAnna;\n;\n ; \n",
         ByColumns({"Name", "Vorname"}),
         "Vorname;Name\nAnna;\n;\n ; \n",
         1,
         1,
         2,
         {{3, 2}}},
        {"punctuation ignored, a value of it is empty",
         "Name;E-Mail\nA;...\nB;-\nC;x\nD;x.\n",
         Punctuation(ByColumns({"E-Mail"})),
         "Name;E-Mail\nA;...\nB;-\nC;x\n",
         1,
         1,
         2,
         {{5, 4}}},
        {"numbered columns in another order",
         "a;;\nb;;\na;x;\n",
         [] {
             FilterOptions o = ByColumns({"3", "2"});
             o.header = false;
             return o;
         }(),
         "a;;\nb;;\na;x;\n",
         1,
         0,
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const bool countKeys : {false, true}) {
            const RunResult memory = RunOn(dir, "k.csv", c.list, c.options, 0, false, countKeys);
            // Nothing removed leaves the list as it is.
            ASSERT_EQ(memory.report.outcome,
                      c.removed.empty() ? RunOutcome::Unchanged : RunOutcome::Written);
            EXPECT_EQ(memory.result, c.kept);
            EXPECT_EQ(memory.report.entries, c.entries);
            EXPECT_EQ(memory.report.duplicates, c.duplicates);
            EXPECT_EQ(memory.report.noKeyLines, c.noKey);
            EXPECT_EQ(memory.report.emptyLines, 0u);
            EXPECT_EQ(test::RemovedOf(memory.report).size(), c.removed.size());
            // A limit of one byte makes the run go in parts.
            test::ExpectSameRun(RunOn(dir, "t.csv", c.list, c.options, 1, false, countKeys),
                                memory);
            if (countKeys) {
                // Only the keys of entries are counted.
                ASSERT_TRUE(memory.report.counts);
                EXPECT_EQ(memory.report.counts->size(), c.duplicates == 0 ? 0u : 1u);
            }
        }
        // Without recording or counting, the walk that keeps the last or
        // only unique lines marks first lines instead: the same.
        const RunResult unrecorded = RunOn(dir, "u.csv", c.list, c.options, 0, false, false, false);
        EXPECT_EQ(unrecorded.result, c.kept);
        EXPECT_EQ(unrecorded.report.entries, c.entries);
        EXPECT_EQ(unrecorded.report.noKeyLines, c.noKey);
    }
}

// An other list's line whose key fields are empty takes out nothing: not
// the list's lines without a key either.
TEST(EmptyKeys, AnOtherListsEmptyKeyTakesOutNothing)
{
    const std::string blockList = "E-Mail;Name\n;Xaver\n  ;Yvonne\nanna@x.de;Anna\n";
    for (const uint64_t limit : {uint64_t{0}, uint64_t{1}}) {
        SCOPED_TRACE(limit == 0 ? "in memory" : "in parts");
        TempDir dir;
        FilterOptions options = ByColumns({"E-Mail"});
        options.excludeLists = {dir.write("sperre.csv", blockList)};
        const RunResult run = RunOn(dir, "k.csv", kCustomers, options, limit);
        ASSERT_EQ(run.report.outcome, RunOutcome::Written);
        EXPECT_EQ(run.report.inParts, limit != 0);
        EXPECT_EQ(run.result, "Name;E-Mail\nBernd Kurz;\nCarla Lang;\nDieter Hahn;  \n");
        EXPECT_EQ(run.report.found, 2);
        EXPECT_EQ(run.report.duplicates, 0);
        EXPECT_EQ(run.report.entries, 0);
        EXPECT_EQ(run.report.noKeyLines, 3u);
    }
}

// A line without a key is in no group of similar entries, not even with a
// key that has no words either ("-").
TEST(EmptyKeys, AreNeverGroupedAsSimilar)
{
    const std::string list = "Name;E-Mail\nBernd Kurz;\nCarla Lang;  \nEgon Ulm;x\nFritz;-\n"
                             "Anna;anna.roth@x.de\nAnna;anna.rot@x.de\n";
    SimilarObserver observer;
    const SimilarFound found =
        FindSimilarLines(list, ScanLayout(list), ByColumns({"E-Mail"}), observer);
    ASSERT_EQ(found.result, SimilarResult::Found);
    std::vector<std::vector<uint64_t>> groups;
    for (const SimilarGroup& group : found.groups) {
        groups.emplace_back();
        for (const SimilarLine& line : group.lines) {
            groups.back().push_back(line.line);
        }
    }
    EXPECT_EQ(groups, (std::vector<std::vector<uint64_t>>{{6, 7}}));
}

} // namespace
} // namespace lk
