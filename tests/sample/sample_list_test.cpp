#include "filter/run.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"
#include "random_source.hpp"
#include "sample/sample_list.hpp"
#include "sample_lines.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace lk {
namespace {

using test::FirstOccurrences;
using test::FixedSeedRandom;
using test::ListedRandom;
using test::SplitLines;
using test::TempDir;

// ---- helpers -------------------------------------------------------------

using FieldLengths = std::array<size_t, 6>;

// Inclusive letter counts for name, domain, suffix and the three words, in that order.
constexpr std::array<std::pair<size_t, size_t>, 6> kLengthRanges = {
    {{3, 11}, {4, 6}, {2, 4}, {13, 31}, {13, 31}, {13, 31}}};

// Checks a line (without CR LF) against name@domain.suffix TAB w TAB w TAB w
// and reports its field lengths.
testing::AssertionResult CheckLine(const std::string& line, FieldLengths& lengths)
{
    // The separators expected after each of the first five fields; the sixth field runs to the end
    // of the line.
    static constexpr std::array<char, 5> kSeparators = {'@', '.', '\t', '\t', '\t'};
    size_t field = 0, length = 0;
    for (char c : line) {
        if (c >= 'A' && c <= 'Z') {
            ++length;
            continue;
        }
        // A sixth separator, a wrong separator or any other non-capital ends the check, so field
        // never passes 5.
        if (field == kSeparators.size() || c != kSeparators[field]) {
            return testing::AssertionFailure()
                   << "unexpected character " << int(c) << " in " << line;
        }
        lengths[field++] = length;
        length = 0;
    }
    if (field != kSeparators.size()) {
        return testing::AssertionFailure() << "too few fields in " << line;
    }
    // The last field has no separator after it, so its length is stored after the loop.
    lengths[field] = length;
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] < kLengthRanges[i].first || lengths[i] > kLengthRanges[i].second) {
            return testing::AssertionFailure()
                   << "field " << i << " has " << lengths[i] << " letters in " << line;
        }
    }
    return testing::AssertionSuccess();
}

// Draws for lines of the shortest lengths (every length draw 0: 3, 4, 2, 13,
// 13, 13 letters) whose name spells the line's number in base 25, "AAA" for
// line 0, and whose other letters are all "N" (0.5). The set-aside, planting
// and clearing draws follow a script and lie right at their thresholds: just
// below for yes, the threshold itself for no. Any other order or number of
// draws garbles the lines.
struct Decision
{
    bool setAside = false;
    bool plant = false;
    bool clear = false;
};

class ScriptedLines : public RandomSource
{
public:
    explicit ScriptedLines(std::vector<Decision> script) : script_(std::move(script))
    {
        // Lines beyond the given script keep the default decision, no to everything.
        script_.resize(kSampleLineCount);
    }
    void Reseed() override {}
    float Next() override
    {
        // line_ past the script means the list asked for more lines than the script holds.
        if (line_ >= script_.size()) {
            throw std::out_of_range("drawn beyond the last line");
        }
        const Decision& d = script_[line_];
        const int at = position_++;
        // Draws 0 to 5 are the six lengths; 0 gives every field its minimum.
        if (at < 6) {
            return 0.0f;
        }
        if (at < 9) {
            static constexpr size_t kPlace[] = {625, 25, 1};
            return static_cast<float>(line_ / kPlace[at - 6] % 25) / 25.0f;
        }
        // Draws 9 to 53 are the 45 remaining letters (4 + 2 + 3 * 13), each 0.5, which rounds 77.5
        // to 78, the letter N.
        if (at < 54) {
            return 0.5f;
        }
        // Draw 54 decides setting aside against 0.1: the float just below 0.1 means yes, 0.1
        // itself means no.
        if (at == 54) {
            return d.setAside ? std::nextafter(0.1f, 0.0f) : 0.1f;
        }
        // Draw 55 decides planting against 0.01; without planting the line ends here, after 56
        // draws.
        if (at == 55) {
            if (!d.plant) {
                EndLine();
            }
            return d.plant ? std::nextafter(0.01f, 0.0f) : 0.01f;
        }
        // Draw 56, reached only after planting, decides clearing against 0.9, and the line ends
        // after 57 draws.
        EndLine();
        return d.clear ? std::nextafter(0.9f, 0.0f) : 0.9f;
    }

    // True when every line took exactly its draws.
    bool finished() const { return line_ == script_.size() && position_ == 0; }

    // Spells the same three base-25 digits as draws 6 to 8, followed by the fixed N fields.
    static std::string LineOf(size_t number)
    {
        std::string name = {char('A' + number / 625 % 25), char('A' + number / 25 % 25),
                            char('A' + number % 25)};
        const std::string word(13, 'N');
        return name + "@NNNN.NN\t" + word + "\t" + word + "\t" + word;
    }

    // The numbers of the lines of a list, each line checked against LineOf.
    static std::vector<size_t> Numbers(const std::string& list)
    {
        std::vector<size_t> numbers;
        for (const std::string& line : SplitLines(list)) {
            // Inverts the name of LineOf, which holds while numbers stay below 25 * 25 * 25 =
            // 15625.
            const size_t n =
                size_t(line[0] - 'A') * 625 + size_t(line[1] - 'A') * 25 + size_t(line[2] - 'A');
            EXPECT_EQ(line, LineOf(n));
            numbers.push_back(n);
        }
        return numbers;
    }

private:
    // The next line starts again at draw 0.
    void EndLine()
    {
        ++line_;
        position_ = 0;
    }

    std::vector<Decision> script_;
    size_t line_ = 0;
    int position_ = 0;
};

// ---- the lines -----------------------------------------------------------

TEST(MakeSampleLine, DrawsAllLengthsFirstThenTheLettersFieldByField)
{
    // Exact halves round to even: 0.1875*8+3 = 4.5 -> 4, 0.25*2+4 = 4.5 -> 4,
    // 0.75*2+2 = 3.5 -> 4, 0.25*18+13 = 17.5 -> 18, 0.75*18+13 = 26.5 -> 26.
    std::vector<float> draws = {0.1875f, 0.25f, 0.75f, 0.25f, 0.75f, 0.0f};
    // The lengths the six length draws round to, the last draw 0.0 giving the minimum 13.
    const std::array<size_t, 6> lengths = {4, 4, 4, 18, 26, 13};
    std::string expected;
    const std::string separators = "@.\t\t\t";
    for (size_t field = 0; field < lengths.size(); ++field) {
        for (size_t i = 0; i < lengths[field]; ++i) {
            // Each field gets its own letter, so a swapped order shows.
            draws.push_back(static_cast<float>(field + 1) / 25.0f);
            expected += char('A' + field + 1);
        }
        // The last field is followed by CR, and its LF is added after the loop.
        expected += field < separators.size() ? separators[field] : '\r';
    }
    expected += '\n';
    ListedRandom random(draws);
    EXPECT_EQ(MakeSampleLine(random), expected);
    // Exactly one draw per length and per letter, none for the separators or the line end.
    EXPECT_EQ(random.drawn(), draws.size());
}

TEST(BuildSampleList, EveryLineHasTheFormat)
{
    // Reseed first, so the list comes from the fixed sequence for this seed.
    FixedSeedRandom random(20240611);
    random.Reseed();
    const std::string list = BuildSampleList(random);
    const std::vector<std::string> lines = SplitLines(list);
    ASSERT_GE(lines.size(), size_t(kSampleLineCount));
    size_t total = 0;
    for (const std::string& line : lines) {
        FieldLengths lengths{};
        ASSERT_TRUE(CheckLine(line, lengths));
        // Each line adds its CR LF, and the sum must equal the list's size, so nothing lies
        // between or after the lines.
        total += line.size() + 2;
        // 55 is 48 letters + 5 separators + CR LF at the shortest lengths, 121 is 114 + 5 + 2 at
        // the longest; the mean of 88 comes from the middle lengths 7, 5, 3 and 22.
        EXPECT_GE(line.size() + 2, 55u);
        EXPECT_LE(line.size() + 2, 121u);
    }
    EXPECT_EQ(total, list.size());
    // About 88 bytes a line on average.
    EXPECT_NEAR(double(total) / double(lines.size()), 88.0, 3.0);
}

TEST(BuildSampleList, PlantedCopiesComeInBlocksInTheOrderOfGeneration)
{
    std::vector<Decision> script(8);
    script[0] = {true, false, false}; // set aside 0
    script[2] = {true, true, false};  // set aside 2, plant 0 2, keep them
    script[3] = {false, true, true};  // plant 0 2 again, then clear
    script[4] = {false, true, false}; // plant nothing
    script[5] = {true, true, true};   // set aside 5 and plant it at once
    script[6] = {false, true, true};  // nothing left to plant
    ScriptedLines random(script);
    const std::vector<size_t> numbers = ScriptedLines::Numbers(BuildSampleList(random));
    EXPECT_TRUE(random.finished());

    // Copies follow the line whose draw planted them, in the order the lines were set aside.
    std::vector<size_t> expected = {0, 1, 2, 0, 2, 3, 0, 2, 4, 5, 5, 6};
    for (size_t n = 7; n < size_t(kSampleLineCount); ++n) {
        expected.push_back(n);
    }
    EXPECT_EQ(numbers, expected);
}

TEST(BuildSampleList, RemovingRepeatsLeavesTheGeneratedLinesInOrder)
{
    // Many set-aside and planting decisions, drawn from a fixed generator.
    std::mt19937 decide(3);
    // 0.3, 0.05 and 0.5 are the shares of yes answers in the script, not the list's own
    // thresholds.
    std::bernoulli_distribution setAside(0.3), plant(0.05), clear(0.5);
    std::vector<Decision> script(kSampleLineCount);
    for (Decision& d : script) {
        d = {setAside(decide), plant(decide), clear(decide)};
    }
    ScriptedLines random(script);
    const std::vector<size_t> numbers = ScriptedLines::Numbers(BuildSampleList(random));
    EXPECT_TRUE(random.finished());

    std::vector<size_t> firsts;
    size_t generated = 0;
    std::set<size_t> seen;
    // A number seen for the first time must be the next one generated; a repeat may only name a
    // line already generated.
    for (size_t n : numbers) {
        if (seen.insert(n).second) {
            firsts.push_back(n);
            generated = n;
        } else {
            EXPECT_LE(n, generated) << "a copy of a line not generated yet";
        }
    }
    ASSERT_EQ(firsts.size(), size_t(kSampleLineCount));
    for (size_t n = 0; n < firsts.size(); ++n) {
        ASSERT_EQ(firsts[n], n);
    }
    // More than 200 copies show the script planted enough for the order checks to mean something.
    EXPECT_GT(numbers.size(), size_t(kSampleLineCount) + 200);
}

TEST(BuildSampleList, WithTheRealGeneratorTheRepeatsAreExactlyThePlantedCopies)
{
    FixedSeedRandom random(77);
    random.Reseed();
    const std::vector<std::string> lines = SplitLines(BuildSampleList(random));
    // With random letters, kSampleLineCount distinct first occurrences show the generated lines
    // all differ, and the extra lines are the planted copies.
    EXPECT_EQ(FirstOccurrences(lines).size(), size_t(kSampleLineCount));
    EXPECT_GT(lines.size(), size_t(kSampleLineCount));
}

// Counts within six standard deviations of the expected value, over a fixed
// sequence: a fault such as truncation moves the end values by hundreds of
// deviations, while chance alone would pass with any seed.
void ExpectShares(const std::map<size_t, size_t>& counts, size_t first, size_t last, size_t samples,
                  const char* what)
{
    // Rounding a uniform draw over [first, last] gives each inner value a width of 1 / (last -
    // first) and each end half of it: suffix 2 to 4 gives 2 a quarter, 3 a half and 4 a quarter.
    const double inner = 1.0 / double(last - first);
    for (size_t value = first; value <= last; ++value) {
        const double p = value == first || value == last ? inner / 2 : inner;
        const double mean = double(samples) * p;
        // The binomial deviation of a count with probability p over samples draws.
        const double sigma = std::sqrt(double(samples) * p * (1 - p));
        const auto it = counts.find(value);
        const double seen = it == counts.end() ? 0.0 : double(it->second);
        EXPECT_NEAR(seen, mean, 6 * sigma) << what << " value " << value;
    }
    size_t inRange = 0;
    for (const auto& [value, count] : counts) {
        if (value >= first && value <= last) {
            inRange += count;
        }
    }
    // Counts outside the range are left out of inRange, so any stray value makes the total fall
    // short.
    EXPECT_EQ(inRange, samples) << what << " values out of range";
}

TEST(MakeSampleLine, LengthsAndLettersFollowTheRoundedDistribution)
{
    UniformRandom random(123456);
    constexpr size_t kLines = 100000;
    std::array<std::map<size_t, size_t>, 4> lengthCounts; // name, domain, suffix, words
    std::map<size_t, size_t> letterCounts;
    size_t letters = 0;
    for (size_t i = 0; i < kLines; ++i) {
        const std::string line = MakeSampleLine(random);
        FieldLengths lengths{};
        // The line is checked without its CR LF.
        ASSERT_TRUE(CheckLine(line.substr(0, line.size() - 2), lengths));
        for (size_t f = 0; f < 6; ++f) {
            // The three word fields share one distribution, so they are pooled and counted 3 *
            // kLines times.
            ++lengthCounts[std::min<size_t>(f, 3)][lengths[f]];
        }
        for (char c : line) {
            if (c >= 'A' && c <= 'Z') {
                ++letterCounts[size_t(c)];
                ++letters;
            }
        }
    }
    ExpectShares(lengthCounts[0], 3, 11, kLines, "name length");
    ExpectShares(lengthCounts[1], 4, 6, kLines, "domain length");
    ExpectShares(lengthCounts[2], 2, 4, kLines, "suffix length");
    ExpectShares(lengthCounts[3], 13, 31, 3 * kLines, "word length");
    ExpectShares(letterCounts, 'A', 'Z', letters, "letter");
}

// ---- filtering the new list ----------------------------------------------

struct FilterCase
{
    bool caseSensitive;
    bool multiColumn;
};

class FilterTheNewList : public testing::TestWithParam<FilterCase>
{
};

TEST_P(FilterTheNewList, RemovesExactlyThePlantedCopies)
{
    TempDir dir;
    FixedSeedRandom random(4711);
    const SampleListWrite written = WriteSampleListTo(dir.path(), random);
    ASSERT_FALSE(written.error);
    const std::string original = TempDir::read(written.path);
    const std::vector<std::string> lines = SplitLines(original);
    const std::vector<std::string> generated = FirstOccurrences(lines);
    ASSERT_EQ(generated.size(), size_t(kSampleLineCount));
    // The copies are all lines beyond the first occurrence of each.
    const size_t copies = lines.size() - generated.size();
    ASSERT_GT(copies, 0u);
    std::string expected;
    for (const std::string& line : generated) {
        expected += line + "\r\n";
    }

    FilterOptions options;
    options.caseSensitive = GetParam().caseSensitive;
    options.multiColumn = GetParam().multiColumn;
    // Separator code 9 is the tab between the columns.
    options.separatorCode = 9;
    RunObserver observer;
    const RunReport report = RunFilter(written.path, options, observer);
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    // Every mode must give the same result, since the lines hold only capitals and each copy
    // repeats its line in every column: the first occurrences in order, with the old list kept as
    // .BAK.
    EXPECT_EQ(TempDir::read(written.path), expected);
    EXPECT_EQ(TempDir::read(written.path + ".BAK"), original);
    EXPECT_EQ(report.entries, 3000);
    // Each planted copy counts as one duplicate.
    EXPECT_EQ(report.duplicates, static_cast<int32_t>(copies));
}

INSTANTIATE_TEST_SUITE_P(AllModes, FilterTheNewList,
                         testing::Values(FilterCase{false, false}, FilterCase{true, false},
                                         FilterCase{false, true}, FilterCase{true, true}),
                         [](const testing::TestParamInfo<FilterCase>& param) {
                             // Names each case, such as CaseBlindSingleColumn.
                             return std::string(param.param.caseSensitive ? "CaseSensitive"
                                                                          : "CaseBlind") +
                                    (param.param.multiColumn ? "TabColumns" : "SingleColumn");
                         });

} // namespace
} // namespace lk
