// Qt-free logic of the main window: the separator table, the file choice and
// the sample-list gesture.
#include "app/core/file_choice.hpp"
#include "app/core/gesture.hpp"
#include "app/core/separators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <stdexcept>
#include <vector>

namespace lk {
namespace {

class FakeList : public SeparatorList
{
public:
    struct Entry
    {
        std::string text;
        int32_t data = 0;
    };
    std::vector<Entry> entries;
    int listIndex = -1;

    void AddItem(const std::string& text) override { entries.push_back({text, 0}); }
    int NewIndex() const override { return static_cast<int>(entries.size()) - 1; }
    void SetItemData(int index, int32_t data) override
    {
        entries.at(static_cast<size_t>(index)).data = data;
    }
    void SetListIndex(int index) override { listIndex = index; }
};

TEST(FillSeparatorList, FillsTheFiveEntriesWithTheirCodesAndSelectsTab)
{
    FakeList list;
    FillSeparatorList(list);
    ASSERT_EQ(list.entries.size(), 5u);
    const std::vector<std::pair<std::string, int32_t>> expected = {{"Tabulator", 9},
                                                                   {"Komma", 44},
                                                                   {"Semikolon", 59},
                                                                   {"Doppelpunkt", 58},
                                                                   {"Leerzeichen", 32}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.entries[i].text, expected[i].first) << i;
        EXPECT_EQ(list.entries[i].data, expected[i].second) << i;
    }
    EXPECT_EQ(list.listIndex, 0);
}

TEST(FillSeparatorList, AppendsWithoutEmptyingAndSelectsTheLastTabEntry)
{
    FakeList list;
    list.AddItem("schon da");
    FillSeparatorList(list, "A?x|B?9|C?9.4");
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].text, "schon da");
    EXPECT_EQ(list.entries[1].data, 'x');
    EXPECT_EQ(list.entries[3].data, 9); // 9.4 rounds to 9
    EXPECT_EQ(list.listIndex, 3);
}

TEST(SeparatorCodeOf, NumberWinsOverCharacterAndZeroFallsBack)
{
    struct Case
    {
        const char* code;
        int32_t expected;
    };
    const Case cases[] = {
        {"9", 9},     {"32", 32},  {",", 44},     {";", 59},    {":", 58},
        {" 32", 32},  {"3 2", 32}, {"32abc", 32}, {"0", '0'},   {"-0", '-'},
        {"0.4", '0'}, {"2.5", 2},  {"3.5", 4},    {"-2.5", -2}, {".5", '.'},
        {"1e1", 10},  {"1e", 1},   {"+7", 7},     {"é", 0xE9},  {"€", 0x80},
        {"\t9", 9},   {"ſ", '?'},  {"-", '-'},    {"1.5.5", 2}, {"x9", 'x'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeparatorCodeOf(c.code), c.expected) << '"' << c.code << '"';
    }
}

TEST(ReadLeadingNumber, ReadsLikeBasicVal)
{
    EXPECT_DOUBLE_EQ(ReadLeadingNumber("  12 34 Straße"), 1234.0);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber("-1.25x"), -1.25);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber("2.5E2"), 250.0);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber("abc"), 0.0);
    EXPECT_DOUBLE_EQ(ReadLeadingNumber(""), 0.0);
}

TEST(RoundToInt32, RoundsHalfToEvenAndRefusesOverflow)
{
    EXPECT_EQ(RoundToInt32(0.5), 0);
    EXPECT_EQ(RoundToInt32(1.5), 2);
    EXPECT_EQ(RoundToInt32(-1.5), -2);
    EXPECT_EQ(RoundToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(RoundToInt32(-2147483648.0), INT32_MIN);
    EXPECT_THROW(RoundToInt32(2147483647.5), std::overflow_error);
    EXPECT_THROW(RoundToInt32(1e300), std::overflow_error);
    EXPECT_THROW(RoundToInt32(NAN), std::overflow_error);
}

class FakeHost : public FileChoiceHost
{
public:
    std::string label = std::string(kNoFile);
    bool startEnabled = false;
    bool busy = false;
    int startSets = 0;

    std::string FileLabel() const override { return label; }
    void SetFileLabel(const std::string& text) override { label = text; }
    void SetStartEnabled(bool enabled) override
    {
        startEnabled = enabled;
        ++startSets;
    }
    bool Busy() const override { return busy; }
};

class FakeDialog : public OpenFileDialog
{
public:
    std::vector<OpenFileRequest> requests;
    std::deque<std::optional<std::string>> answers; // nullopt: cancel
    bool fail = false;

    std::optional<std::string> Ask(const OpenFileRequest& request) override
    {
        requests.push_back(request);
        if (fail) {
            throw std::runtime_error("Dialog defekt");
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

TEST(ChooseFile, FirstUseOpensInTheProgramFolderAndAPickEnablesStart)
{
    FakeHost host;
    FakeDialog dialog;
    dialog.answers = {std::string("/daten/kunden.txt")};
    ChooseFile(host, dialog, "/opt/listenkamm/");
    ASSERT_EQ(dialog.requests.size(), 1u);
    const OpenFileRequest& r = dialog.requests[0];
    EXPECT_EQ(r.title, "Bitte wählen Sie die zu öffnende Textliste ...");
    EXPECT_EQ(r.filter, "Alle Dateien (*)");
    EXPECT_EQ(r.initialFolder, std::optional<std::string>("/opt/listenkamm/"));
    EXPECT_EQ(r.fileName, "");
    EXPECT_TRUE(r.fileMustExist);
    EXPECT_EQ(host.label, "/daten/kunden.txt");
    EXPECT_TRUE(host.startEnabled);
}

TEST(ChooseFile, LaterUsePresetsThePathAndAnotherPickReplacesIt)
{
    FakeHost host;
    host.label = "/daten/kunden.txt";
    FakeDialog dialog;
    dialog.answers = {std::string("/daten/lieferanten.txt")};
    ChooseFile(host, dialog, "/opt/listenkamm/");
    EXPECT_FALSE(dialog.requests[0].initialFolder.has_value());
    EXPECT_EQ(dialog.requests[0].fileName, "/daten/kunden.txt");
    EXPECT_EQ(host.label, "/daten/lieferanten.txt");
    EXPECT_TRUE(host.startEnabled);
}

TEST(ChooseFile, CancelOrFailingDialogChangesNothing)
{
    struct Case
    {
        std::string label;
        bool fail;
        bool startAfter;
    };
    for (const Case& c : {Case{"(kein)", false, false}, Case{"/a.txt", false, true},
                          Case{"(kein)", true, false}, Case{"/a.txt", true, true}}) {
        FakeHost host;
        host.label = c.label;
        host.startEnabled = c.startAfter;
        FakeDialog dialog;
        dialog.fail = c.fail;
        dialog.answers = {std::nullopt};
        ChooseFile(host, dialog, "/opt/");
        EXPECT_EQ(host.label, c.label);
        EXPECT_EQ(host.startEnabled, c.startAfter) << c.label << " fail=" << c.fail;
        EXPECT_EQ(host.startSets, 1); // UpdateStartButton runs whatever the answer
    }
}

TEST(UpdateStartButton, EnablesOnlyForAChosenFileAndNeverDuringARun)
{
    struct Case
    {
        const char* label;
        bool busy;
        bool expected;
    };
    for (const Case& c :
         {Case{"(kein)", false, false}, Case{"/a.txt", false, true}, Case{"(KEIN)", false, true},
          Case{"/a.txt", true, false}, Case{"(kein)", true, false}}) {
        FakeHost host;
        host.label = c.label;
        host.busy = c.busy;
        host.startEnabled = !c.expected;
        UpdateStartButton(host);
        EXPECT_EQ(host.startEnabled, c.expected) << c.label << " busy=" << c.busy;
    }
}

TEST(SetStartEnabled, DoesNotLookAtBusy)
{
    FakeHost host;
    host.busy = true;
    SetStartEnabled(host, true);
    EXPECT_TRUE(host.startEnabled);
}

TEST(IsSampleListGesture, OnlyLeftButtonWithShiftAndCtrl)
{
    for (int16_t button : {kLeftButton, kRightButton, kMiddleButton}) {
        for (int16_t shift = 0; shift < 8; ++shift) {
            EXPECT_EQ(IsSampleListGesture(button, shift), button == kLeftButton && shift == 3)
                << button << "/" << shift;
        }
    }
}

} // namespace
} // namespace lk
