// The built listenkamm-cli's options around a run: the removed lines saved,
// the dry run and the undo, end to end.
#include "faults/process.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace lk::faults {
namespace {

using test::TempDir;

const std::string kList = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi\r\n";
// What a run keeps: the first of each case-insensitive pair and Kiwi, in their order. The empty
// line is gone as well.
const std::string kFiltered = "Apfel\r\nBirne\r\nKiwi\r\n";
const std::string kRemoved = "\r\nAPFEL\r\nbirne\r\n";
const std::string kNumbered =
    "Zeile;Doublette von Zeile;Inhalt\r\n3;;\r\n4;1;APFEL\r\n5;2;birne\r\n";
const std::string kCounts = "Anzahl;Zeile;Inhalt\r\n2;1;Apfel\r\n2;2;Birne\r\n";

TEST(CliRemoved, ARunWritesTheRemovedLinesInBothForms)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    // Both options in one run, one with a separate value and one with "=". Each form goes to its
    // own file, and the run still filters the list and leaves the .BAK copy.
    const Result r =
        RunCli({{"--removed", "weg.txt", "--removed-numbers=weg.csv", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Even on success the dropped empty line is noted on stderr; the duplicates are not mentioned
    // there.
    EXPECT_EQ(r.err, "Dazu wurde 1 leere Zeile entfernt.\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), kList);
    EXPECT_EQ(TempDir::read(dir.file("weg.txt")), kRemoved);
    EXPECT_EQ(TempDir::read(dir.file("weg.csv")), kNumbered);
}

TEST(CliRemoved, ADryRunReportsAndSavesButChangesNothing)
{
    // The short and the long spelling must behave the same.
    for (const char* option : {"-n", "--dry-run"}) {
        TempDir dir;
        dir.write("liste.txt", kList);
        const Result r = RunCli({{option, "--removed", "weg.txt", "liste.txt"}, dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        // The two duplicates are APFEL and birne; the empty line is not counted among them.
        EXPECT_EQ(r.out, "Probelauf: Die Datei \"liste.txt\" wurde geprüft und nicht verändert."
                         "\n\nErgebnis: 3 Einträge insgesamt, 2 Doubletten würden entfernt.\n");
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
        // A dry run still writes the removed lines, exactly as a run would.
        EXPECT_EQ(TempDir::read(dir.file("weg.txt")), kRemoved);
        // No backup and no other file: only the list and the saved lines.
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"liste.txt", "weg.txt"}));
    }
}

TEST(CliRemoved, RefusesToWriteThemOverTheListOrItsBackup)
{
    // Each target reaches the list or its backup by some path: directly, with "./", through a hard
    // link, through a symbolic link or through "..". The ".." path resolves because ordner is
    // created below.
    for (const char* target : {"liste.txt", "liste.txt.BAK", "./liste.txt", "anderer-name.txt",
                               "./liste.txt.BAK", "zeiger.txt", "ordner/../liste.txt.BAK"}) {
        SCOPED_TRACE(target);
        TempDir dir;
        dir.write("liste.txt", kList);
        // anderer-name.txt is a second hard link to the list's file, so only comparing the file
        // itself, not its name, can catch it.
        ASSERT_EQ(::link(dir.file("liste.txt").c_str(), dir.file("anderer-name.txt").c_str()), 0);
        ASSERT_EQ(::symlink("liste.txt", dir.file("zeiger.txt").c_str()), 0);
        ASSERT_EQ(::mkdir(dir.file("ordner").c_str(), 0755), 0);
        // --force does not lift this refusal; it only permits replacing other existing files.
        const Result r = RunCli({{"--force", "--removed", target, "liste.txt"}, dir.path()});
        // Status 64, with the list untouched and no backup begun, shows the check happens before
        // the run writes anything.
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
        EXPECT_FALSE(TempDir::exists(dir.file("liste.txt.BAK")));
    }
}

// An existing file is replaced only with --force, where it lives: a link to
// it stays a link. A device or pipe is written into, never replaced. Each
// refusal comes before anything is done.
TEST(CliRemoved, AnExistingFileOnlyWithForceADeviceOrPipeWrittenInto)
{
    const std::string old = "alte Datei\r\n";
    struct Case
    {
        const char* label;
        std::vector<std::string> options;
        // 0 for a finished run, 64 for a refusal before any work, 5 for a write that failed.
        int status;
        std::string err;         // its first line
        std::string file;        // where the removed lines go, or the old file stays
        std::string fileContent; // what it holds after
    };
    // In every refusal weg.txt keeps its old content. "zeiger" is refused through
    // --removed-numbers, so the existence check covers both options. The dangling link creates its
    // target neu.txt. /dev/full makes the write fail, and /dev/fd/9 names a descriptor that is not
    // open; both end with status 5 and the list left as it was.
    const Case cases[] = {
        {"an existing file",
         {"--removed", "weg.txt"},
         64,
         "listenkamm-cli: die Datei „weg.txt“ gibt es schon; --force ersetzt sie",
         "weg.txt",
         old},
        {"an existing file, forced", {"-f", "--removed", "weg.txt"}, 0, "", "weg.txt", kRemoved},
        {"a link to an existing file",
         {"--removed-numbers", "zeiger"},
         64,
         "listenkamm-cli: die Datei „zeiger“ gibt es schon; --force ersetzt sie",
         "weg.txt",
         old},
        {"a link to an existing file, forced",
         {"--force", "--removed", "zeiger"},
         0,
         "",
         "weg.txt",
         kRemoved},
        {"a link that leads nowhere yet", {"--removed", "ins-leere"}, 0, "", "neu.txt", kRemoved},
        {"a folder",
         {"-f", "--removed", "ordner"},
         64,
         "listenkamm-cli: „ordner“ ist weder eine Datei noch ein Zeichengerät oder eine Pipe",
         "weg.txt",
         old},
        {"links in a loop",
         {"--removed", "kreis"},
         64,
         "listenkamm-cli: „kreis“ führt über zu viele symbolische Verknüpfungen",
         "weg.txt",
         old},
        {"both forms to one file",
         {"--removed", "neu.txt", "--removed-numbers", "./neu.txt"},
         64,
         "listenkamm-cli: --removed und --removed-numbers nennen dieselbe Datei: ./neu.txt",
         "weg.txt",
         old},
        {"/dev/null", {"--removed", "/dev/null"}, 0, "", "weg.txt", old},
        {"a FIFO", {"--removed", "fifo"}, 0, "", "fifo", kRemoved},
        {"/dev/stdout on a FIFO", {"--removed", "/dev/stdout"}, 0, "", "fifo", kRemoved},
        {"/dev/full", {"--removed", "/dev/full"}, 5, "Fehler:", "weg.txt", old},
        {"a descriptor that is not open", {"--removed", "/dev/fd/9"}, 5, "Fehler:", "weg.txt", old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("liste.txt", kList);
        dir.write("weg.txt", old);
        // Fresh fixtures for each case: zeiger points at the existing weg.txt, ins-leere at a
        // neu.txt not there yet, and kreis at itself, so resolving it never ends.
        ASSERT_EQ(::symlink("weg.txt", dir.file("zeiger").c_str()), 0);
        ASSERT_EQ(::symlink("neu.txt", dir.file("ins-leere").c_str()), 0);
        ASSERT_EQ(::symlink("kreis", dir.file("kreis").c_str()), 0);
        ASSERT_EQ(::mkdir(dir.file("ordner").c_str(), 0755), 0);
        ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
        // The FIFO's reader is there before the run and takes what it is given.
        const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // O_NONBLOCK lets this open return at once without a writer. Once it is open, the CLI's
        // open of the FIFO for writing finds a reader and need not wait.
        ASSERT_GE(reader, 0);
        Launch launch{c.options, dir.path()};
        launch.args.push_back("liste.txt");
        // Only the /dev/stdout case connects the child's standard output to the FIFO, so writing
        // to /dev/stdout reaches the same reader.
        if (c.options.back() == "/dev/stdout") {
            launch.stdoutPath = dir.file("fifo");
        }
        const Result r = RunCli(launch);
        // A 64 KiB buffer. The non-blocking read returns what is queued, or -1 when nothing was
        // written, which leaves an empty string.
        std::string fromFifo(size_t{1} << 16, '\0');
        const ssize_t n = ::read(reader, fromFifo.data(), fromFifo.size());
        fromFifo.resize(n > 0 ? static_cast<size_t>(n) : 0);
        ::close(reader);

        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            // A finished run notes the empty line it dropped, and nothing else.
            EXPECT_EQ(c.err, "");
            EXPECT_EQ(r.err, "Dazu wurde 1 leere Zeile entfernt.\n");
        } else {
            // Only the first line of stderr is compared; a failure may add further lines below its
            // headline.
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        }
        // From the FIFO only kRemoved.size() bytes are compared, because in the /dev/stdout case
        // the report follows the lines on the same stream.
        const std::string content = c.file == "fifo" ? fromFifo.substr(0, kRemoved.size())
                                                     : TempDir::read(dir.file(c.file));
        EXPECT_EQ(content, c.fileContent);
        // The list is filtered only when the run finished; every refusal and every failed write
        // leaves it at kList.
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), c.status == 0 ? kFiltered : kList);
        if (c.status != 0) {
            // A missing backup shows each failure came before the run made one.
            EXPECT_FALSE(TempDir::exists(dir.file("liste.txt.BAK")));
        }
        // Links stay links, the FIFO a FIFO; /dev/null is still the device.
        struct stat st = {};
        EXPECT_EQ(::lstat(dir.file("zeiger").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(::lstat(dir.file("fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // stat, not lstat: writing into /dev/null must not have put a regular file in the device's
        // place.
        EXPECT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// Standard output ("-", /dev/stdout, /dev/fd/1) is written through its
// descriptor wherever it leads, into a file too: never refused as there
// already, never replaced. The report follows the lines.
TEST(CliRemoved, StandardOutputIsWrittenThroughItsDescriptor)
{
    struct Case
    {
        std::vector<std::string> options;
        std::string lines;
    };
    // "-", "/dev/stdout", "/dev/fd/1" and "/proc/self/fd/1" all name standard output; --counts and
    // dry runs take the same path.
    const Case cases[] = {
        {{"--removed", "-"}, kRemoved},
        {{"--removed", "/dev/stdout"}, kRemoved},
        {{"--removed-numbers", "/dev/fd/1"}, kNumbered},
        {{"--counts", "-"}, kCounts},
        {{"-n", "--removed", "/proc/self/fd/1"}, kRemoved},
        {{"-n", "--removed-numbers", "-"}, kNumbered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // A dry run is recognised only by "-n" standing first in the case's options.
        const bool dryRun = c.options.front() == "-n";
        TempDir dir;
        dir.write("liste.txt", kList);
        // aus.txt already exists and receives stdout. An ordinary existing file without --force is
        // refused, so success here shows standard output is exempt.
        dir.write("aus.txt", "");
        struct stat before = {};
        // The inode number is taken first so the check afterwards can tell an in-place write from
        // a new file renamed over it.
        ASSERT_EQ(::stat(dir.file("aus.txt").c_str(), &before), 0);
        Launch launch{c.options, dir.path()};
        launch.args.push_back("liste.txt");
        launch.stdoutPath = dir.file("aus.txt");
        const Result r = RunCli(launch);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string out = TempDir::read(dir.file("aus.txt"));
        EXPECT_TRUE(out.starts_with(c.lines)) << out;
        // The report starts exactly where the lines end: "Probelauf: " after a dry run, "Fertig: "
        // after a run.
        EXPECT_EQ(out.find(dryRun ? "Probelauf: " : "Fertig: "), c.lines.size()) << out;
        struct stat after = {};
        ASSERT_EQ(::stat(dir.file("aus.txt").c_str(), &after), 0);
        // Same inode: the descriptor was written through, not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), dryRun ? kList : kFiltered);
        // A dry run adds nothing to the folder; a run adds only the backup.
        EXPECT_EQ(Entries(dir.path()),
                  dryRun ? (std::vector<std::string>{"aus.txt", "liste.txt"})
                         : (std::vector<std::string>{"aus.txt", "liste.txt", "liste.txt.BAK"}));
    }
}

// A line found in another list is named by that list's name as given: two
// lists of one name in different folders are told apart.
TEST(CliRemoved, OtherListsAreNamedAsGiven)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    ASSERT_EQ(::mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("b").c_str(), 0755), 0);
    dir.write("a/sperre.txt", "x\r\nKiwi\r\n");
    dir.write("b/sperre.txt", "y\r\nz\r\napfel\r\n");
    // -x and --exclude are two spellings of one option. The second path keeps its "./", and the
    // output must keep it too.
    const Result r = RunCli({{"-x", "a/sperre.txt", "--exclude", "./b/sperre.txt",
                              "--removed-numbers", "weg.csv", "liste.txt"},
                             dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TempDir::read(dir.file("weg.csv")),
              "Zeile;Doublette von Zeile;Inhalt\r\n1;./b/sperre.txt:3;Apfel\r\n3;;\r\n"
              "4;./b/sperre.txt:3;APFEL\r\n5;2;birne\r\n6;a/sperre.txt:2;Kiwi\r\n");
}

// A list behind a link: the lines come from the list itself, never from a
// file beside the link that merely has the backup's name.
TEST(CliRemoved, AListBehindALinkGivesItsOwnLines)
{
    // Five identical lines: if read by mistake, they would give four removed "fremd" lines, easy
    // to tell from kRemoved.
    const std::string unrelated = "fremd\r\nfremd\r\nfremd\r\nfremd\r\nfremd\r\n";
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.file("echt").c_str(), 0755), 0);
        dir.write("echt/liste.txt", kList);
        // liste.txt is only a symbolic link to echt/liste.txt, and the unrelated .BAK sits beside
        // the link.
        ASSERT_EQ(::symlink("echt/liste.txt", dir.file("liste.txt").c_str()), 0);
        dir.write("liste.txt.BAK", unrelated);
        std::vector<std::string> args = {"--removed", "weg.txt", "liste.txt"};
        if (dryRun) {
            // -n goes in front of the other options.
            args.insert(args.begin(), "-n");
        }
        const Result r = RunCli({args, dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(TempDir::read(dir.file("weg.txt")), kRemoved);
        EXPECT_EQ(TempDir::read(dir.file("echt/liste.txt")), dryRun ? kList : kFiltered);
        // A run makes its backup beside the real file in echt; a dry run makes none.
        EXPECT_EQ(TempDir::exists(dir.file("echt/liste.txt.BAK")), !dryRun);
        // The file beside the link is neither read as the backup nor overwritten.
        EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), unrelated);
    }
}

// The removed lines are written before the list is touched: when they
// cannot be, the list is as it was, and a second attempt finds it so.
TEST(CliRemoved, AFailedSaveIsStatusFiveAndChangesNothing)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    // A second attempt that behaves the same shows the first left nothing behind that would change
    // it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The folder fehlt does not exist, so creating the output fails; the message carries the
        // system's reason in German.
        const Result r = RunCli({{"--removed", "fehlt/weg.txt", "liste.txt"}, dir.path()});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, "Fehler:\n\nDie entfernten Zeilen der Datei \"liste.txt\" konnten nicht "
                         "in die Datei \"fehlt/weg.txt\" geschrieben werden (Datei oder Ordner "
                         "nicht vorhanden).\n\nEs wurde nichts verändert.\n");
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
        // Only the list remains: no backup and no half-written output.
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
    }
}

TEST(CliUndo, SwapsListAndBackupAndBackAgain)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    // A plain run first leaves the backup and the record that undo checks.
    ASSERT_EQ(RunCli({{"liste.txt"}, dir.path()}).status, 0);
    const Result r = RunCli({{"--undo", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Rückgängig gemacht: Die Datei \"liste.txt\" und ihre Sicherungskopie "
                     "\"liste.txt.BAK\" haben die Namen getauscht.\n\nUnter \"liste.txt\" liegt "
                     "jetzt, was zuvor in \"liste.txt.BAK\" lag, und umgekehrt; ein erneutes "
                     "Rückgängigmachen tauscht sie zurück.\n");
    // After one undo the names are swapped: the original list is back and the filtered text lies
    // in the backup.
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), kFiltered);
    // Undoing again swaps them back, so undo toggles rather than only restoring.
    EXPECT_EQ(RunCli({{"--undo", "liste.txt"}, dir.path()}).status, 0);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
    // Still only the two files; the swaps add no other entry that Entries sees.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
}

TEST(CliUndo, RefusalsAreStatusFiveAndChangeNothing)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    // With no backup there is nothing to swap: status 5, not 64, and nothing on stdout.
    Result r = RunCli({{"--undo", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Rückgängig machen nicht möglich:\n\nZur Datei \"liste.txt\" gibt es keine "
                     "Sicherungskopie \"liste.txt.BAK\".\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);

    // A folder in which the user may rename nothing (root may: drop to nobody).
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folder to another user";
    }
    // From here on the test runs only as root.
    ASSERT_EQ(RunCli({{"liste.txt"}, dir.path()}).status, 0);
    // The folder belongs to root, and 0755 lets other users read it but not rename anything in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The third Launch field runs the CLI as another user, as the comment above says, so the
    // rename is denied.
    r = RunCli({{"--undo", "liste.txt"}, dir.path(), true});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Fehler:\n\nDie Datei \"liste.txt\" konnte nicht aus der Sicherungskopie "
                     "\"liste.txt.BAK\" wiederhergestellt werden (Zugriff verweigert).\n\nEs "
                     "wurde nichts verändert.\n");
    // Both files keep the state the run left; a denied swap is not half done.
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), kList);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
}

// Whether the two files are still those the run left is read from the
// run's record; --force only stands in for a missing record.
TEST(CliUndo, RefusesAChangedFileNamingIt)
{
    struct Case
    {
        const char* label;
        std::function<void(const TempDir&)> arrange;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string refused = "Rückgängig machen nicht möglich:\n\n";
    const std::string nothing = "\n\nEs wurde nichts verändert.\n";
    // The first two cases change content. The third unlinks the backup and writes kList again, and
    // the same bytes under a new file count as having no record. The last case makes both names
    // hard links to one file. --force lifts neither the changed-backup refusal nor that one.
    const Case cases[] = {
        {"the list changed",
         [](const TempDir& d) { d.write("liste.txt", "Apfel\r\n"); },
         {"--undo", "liste.txt"},
         refused + "Die Datei \"liste.txt\" wurde seit dem Filtern verändert." + nothing},
        {"the backup changed, forced or not",
         [](const TempDir& d) { d.write("liste.txt.BAK", "Birne\r\n"); },
         {"--undo", "--force", "liste.txt"},
         refused + "Die Sicherungskopie \"liste.txt.BAK\" wurde seit dem Filtern verändert." +
             nothing},
        {"a backup of another program",
         [](const TempDir& d) {
             ::unlink(d.file("liste.txt.BAK").c_str());
             d.write("liste.txt.BAK", kList);
         },
         {"--undo", "liste.txt"},
         refused + "Zur Sicherungskopie \"liste.txt.BAK\" ist nicht aufgezeichnet, was der "
                   "Filterlauf hinterlassen hat; sie stammt wohl von einer älteren Version oder "
                   "einem anderen Programm. Ob \"liste.txt\" oder \"liste.txt.BAK\" seither "
                   "verändert wurde, lässt sich daher nicht prüfen.\n\nEs wurde nichts verändert. "
                   "Mit --force werden die beiden Dateien trotzdem getauscht.\n"},
        {"two names of one file",
         [](const TempDir& d) {
             ::unlink(d.file("liste.txt.BAK").c_str());
             ::link(d.file("liste.txt").c_str(), d.file("liste.txt.BAK").c_str());
         },
         {"--undo", "--force", "liste.txt"},
         refused +
             "\"liste.txt\" und \"liste.txt.BAK\" sind zwei Namen derselben Datei; ein "
             "Tausch würde nichts ändern." +
             nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("liste.txt", kList);
        // Each case starts from a finished run, so a record exists before arrange alters the
        // folder.
        ASSERT_EQ(RunCli({{"liste.txt"}, dir.path()}).status, 0);
        c.arrange(dir);
        // The state after arrange is what the refused undo must leave untouched.
        const std::string list = TempDir::read(dir.file("liste.txt"));
        const std::string backup = TempDir::read(dir.file("liste.txt.BAK"));
        const Result r = RunCli({c.args, dir.path()});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), list);
        EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), backup);
    }
}

TEST(CliUndo, ForceSwapsABackupWithoutARecordAndLeavesOne)
{
    TempDir dir;
    // Set up by hand, so both files exist but no run of this CLI left a record for them.
    dir.write("liste.txt", kFiltered);
    dir.write("liste.txt.BAK", kList);
    // Without --force the missing record is a refusal.
    EXPECT_EQ(RunCli({{"--undo", "liste.txt"}, dir.path()}).status, 5);
    const Result r = RunCli({{"-f", "--undo", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
    // The forced swap writes a record of its own, so the next plain undo passes its checks and
    // swaps back.
    EXPECT_EQ(RunCli({{"--undo", "liste.txt"}, dir.path()}).status, 0) << "the swap left a record";
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
}

// A list behind a link has its backup beside the file itself, where the run
// made it; the link stays.
TEST(CliUndo, AListBehindALinkIsSwappedWhereItLives)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("daten").c_str(), 0700), 0);
    dir.write("daten/liste.txt", kList);
    // verweis.txt is the link, and daten/liste.txt is the file the run filters.
    ASSERT_EQ(::symlink("daten/liste.txt", dir.file("verweis.txt").c_str()), 0);
    // The run puts its backup beside the file, inside daten.
    ASSERT_EQ(RunCli({{"verweis.txt"}, dir.path()}).status, 0);
    const Result r = RunCli({{"--undo", "verweis.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The backup is named where the kernel found the list, as for a run.
    const std::string backup = dir.file("daten/liste.txt.BAK");
    // The report names the list as given on the command line, but the backup by its full path in
    // daten, as dir.file builds it.
    EXPECT_EQ(r.out, "Rückgängig gemacht: Die Datei \"verweis.txt\" und ihre Sicherungskopie \"" +
                         backup +
                         "\" haben die Namen getauscht.\n\nUnter \"verweis.txt\" liegt "
                         "jetzt, was zuvor in \"" +
                         backup +
                         "\" lag, und umgekehrt; ein "
                         "erneutes Rückgängigmachen tauscht sie zurück.\n");
    EXPECT_EQ(TempDir::read(dir.file("daten/liste.txt")), kList);
    EXPECT_EQ(TempDir::read(dir.file("daten/liste.txt.BAK")), kFiltered);
    // The top folder holds only daten and the link: no backup beside the link, and the link was
    // not replaced.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"daten", "verweis.txt"}));
}

TEST(CliUndo, TakesNoOptionsOfARun)
{
    // A dry run, --removed, -c and --memory belong to a run and are refused with --undo. "--undo"
    // without a list and "--removed" without its value are refused too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--undo", "-n", "liste.txt"},
          std::vector<std::string>{"--undo", "--removed", "x", "liste.txt"},
          std::vector<std::string>{"--undo", "-c", "liste.txt"},
          std::vector<std::string>{"--undo", "--memory", "1G", "liste.txt"},
          std::vector<std::string>{"--undo"}, std::vector<std::string>{"--removed"}}) {
        TempDir dir;
        dir.write("liste.txt", kList);
        EXPECT_EQ(RunCli({args, dir.path()}).status, 64);
        // None of these refusals creates anything beside the list.
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
    }
}

} // namespace
} // namespace lk::faults
