/*
 * Checks the file helpers against real files in a TempDir. System calls are swapped out through
 * sys::Current() while a sys::ScopedOps is alive, to inject failures and odd results. Writes are
 * checked as replacements: after a failure the old content is still there, and the folder holds
 * one entry, so no temporary file is left. NewFile is driven as Create, then any number of Append
 * calls, then Commit. error() reports a failure as soon as it happens.
 */
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {
namespace {

using test::TempDir;

TEST(FileExists, OnlyVisibleRegularFilesCount)
{
    TempDir dir;
    const std::string plain = dir.write("liste.txt", "a");
    const std::string readOnly = dir.write("nurlesen.txt", "a");
    ::chmod(readOnly.c_str(), 0444);
    // This is a regular, readable file, so only its leading dot can make FileExists reject it.
    dir.write(".versteckt.txt", "a");
    std::filesystem::create_directory(dir.file("ordner"));
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    std::filesystem::create_symlink(plain, dir.file("verweis"));
    // The link points at a name that is never created, so it dangles.
    std::filesystem::create_symlink(dir.file("fehlt"), dir.file("ins-leere"));

    EXPECT_TRUE(FileExists(plain));
    EXPECT_TRUE(FileExists(readOnly));
    EXPECT_TRUE(FileExists(dir.file("verweis")));
    EXPECT_FALSE(FileExists(dir.file(".versteckt.txt")));
    EXPECT_FALSE(FileExists(dir.file("ordner")));
    EXPECT_FALSE(FileExists(dir.file("fifo")));
    EXPECT_FALSE(FileExists(dir.file("ins-leere")));
    EXPECT_FALSE(FileExists(dir.file("fehlt")));
    // Neither the empty path, a character device, nor a path that treats a regular file as a
    // folder counts as an existing file.
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists("/dev/null"));
    EXPECT_FALSE(FileExists(plain + "/darunter"));
}

TEST(ReadWholeFile, GivesEveryByteAndEmptyForMissingFiles)
{
    TempDir dir;
    std::string all;
    // All 256 byte values, NUL included, so any text-mode or NUL-terminated handling would lose
    // bytes.
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    const std::string p = dir.write("bytes.bin", all);
    // The second argument asks for spare room past the content: here capacity must reach at least
    // 256 + 2 = 258.
    ReadResult r = ReadWholeFile(p, 2);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.bytes.view(), all);
    EXPECT_GE(r.bytes.capacity(), all.size() + 2);

    // A missing file is not an error and gives no bytes, the same result as an empty file.
    ReadResult missing = ReadWholeFile(dir.file("fehlt.txt"));
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(missing.bytes.size(), 0u);

    ReadResult empty = ReadWholeFile(dir.write("leer.txt", ""));
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.bytes.size(), 0u);
}

TEST(ReadWholeFile, ReportsTheFailingCall)
{
    TempDir dir;
    const std::string p = dir.write("liste.txt", "abc");
    sys::ScopedOps restore;
    // Every read fails with EIO; the returned error carries that errno.
    sys::Current().read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(ReadWholeFile(p).error.code, EIO);
}

TEST(WriteWholeFile, WritesExactBytesAndReplacesWhateverWasThere)
{
    TempDir dir;
    const std::string p = dir.file("liste.txt");
    ASSERT_FALSE(WriteWholeFile(p, "a\r\nb\r\nc"));
    // The expected value is spelled byte by byte, so any line-ending change made while writing
    // would fail here.
    EXPECT_EQ(TempDir::read(p), std::string("\x61\x0D\x0A\x62\x0D\x0A\x63"));

    ASSERT_FALSE(WriteWholeFile(p, "x"));
    EXPECT_EQ(TempDir::read(p), "x");

    ::chmod(p.c_str(), 0444);
    // The old file was read-only, yet the write succeeds and the result has owner write
    // permission, so it is a new file and not the old one reopened.
    ASSERT_FALSE(WriteWholeFile(p, ""));
    EXPECT_EQ(TempDir::read(p), "");
    struct stat st = {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << "the new file is not read-only";
    EXPECT_EQ(dir.entryCount(), 1u) << "no temporary file left behind";
}

TEST(WriteWholeFile, GivesTheRequestedPermissions)
{
    TempDir dir;
    const std::string p = dir.file("privat.txt");
    ASSERT_FALSE(WriteWholeFile(p, "geheim", 0600));
    struct stat st = {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Masking with 0777 compares exactly the permission bits passed as the third argument.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WriteWholeFile, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const std::string p = dir.write("liste.txt", "alt");
    sys::ScopedOps restore;
    // Every writev fails with ENOSPC. The code comes back to the caller, the old content stays,
    // and only the target remains in the folder.
    sys::Current().writev = [](int, const iovec*, int) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(WriteWholeFile(p, "neu").code, ENOSPC);
    EXPECT_EQ(TempDir::read(p), "alt");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(WriteWholeFile, AFailedFlushCountsAsAFailedWrite)
{
    TempDir dir;
    const std::string p = dir.write("liste.txt", "alt");
    sys::ScopedOps restore;
    // The data reaches writev, but a failing fsync still makes the whole write fail and keeps the
    // old file.
    sys::Current().fsync = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(WriteWholeFile(p, "neu").code, EIO);
    EXPECT_EQ(TempDir::read(p), "alt");
    EXPECT_EQ(dir.entryCount(), 1u);
}

// A file past NewFile::kDirectFrom, appended in pieces of odd sizes, so that
// writing past the file cache starts at an unaligned place and the blocks of
// the writer end in the middle of pieces.
std::string LargeContent(size_t beyondDirect = (size_t{9} << 20) + 1234)
{
    std::string content;
    // Each line carries line % 97 extra bytes, so line ends fall at irregular offsets. By default
    // the content runs 9 MiB + 1234 = 9438418 bytes past kDirectFrom.
    for (int line = 0; content.size() < NewFile::kDirectFrom + beyondDirect; ++line) {
        content += "Zeile " + std::to_string(line) + std::string(line % 97, 'x') + "\r\n";
    }
    return content;
}

void AppendInPieces(NewFile& file, const std::string& content)
{
    // Sizes are cycled: one round of seven pieces covers 1 + 7 + 4096 + 65537 + 3 + 1048576 + 333
    // = 1118553 bytes. The last piece is clipped by min to what remains.
    static constexpr size_t kSizes[] = {1, 7, 4096, 65537, 3, 1 << 20, 333};
    size_t at = 0;
    for (size_t k = 0; at < content.size(); ++k) {
        const size_t n = std::min(content.size() - at, kSizes[k % std::size(kSizes)]);
        file.Append(content.data() + at, n);
        at += n;
    }
}

bool DirectWriteOn(int fd)
{
    // O_DIRECT among the descriptor's status flags shows that the writer is writing past the file
    // cache at that moment.
    return (::fcntl(fd, F_GETFL) & O_DIRECT) != 0;
}

TEST(NewFile, ALargeFileGoesOutByteForByte)
{
    const std::string content = LargeContent();
    struct Variant
    {
        const char* name;
        ssize_t (*writev)(int, const iovec*, int);
    };
    // A null writev keeps the real call. The second variant refuses writev with EINVAL while
    // O_DIRECT is set, so the writer must carry on without it. The third writes at most 3 * 4096 =
    // 12288 bytes from the first piece only, so the writer must resume after every short write.
    const Variant variants[] = {
        {"as the system writes", nullptr},
        {"a file system that refuses direct writes",
         [](int fd, const iovec* pieces, int count) -> ssize_t {
             if (DirectWriteOn(fd)) {
                 errno = EINVAL;
                 return -1;
             }
             return sys::RealOps().writev(fd, pieces, count);
         }},
        {"short writes",
         [](int fd, const iovec* pieces, int) -> ssize_t {
             return sys::RealOps().write(fd, pieces[0].iov_base,
                                         std::min<size_t>(pieces[0].iov_len, 3 * 4096));
         }},
    };
    for (const Variant& v : variants) {
        TempDir dir;
        const std::string p = dir.write("liste.txt", "alt");
        sys::ScopedOps restore;
        if (v.writev != nullptr) {
            sys::Current().writev = v.writev;
        }
        NewFile file;
        ASSERT_FALSE(file.Create(p)) << v.name;
        AppendInPieces(file, content);
        ASSERT_FALSE(file.Commit()) << v.name;
        // EXPECT_TRUE on == avoids printing megabytes of content when the check fails.
        EXPECT_TRUE(TempDir::read(p) == content) << v.name;
        EXPECT_EQ(dir.entryCount(), 1u) << v.name;
    }
}

TEST(NewFile, AFailedLargeWriteGivesTheSpaceBackAtOnce)
{
    // Far more than the writer can hold in memory beyond the failing place,
    // so the failure must come back while appending.
    const std::string content = LargeContent(size_t{64} << 20);
    TempDir dir;
    const std::string p = dir.write("liste.txt", "alt");
    sys::ScopedOps restore;
    // The fake writev only starts failing with ENOSPC once the file already holds more than
    // kDirectFrom bytes.
    sys::Current().writev = [](int fd, const iovec* pieces, int count) -> ssize_t {
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > NewFile::kDirectFrom) {
            errno = ENOSPC;
            return -1;
        }
        return sys::RealOps().writev(fd, pieces, count);
    };
    NewFile file;
    ASSERT_FALSE(file.Create(p));
    size_t appended = 0;
    // Appends in 100000-byte steps and stops at the first error() instead of appending everything.
    while (!file.error() && appended < content.size()) {
        const size_t n = std::min<size_t>(content.size() - appended, 100000);
        file.Append(content.data() + appended, n);
        appended += n;
    }
    EXPECT_EQ(file.error().code, ENOSPC);
    EXPECT_LT(appended, content.size()) << "the failure is noticed while appending";
    // Checked before Commit: the temporary file must already be removed when the error appears.
    EXPECT_EQ(dir.entryCount(), 1u) << "the temporary file is gone at once";
    // Commit returns the stored error and leaves the old file in place.
    EXPECT_EQ(file.Commit().code, ENOSPC);
    EXPECT_EQ(TempDir::read(p), "alt");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(WriteWholeFile, AnUnwritableFolderIsReported)
{
    EXPECT_NE(WriteWholeFile("/nicht/vorhanden/liste.txt", "x").code, 0);
}

TEST(Paths, TrailingSlashAndProgramFolder)
{
    // A slash is added only when one is missing; the empty string becomes just "/".
    EXPECT_EQ(WithTrailingSlash("/home/anna"), "/home/anna/");
    EXPECT_EQ(WithTrailingSlash("/home/anna/"), "/home/anna/");
    EXPECT_EQ(WithTrailingSlash("/"), "/");
    EXPECT_EQ(WithTrailingSlash(""), "/");

    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.substr(folder.size() - 2), "//");
    char exe[4096] = {};
    // readlink adds no terminating zero; the zeroed buffer and the limit of size - 1 keep the last
    // byte zero.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(exe).rfind(folder, 0), 0u);

    // The last path component is dropped; a file in the root keeps "/", and a bare name gives ".".
    EXPECT_EQ(FolderOf("/a/b.txt"), "/a");
    EXPECT_EQ(FolderOf("/b.txt"), "/");
    EXPECT_EQ(FolderOf("b.txt"), ".");
}

TEST(SystemErrorText, SpeaksGerman)
{
    EXPECT_EQ(SystemErrorText(ENOSPC), "kein Platz mehr auf dem Datenträger");
    EXPECT_EQ(SystemErrorText(EACCES), "Zugriff verweigert");
    // An unknown error number still appears in the text.
    EXPECT_NE(SystemErrorText(12345).find("12345"), std::string::npos);
}

} // namespace
} // namespace lk

namespace lk {
namespace {

TEST(ReadWholeFile, TakesWhatAFileGrewBy)
{
    // The size asked for is smaller than what is there: every byte still comes in.
    TempDir dir;
    const std::string content(10000, 'z');
    const std::string p = dir.write("waechst.txt", content);
    sys::ScopedOps restore;
    // fstat reports 3 bytes for a 10000-byte file, so ReadWholeFile must keep reading past the
    // reported size.
    sys::Current().fstat = [](int fd, struct stat* st) {
        const int r = ::fstat(fd, st);
        st->st_size = 3;
        return r;
    };
    ReadResult r = ReadWholeFile(p, 2);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.bytes.view(), content);
    EXPECT_GE(r.bytes.capacity(), content.size() + 2);
}

} // namespace
} // namespace lk

namespace lk {
namespace {

TEST(ReadWholeFile, ReadsFilesLargerThan2GiB)
{
    // A sparse file costs no disk space; its 2.25 GiB are read for real.
    TempDir dir;
    const std::string p = dir.file("gross.txt");
    // (9 << 28) + 5 = 2415919109 bytes, above 2^31 - 1, so a size held in 32 signed bits would
    // overflow.
    const off_t size = (off_t{9} << 28) + 5;
    {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::pwrite(fd, "Ende!", 5, size - 5), 5);
        ::close(fd);
    }
    ReadResult r = ReadWholeFile(p, 2);
    ASSERT_FALSE(r.error) << SystemErrorText(r.error.code);
    ASSERT_EQ(r.bytes.size(), static_cast<size_t>(size));
    EXPECT_EQ(r.bytes.view().substr(r.bytes.size() - 5), "Ende!");
    // The hole left by ftruncate reads back as zero bytes.
    EXPECT_EQ(r.bytes.data()[0], '\0');
}

} // namespace
} // namespace lk
