// A main window under Qt's offscreen platform, with its dialogs answered by
// fakes, for the window's tests.
#pragma once

#include "app/core/file_choice.hpp"
#include "app/form1.hpp"
#include "app/program.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/temp_dir.hpp"
#include "temp_config_home.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace lk::test {

// Stands in for the window's message boxes. It records every message and question instead of
// showing them, and answers each question from a queue.
class FakeBoxes : public lk::gui::MessageBoxes
{
public:
    struct Shown
    {
        QString text;
        lk::MessageIcon icon;
        // Empty when the message came through Show rather than ShowOffering.
        QString offer; // the caption of the button offering more; empty for none
    };
    std::vector<Shown> shown;
    QStringList questions;
    // True where the question came through AskYesNoDefaultNo.
    QList<bool> noByDefault;  // for each question
    std::deque<bool> answers; // true: Yes
    // Called each time a message is recorded, so a test can look at the window at that moment.
    std::function<void()> onShow;

    void Show(QWidget*, const QString& text, lk::MessageIcon icon) override
    {
        shown.push_back({text, icon, QString()});
        if (onShow) {
            onShow();
        }
    }
    // Records the message like Show, stores the caption of the offer, and returns false, as if the
    // offer were turned down.
    bool ShowOffering(QWidget* parent, const QString& text, lk::MessageIcon icon,
                      const QString& offer) override
    {
        Show(parent, text, icon);
        shown.back().offer = offer;
        return false;
    }
    bool AskYesNo(QWidget*, const QString& text) override { return Answer(text, false); }
    bool AskYesNoDefaultNo(QWidget*, const QString& text) override { return Answer(text, true); }

private:
    // Takes the next queued answer. Once the queue is empty every further question is answered No.
    bool Answer(const QString& text, bool no)
    {
        questions << text;
        noByDefault << no;
        const bool yes = answers.empty() ? false : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return yes;
    }
};

// Stands in for the file dialog. Each request is recorded, and each answer is taken from a queue.
// An empty queue, or a queued nullopt, acts as a cancelled dialog.
class FakeDialog : public lk::OpenFileDialog
{
public:
    std::vector<lk::OpenFileRequest> requests;
    std::deque<std::optional<std::string>> answers;

    std::optional<std::string> Ask(const lk::OpenFileRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Counts the commands that other parts of the program attach.
class CountingForm : public lk::gui::Form1
{
public:
    int help = 0, info = 0, partner = 0, sample = 0;

protected:
    void OpenHelp() override { ++help; }
    void ShowInfoWindow() override { ++info; }
    void OpenPartnerSite() override { ++partner; }
    void WriteSampleList() override { ++sample; }
};

inline const QString kEndQuestion = QStringLiteral(
    "Warnung: Listenkamm bearbeitet zurzeit Ihre Daten! Wollen Sie das Programm wirklich jetzt "
    "schon beenden?");

// Every line appears twice: count 4 gives Zeile 0, 1, 0, 1. With a count below 2, count / 2 is
// zero, and the modulo then divides by zero.
inline std::string ManyLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Zeile " + std::to_string(i % (count / 2)) + "\r\n";
    }
    return text;
}

// A window with fake dialogs, shown; by default with nothing remembered
// from earlier windows.
struct Fixture
{
    // Members are built in declaration order, so these settings exist before the window's
    // constructor reads them.
    TestSettings settings; // before the window, which reads them
    CountingForm window;
    FakeBoxes boxes;
    FakeDialog dialog;
    explicit Fixture(Remembered remembered = Remembered::Nothing) : settings(remembered)
    {
        window.SetMessageBoxes(&boxes);
        window.SetOpenFileDialog(&dialog);
        window.show();
        QApplication::setActiveWindow(&window);
        // Whether the window actually became active. A test can check this before it relies on
        // keys reaching the window.
        active = QTest::qWaitForWindowActive(&window);
    }
    bool active = false;
    // Queues the path, then clicks the &Pfad button, whose dialog request takes that path as its
    // answer.
    void Choose(const std::string& path)
    {
        dialog.answers.push_back(path);
        window.Btn.at(5)->click();
    }
};

} // namespace lk::test
