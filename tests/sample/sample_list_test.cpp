#include "filter/run.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"
#include "random_source.hpp"
#include "sample/sample_list.hpp"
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

using test::FixedSeedRandom;
using test::ListedRandom;
using test::TempDir;

// ---- helpers -------------------------------------------------------------

// The lines of a text that ends with CR LF, without their CR LF.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at - start));
    }
    EXPECT_EQ(start, text.size()) << "the text does not end with CR LF";
    return lines;
}

using FieldLengths = std::array<size_t, 6>;

constexpr std::array<std::pair<size_t, size_t>, 6> kLengthRanges = {
    {{3, 11}, {4, 6}, {2, 4}, {13, 31}, {13, 31}, {13, 31}}};

// Checks a line (without CR LF) against name@domain.suffix TAB w TAB w TAB w
// and reports its field lengths.
testing::AssertionResult CheckLine(const std::string& line, FieldLengths& lengths)
{
    static constexpr std::array<char, 5> kSeparators = {'@', '.', '\t', '\t', '\t'};
    size_t field = 0, length = 0;
    for (char c : line) {
        if (c >= 'A' && c <= 'Z') {
            ++length;
            continue;
        }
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
    lengths[field] = length;
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] < kLengthRanges[i].first || lengths[i] > kLengthRanges[i].second) {
            return testing::AssertionFailure()
                   << "field " << i << " has " << lengths[i] << " letters in " << line;
        }
    }
    return testing::AssertionSuccess();
}

// The lines in order, each only at its first occurrence.
std::vector<std::string> FirstOccurrences(const std::vector<std::string>& lines)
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
        script_.resize(kSampleLineCount);
    }
    void Reseed() override {}
    float Next() override
    {
        if (line_ >= script_.size()) {
            throw std::out_of_range("drawn beyond the last line");
        }
        const Decision& d = script_[line_];
        const int at = position_++;
        if (at < 6) {
            return 0.0f;
        }
        if (at < 9) {
            static constexpr size_t kPlace[] = {625, 25, 1};
            return static_cast<float>(line_ / kPlace[at - 6] % 25) / 25.0f;
        }
        if (at < 54) {
            return 0.5f;
        }
        if (at == 54) {
            return d.setAside ? std::nextafter(0.1f, 0.0f) : 0.1f;
        }
        if (at == 55) {
            if (!d.plant) {
                EndLine();
            }
            return d.plant ? std::nextafter(0.01f, 0.0f) : 0.01f;
        }
        EndLine();
        return d.clear ? std::nextafter(0.9f, 0.0f) : 0.9f;
    }

    // True when every line took exactly its draws.
    bool finished() const { return line_ == script_.size() && position_ == 0; }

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
            const size_t n =
                size_t(line[0] - 'A') * 625 + size_t(line[1] - 'A') * 25 + size_t(line[2] - 'A');
            EXPECT_EQ(line, LineOf(n));
            numbers.push_back(n);
        }
        return numbers;
    }

private:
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
    const std::array<size_t, 6> lengths = {4, 4, 4, 18, 26, 13};
    std::string expected;
    const std::string separators = "@.\t\t\t";
    for (size_t field = 0; field < lengths.size(); ++field) {
        for (size_t i = 0; i < lengths[field]; ++i) {
            // Each field gets its own letter, so a swapped order shows.
            draws.push_back(static_cast<float>(field + 1) / 25.0f);
            expected += char('A' + field + 1);
        }
        expected += field < separators.size() ? separators[field] : '\r';
    }
    expected += '\n';
    ListedRandom random(draws);
    EXPECT_EQ(MakeSampleLine(random), expected);
    EXPECT_EQ(random.drawn(), draws.size());
}

TEST(BuildSampleList, EveryLineHasTheFormat)
{
    FixedSeedRandom random(20240611);
    random.Reseed();
    const std::string list = BuildSampleList(random);
    const std::vector<std::string> lines = SplitLines(list);
    ASSERT_GE(lines.size(), size_t(kSampleLineCount));
    size_t total = 0;
    for (const std::string& line : lines) {
        FieldLengths lengths{};
        ASSERT_TRUE(CheckLine(line, lengths));
        total += line.size() + 2;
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
    EXPECT_GT(numbers.size(), size_t(kSampleLineCount) + 200);
}

TEST(BuildSampleList, WithTheRealGeneratorTheRepeatsAreExactlyThePlantedCopies)
{
    FixedSeedRandom random(77);
    random.Reseed();
    const std::vector<std::string> lines = SplitLines(BuildSampleList(random));
    EXPECT_EQ(FirstOccurrences(lines).size(), size_t(kSampleLineCount));
    EXPECT_GT(lines.size(), size_t(kSampleLineCount));
}

// Counts within six standard deviations of the expected value, over a fixed
// sequence: a fault such as truncation moves the end values by hundreds of
// deviations, while chance alone would pass with any seed.
void ExpectShares(const std::map<size_t, size_t>& counts, size_t first, size_t last, size_t samples,
                  const char* what)
{
    const double inner = 1.0 / double(last - first);
    for (size_t value = first; value <= last; ++value) {
        const double p = value == first || value == last ? inner / 2 : inner;
        const double mean = double(samples) * p;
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
        ASSERT_TRUE(CheckLine(line.substr(0, line.size() - 2), lengths));
        for (size_t f = 0; f < 6; ++f) {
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
    const size_t copies = lines.size() - generated.size();
    ASSERT_GT(copies, 0u);
    std::string expected;
    for (const std::string& line : generated) {
        expected += line + "\r\n";
    }

    FilterOptions options;
    options.CaseSensitive = GetParam().caseSensitive;
    options.MultiColumn = GetParam().multiColumn;
    options.SeparatorCode = 9;
    RunObserver observer;
    const RunReport report = RunFilter(written.path, options, observer);
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    EXPECT_EQ(TempDir::read(written.path), expected);
    EXPECT_EQ(TempDir::read(written.path + ".BAK"), original);
    EXPECT_EQ(report.entries, 3000);
    EXPECT_EQ(report.duplicates, static_cast<int32_t>(copies));
}

INSTANTIATE_TEST_SUITE_P(AllModes, FilterTheNewList,
                         testing::Values(FilterCase{false, false}, FilterCase{true, false},
                                         FilterCase{false, true}, FilterCase{true, true}),
                         [](const testing::TestParamInfo<FilterCase>& param) {
                             return std::string(param.param.caseSensitive ? "CaseSensitive"
                                                                          : "CaseBlind") +
                                    (param.param.multiColumn ? "TabColumns" : "SingleColumn");
                         });

// ---- the command ---------------------------------------------------------

class RecordingHost : public SampleListHost
{
public:
    std::string label = "(kein)";
    bool busy = false;
    bool startEnabled = false;
    std::vector<Message> messages;
    std::vector<std::string> log;

    void Beep() override { log.push_back("beep"); }
    void SetStartEnabled(bool enabled) override
    {
        startEnabled = enabled;
        log.push_back(enabled ? "start enabled" : "start disabled");
    }
    void SetFileLabel(const std::string& path) override
    {
        label = path;
        log.push_back("chosen " + path);
    }
    void UpdateStartButton() override
    {
        startEnabled = label != "(kein)" && !busy;
        log.push_back("update start");
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override
    {
        messages.push_back({text, icon});
        log.push_back("message");
    }
};

TEST(WriteSampleList, WritesTheListAndMakesItTheChosenFile)
{
    TempDir dir;
    RecordingHost host;
    FixedSeedRandom random(99);
    EXPECT_TRUE(WriteSampleList(host, dir.path(), random));

    const std::string path = dir.path() + "/BeispielListe.txt";
    const std::vector<std::string> order = {"beep", "start disabled", "chosen " + path,
                                            "update start", "beep"};
    EXPECT_EQ(host.log, order);
    EXPECT_EQ(host.label, path);
    EXPECT_TRUE(host.startEnabled);
    EXPECT_TRUE(host.messages.empty());
    // Reseeded once, before the first draw.
    EXPECT_EQ(random.reseeds, 1);
    UniformRandom same(99);
    EXPECT_EQ(TempDir::read(path), BuildSampleList(same));
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(WriteSampleList, DuringARunStartStaysAsTheHostDecides)
{
    TempDir dir;
    RecordingHost host;
    host.busy = true;
    FixedSeedRandom random(1);
    EXPECT_TRUE(WriteSampleList(host, dir.path(), random));
    EXPECT_EQ(host.label, dir.path() + "/BeispielListe.txt");
    EXPECT_FALSE(host.startEnabled);
}

TEST(WriteSampleList, ReplacesAReadOnlyListWithANewOneAtEveryUse)
{
    TempDir dir;
    const std::string path = dir.write("BeispielListe.txt", "alt\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    RecordingHost host;
    UniformRandom random;
    ASSERT_TRUE(WriteSampleList(host, dir.path(), random));
    const std::string first = TempDir::read(path);
    EXPECT_NE(first, "alt\r\n");
    EXPECT_GE(SplitLines(first).size(), size_t(kSampleLineCount));

    ASSERT_TRUE(WriteSampleList(host, dir.path(), random));
    EXPECT_NE(TempDir::read(path), first);
    EXPECT_EQ(host.label, path);
    EXPECT_EQ(dir.entryCount(), 1u);
}

int RefuseNewFiles(const char* path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) != 0) {
        errno = EACCES;
        return -1;
    }
    return sys::RealOps().open(path, flags, mode);
}

struct RefusedCase
{
    std::string label;
    bool busy;
    bool startAfter;
};

TEST(WriteSampleList, AnUnwritableFolderGivesAMessageAndChangesNothingElse)
{
    const std::vector<RefusedCase> cases = {
        {"(kein)", false, false},
        {"/home/anna/kunden.txt", false, true},
        {"/home/anna/kunden.txt", true, false},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.label + (c.busy ? " during a run" : ""));
        TempDir dir;
        // A folder name with a quotation mark and a backslash shows the escaping.
        const std::string folder = dir.file("Listen \"neu\" \\ 1");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/BeispielListe.txt";
        const std::string old = "alt\r\n";
        {
            std::ofstream out(path, std::ios::binary);
            out << old;
        }
        RecordingHost host;
        host.label = c.label;
        host.busy = c.busy;
        host.startEnabled = c.startAfter;
        FixedSeedRandom random(5);
        bool written = true;
        {
            sys::ScopedOps restore;
            sys::Current().open = RefuseNewFiles;
            written = WriteSampleList(host, folder, random);
        }
        EXPECT_FALSE(written);
        const std::vector<std::string> order = {"beep", "start disabled", "update start",
                                                "message"};
        EXPECT_EQ(host.log, order);
        EXPECT_EQ(host.label, c.label);
        EXPECT_EQ(host.startEnabled, c.startAfter);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(host.messages[0].text, "Fehler:\n\nDie Beispielliste \"" + path +
                                             "\" konnte nicht geschrieben werden (Zugriff "
                                             "verweigert).");
        EXPECT_EQ(TempDir::read(path), old);
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
}

TEST(WriteSampleList, WithoutArgumentsWritesIntoTheProgramFolder)
{
    RecordingHost host;
    const std::string path = ProgramFolder() + "BeispielListe.txt";
    ASSERT_TRUE(WriteSampleList(host));
    EXPECT_EQ(host.label, path);
    EXPECT_GE(SplitLines(TempDir::read(path)).size(), size_t(kSampleLineCount));
    ::unlink(path.c_str());
}

// ---- the command-line helper ---------------------------------------------

TEST(WriteSampleListTool, WritesIntoTheGivenFolder)
{
    TempDir dir;
    const std::string tool = WRITE_SAMPLE_LIST_TOOL;
    EXPECT_EQ(std::system(("'" + tool + "' '" + dir.path() + "' >/dev/null").c_str()), 0);
    const std::vector<std::string> lines = SplitLines(TempDir::read(dir.file("BeispielListe.txt")));
    EXPECT_EQ(FirstOccurrences(lines).size(), size_t(kSampleLineCount));

    EXPECT_NE(std::system(("'" + tool + "' '" + dir.file("fehlt") + "' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("'" + tool + "' 2>/dev/null").c_str()), 0);
}

} // namespace
} // namespace lk
