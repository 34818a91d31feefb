/*
 * Tests ConsoleView against streams captured in temporary files. A real RunFilter run feeds it
 * progress, then ReportMessage's text is shown through it, so the clearing of the progress line
 * can be checked against what was drawn. The captured stderr is split at each carriage return to
 * measure every drawing's width and content. Further cases cover messages by icon,
 * FilterOptionsOf, and the in-process RunCli with its streams and terminal flag.
 */
#include "cli/command.hpp"
#include "cli/console_view.hpp"
#include "cli/help_text.hpp"
#include "cli/options.hpp"
#include "kobaltsammlung/version.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lk::cli {
namespace {

using test::TempDir;

// A stream in memory that tests can read back.
class Capture
{
public:
    // std::tmpfile gives an anonymous file. text() flushes it and rewinds to read it to the end,
    // so each call returns everything written so far.
    Capture() : file_(std::tmpfile()) {}
    ~Capture() { std::fclose(file_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::FILE* stream() { return file_; }
    std::string text()
    {
        std::fflush(file_);
        std::string all;
        std::rewind(file_);
        char chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
            all.append(chunk, n);
        }
        return all;
    }

private:
    std::FILE* file_;
};

// Columns a UTF-8 text takes.
size_t Columns(const std::string& text)
{
    size_t n = 0;
    for (const char c : text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), one per code point.
        // "ä" takes two bytes but counts as one column.
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

// "k0" .. "k199", then "k0" .. "k99" again: 300 lines, 200 entries, 100 duplicates.
std::string ThreeHundredLines()
{
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "k" + std::to_string(i % 200) + "\r\n";
    }
    return text;
}

TEST(ConsoleView, ProgressLineIsDrawnThenClearedBeforeTheMessage)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", ThreeHundredLines());
    Capture out, err;
    // Progress is on with a zero-millisecond interval, so the number of drawings depends only on
    // how often the clock is read.
    ConsoleView view(out.stream(), err.stream(), true, std::chrono::milliseconds(0));
    const RunReport report = RunFilter(path, {}, view);
    ASSERT_EQ(report.outcome, RunOutcome::Written);

    // The clock is read at every 8th checkpoint of 32 lines: lines 0 and 256.
    EXPECT_EQ(view.drawings(), 2);
    const std::string drawn = err.text();
    EXPECT_NE(drawn.find("  0 %    0 Zeilen    0 Einträge    0 Doubletten"), std::string::npos)
        << drawn;
    EXPECT_NE(drawn.find(" 85 %  256 Zeilen  200 Einträge   56 Doubletten"), std::string::npos)
        << drawn;
    // Every drawing starts at the line's beginning and stays clear of the
    // last column of an 80-column terminal, so it never wraps.
    size_t from = 0;
    std::vector<std::string> pieces;
    // Each piece runs from after one '\r' to the next one or to the end. The clearing is not yet
    // in err, so exactly the two drawings are found.
    while ((from = drawn.find('\r', from)) != std::string::npos) {
        const size_t next = drawn.find('\r', from + 1);
        pieces.push_back(
            drawn.substr(from + 1, next == std::string::npos ? next : next - from - 1));
        from = from + 1;
    }
    ASSERT_EQ(pieces.size(), 2u);
    for (const std::string& piece : pieces) {
        EXPECT_LT(Columns(piece), 80u) << piece;
    }
    // The first drawing shows an empty bar, the second one mostly filled.
    EXPECT_NE(pieces[0].find("[----"), std::string::npos) << pieces[0];
    EXPECT_NE(pieces[1].find("[#####"), std::string::npos) << pieces[1];
    // The message clears it first: spaces over the widest drawing, back to
    // the start, nothing after.
    view.ShowMessage(*ReportMessage(report, path, NoteSpot::Apart));
    const std::string cleared = err.text();
    // The clearing must cover the wider of the two drawings so no character is left behind.
    const size_t width = std::max(Columns(pieces[0]), Columns(pieces[1]));
    EXPECT_EQ(cleared, drawn + "\r" + std::string(width, ' ') + "\r");
    EXPECT_EQ(cleared.find('\n'), std::string::npos);

    EXPECT_EQ(out.text(), "Fertig: Die Datei \"" + path +
                              "\" wurde komplett gefiltert.\n\nAktueller Status: 200 Einträge "
                              "insgesamt, 100 Doubletten gefunden und entfernt.\n");
}

TEST(ConsoleView, ARunInPartsShowsEachPass)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", ThreeHundredLines());
    Capture out, err;
    ConsoleView view(out.stream(), err.stream(), true, std::chrono::milliseconds(0));
    RunSettings settings;
    // A limit this small forces the split, which report.inParts confirms.
    settings.memoryLimit = 1; // in parts
    const RunReport report = RunFilter(path, {}, view, settings);
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    ASSERT_TRUE(report.inParts);
    const std::string drawn = err.text();
    // The third pass tells after each of its parts; the last one is the walk.
    for (const char* shown : {"Durchgang 3 von 4    0 %", "Durchgang 3 von 4  100 %",
                              "Durchgang 4 von 4    0 %    0 Zeilen    0 Einträge",
                              "Durchgang 4 von 4   85 %  256 Zeilen  200 Einträge"}) {
        EXPECT_NE(drawn.find(shown), std::string::npos) << shown << " in " << drawn;
    }
    // Every drawing of every pass must stay under 80 columns. For the last piece, find returns
    // npos, so substr takes the rest.
    for (size_t at = 0; (at = drawn.find('\r', at)) != std::string::npos; ++at) {
        EXPECT_LT(Columns(drawn.substr(at + 1, drawn.find('\r', at + 1) - at - 1)), 80u);
    }
}

TEST(ConsoleView, WithoutProgressNothingButTheMessage)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", ThreeHundredLines());
    Capture out, err;
    ConsoleView view(out.stream(), err.stream(), false, std::chrono::milliseconds(0));
    const RunReport report = RunFilter(path, {}, view);
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    view.ShowMessage(*ReportMessage(report, path, NoteSpot::Apart));
    // With progress off there are no drawings and no clearing, so err stays empty.
    EXPECT_EQ(view.drawings(), 0);
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(out.text().starts_with("Fertig: "));
}

TEST(ConsoleView, MessagesGoToTheirStreamWithAFinalNewline)
{
    Capture out, err;
    ConsoleView view(out.stream(), err.stream(), false);
    // A Critical message goes to err and an Information message to out. Each gets one newline
    // appended, and its inner blank lines stay.
    view.ShowMessage({"Fehler:\n\nA\nB", MessageIcon::Critical});
    view.ShowMessage({"Fertig\n\nC", MessageIcon::Information});
    EXPECT_EQ(err.text(), "Fehler:\n\nA\nB\n");
    EXPECT_EQ(out.text(), "Fertig\n\nC\n");
}

TEST(ConsoleView, TheRunsOptionsComeFromTheCommandLine)
{
    CliOptions options;
    // By default the comparison ignores case and uses one column. For each named separator,
    // multiColumn is on and the separator's code is passed through.
    FilterOptions filter = FilterOptionsOf(options);
    EXPECT_FALSE(filter.caseSensitive);
    EXPECT_FALSE(filter.multiColumn);
    options.caseSensitive = true;
    for (const char* name : {"tab", "comma", "semicolon", "colon", "space"}) {
        options.separator = SeparatorByName(name);
        filter = FilterOptionsOf(options);
        EXPECT_TRUE(filter.caseSensitive);
        EXPECT_TRUE(filter.multiColumn);
        EXPECT_EQ(filter.separatorCode, options.separator->code());
    }
}

TEST(RunCli, ProgressOnlyOnATerminalAndWithoutQuiet)
{
    struct Case
    {
        bool terminal;
        bool quiet;
        bool drawn;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false},
                         Case{false, false, false}, Case{false, true, false}}) {
        TempDir dir;
        const std::string path = dir.write("liste.txt", "a\r\nb\r\nA\r\n");
        Capture out, err;
        std::vector<std::string> args = {path};
        if (c.quiet) {
            args.insert(args.begin(), "--quiet");
        }
        // The last argument says whether err is a terminal. Every case exits with 0 and drops "A"
        // as a duplicate of "a".
        EXPECT_EQ(RunCli(args, out.stream(), err.stream(), c.terminal), 0);
        const std::string drawn = err.text();
        EXPECT_EQ(drawn.find("Zeilen") != std::string::npos, c.drawn)
            << c.terminal << c.quiet << ": " << drawn;
        if (c.drawn) {
            EXPECT_TRUE(drawn.ends_with(" \r")) << drawn; // cleared again
        } else {
            EXPECT_EQ(drawn, "");
        }
        EXPECT_TRUE(out.text().starts_with("Fertig: Die Datei \"" + path + "\""));
        EXPECT_EQ(TempDir::read(path), "a\r\nb\r\n");
    }
}

TEST(RunCli, LfsAloneInACrLfListAreNotedOnStderr)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\nb\nc\r\na\r\n");
    Capture out, err;
    // "b\nc" is one line, giving 2 entries and the duplicate "a". The note still goes to err
    // although err is not a terminal.
    EXPECT_EQ(RunCli({path}, out.stream(), err.stream(), false), 0);
    EXPECT_EQ(out.text(), "Fertig: Die Datei \"" + path +
                              "\" wurde komplett gefiltert.\n\nAktueller Status: 2 Einträge "
                              "insgesamt, 1 Doubletten gefunden und entfernt.\n");
    EXPECT_EQ(err.text(),
              "Hinweis: Die Zeilen der Datei enden mit CR LF, doch 1-mal steht ein LF allein, "
              "zuerst in Zeile 2. Ein LF allein beendet keine Zeile: Was davor und danach steht, "
              "wurde als eine Zeile verglichen.\n");
}

TEST(RunCli, HelpVersionAndUsageErrors)
{
    {
        Capture out, err;
        EXPECT_EQ(RunCli({"--version"}, out.stream(), err.stream(), false), 0);
        EXPECT_EQ(out.text(), "listenkamm-cli " + std::string(kVersionText) + "\n");
        EXPECT_EQ(err.text(), "");
    }
    {
        Capture out, err;
        EXPECT_EQ(RunCli({"--help"}, out.stream(), err.stream(), false), 0);
        EXPECT_EQ(out.text(), HelpText());
        EXPECT_EQ(err.text(), "");
    }
    {
        Capture out, err;
        // Two file names give 64 even on a terminal, with the error on err and nothing on out.
        EXPECT_EQ(RunCli({"a", "b"}, out.stream(), err.stream(), true), 64);
        EXPECT_EQ(out.text(), "");
        EXPECT_TRUE(err.text().starts_with("listenkamm-cli: nur eine DATEI")) << err.text();
    }
}

} // namespace
} // namespace lk::cli
