// Qt-free logic of the main window: the file choice.
#include "app/core/file_choice.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace lk {
namespace {

// Stands in for the window: it keeps the label and the start button's state as plain fields, and
// startSets counts the calls to SetStartEnabled so a test can tell whether the button was updated
// at all.
class FakeHost : public FileChoiceHost
{
public:
    // A fresh host shows the no-file label, as a window does before any pick.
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

// Records every request before it answers, so a test sees the request even when the dialog throws.
class FakeDialog : public OpenFileDialog
{
public:
    std::vector<OpenFileRequest> requests;
    std::deque<std::optional<std::string>> answers; // nullopt: cancel
    bool fail = false;

    // Each call takes the next queued answer from the front, so several asks get the answers in
    // order.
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

// The label still holds kNoFile here, which is what makes ChooseFile send the program folder and
// an empty file name.
TEST(ChooseFile, FirstUseOpensInTheProgramFolderAndAPickEnablesStart)
{
    FakeHost host;
    FakeDialog dialog;
    dialog.answers = {std::string("/daten/kunden.txt")};
    EXPECT_TRUE(ChooseFile(host, dialog, "/opt/listenkamm/"));
    ASSERT_EQ(dialog.requests.size(), 1u);
    const OpenFileRequest& r = dialog.requests[0];
    EXPECT_EQ(r.title, "Bitte wählen Sie die zu öffnende Textliste ...");
    EXPECT_EQ(r.filter, "Textlisten (*.txt *.csv *.tsv *.lst);;Alle Dateien (*)");
    EXPECT_EQ(r.initialFolder, std::optional<std::string>("/opt/listenkamm/"));
    EXPECT_EQ(r.fileName, "");
    EXPECT_TRUE(r.fileMustExist);
    EXPECT_EQ(host.label, "/daten/kunden.txt");
    EXPECT_TRUE(host.startEnabled);
}

// A label holding a path makes the request preset that path as the file name and send no initial
// folder.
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
    // Crosses no file and a chosen file with cancel and a throwing dialog; the start state is
    // preset to what each case expects after the call.
    for (const Case& c : {Case{"(kein)", false, false}, Case{"/a.txt", false, true},
                          Case{"(kein)", true, false}, Case{"/a.txt", true, true}}) {
        FakeHost host;
        host.label = c.label;
        host.startEnabled = c.startAfter;
        FakeDialog dialog;
        dialog.fail = c.fail;
        dialog.answers = {std::nullopt};
        EXPECT_FALSE(ChooseFile(host, dialog, "/opt/"));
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
    // "(KEIN)" counts as a chosen file, so only the exact "(kein)" means none; busy turns the
    // button off in every case.
    for (const Case& c :
         {Case{"(kein)", false, false}, Case{"/a.txt", false, true}, Case{"(KEIN)", false, true},
          Case{"/a.txt", true, false}, Case{"(kein)", true, false}}) {
        FakeHost host;
        host.label = c.label;
        host.busy = c.busy;
        // Preset to the opposite of the expected state, so a call that left the button alone would
        // fail.
        host.startEnabled = !c.expected;
        UpdateStartButton(host);
        EXPECT_EQ(host.startEnabled, c.expected) << c.label << " busy=" << c.busy;
    }
}

// Unlike UpdateStartButton, the plain setter applies the value even while a run is busy.
TEST(SetStartEnabled, DoesNotLookAtBusy)
{
    FakeHost host;
    host.busy = true;
    SetStartEnabled(host, true);
    EXPECT_TRUE(host.startEnabled);
}

} // namespace
} // namespace lk
