/*
 * Generates a random sample list of e-mail-like lines with planted duplicate blocks, writes it
 * into a folder, and drives that as a window command through SampleListHost. Every length, letter
 * and planting decision is drawn from one RandomSource in a fixed order, so a fixed sequence of
 * draws gives the same list. The command disables Start, runs a supplied write, then either sets
 * the file label or shows a critical message. The installed variant tries the program folder and
 * falls back to the documents folder, which DocumentsFolder finds from the environment,
 * user-dirs.dirs and the user database.
 */
#include "sample/sample_list.hpp"

#include "kobaltsammlung/sys.hpp"
#include "kobaltsammlung/text.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {

namespace {

// Thresholds of the set-aside and planting draws, compared with "<".
constexpr float kSetAsideBelow = 0.1f;
constexpr float kPlantBelow = 0.01f;
constexpr float kClearBelow = 0.9f;

// A field's length is round(r * span + minimum). For the name (8, 3), r = 0 gives 3 and r just
// below 1 gives 11.
struct FieldRange
{
    double span;
    double minimum;
};

// name, domain, suffix, three words
constexpr std::array<FieldRange, 6> kFields = {
    {{8, 3}, {2, 4}, {2, 2}, {18, 13}, {18, 13}, {18, 13}}};
// The final '\r' together with the '\n' added after the loop ends each line with CR LF.
constexpr std::array<char, 6> kAfterField = {'@', '.', '\t', '\t', '\t', '\r'};

} // namespace

std::string MakeSampleLine(RandomSource& random)
{
    std::array<int32_t, 6> lengths{};
    // All six lengths are drawn before any letter, and changing this order changes the list a
    // given sequence yields.
    for (size_t i = 0; i < kFields.size(); ++i) {
        lengths[i] = ScaledRound(random.Next(), kFields[i].span, kFields[i].minimum);
    }
    std::string line;
    line.reserve(128);
    for (size_t i = 0; i < kFields.size(); ++i) {
        line += RandomLetters(lengths[i], random);
        line += kAfterField[i];
    }
    line += '\n';
    return line;
}

std::string BuildSampleList(RandomSource& random)
{
    std::string list;
    list.reserve(400 * 1024);
    std::string pending;
    for (int32_t n = 0; n < kSampleLineCount; ++n) {
        const std::string line = MakeSampleLine(random);
        list += line;
        // Each line takes up to three more draws in this order: set aside, plant, and clear, the
        // last only when a block is planted.
        if (random.Next() < kSetAsideBelow) {
            pending += line;
        }
        if (random.Next() < kPlantBelow) {
            list += pending;
            // At 0.9f or above the set-aside lines stay, so a later plant repeats them once more.
            if (random.Next() < kClearBelow) {
                pending.clear();
            }
        }
    }
    return list;
}

std::string SampleListPath(const std::string& folder)
{
    return WithTrailingSlash(folder) + std::string(kSampleListName);
}

SampleListWrite WriteSampleListTo(const std::string& folder, RandomSource& random)
{
    SampleListWrite result;
    result.path = SampleListPath(folder);
    // Reseeding here means even a UniformRandom built with a fixed seed produces a time-seeded
    // list.
    random.Reseed();
    result.error = WriteWholeFile(result.path, BuildSampleList(random));
    return result;
}

SampleListWrite WriteSampleListTo(const std::string& folder)
{
    UniformRandom random;
    return WriteSampleListTo(folder, random);
}

namespace {

// The command around one way of writing the list.
bool RunSampleListCommand(SampleListHost& host, const std::function<SampleListWrite()>& write)
{
    host.Beep();
    host.SetStartEnabled(false);
    const SampleListWrite written = write();
    // On failure the label keeps its old path, UpdateStartButton restores Start from it, and the
    // closing beep is left out.
    if (written.error) {
        host.UpdateStartButton();
        host.ShowMessage(MessageText(messages::kSampleListWriteFailed, written.path,
                                     SystemErrorText(written.error.code)),
                         MessageIcon::Critical);
        return false;
    }
    host.SetFileLabel(written.path);
    host.UpdateStartButton();
    host.Beep();
    return true;
}

// A refusal that another folder may not share, unlike a full disk.
bool WriteRefused(int code)
{
    return code == EACCES || code == EPERM || code == EROFS;
}

std::string HomeFolder(const EnvironmentLookup& environment)
{
    const std::optional<std::string> home = environment("HOME");
    // An empty HOME is treated like an unset one.
    if (home && !home->empty()) {
        return *home;
    }
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit, hence the 16384-byte fallback.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return found->pw_dir;
    }
    // "/" is the last resort when neither HOME nor the user database gives a folder.
    return "/";
}

// The value of the last XDG_DOCUMENTS_DIR="..." line, unquoted; nullopt when
// there is none. The file is written by xdg-user-dirs-update in shell syntax:
// a double-quoted value in which a backslash escapes the next character.
std::optional<std::string> DocumentsEntry(std::string_view text)
{
    static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    std::optional<std::string> value;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without '\n' ends at the end of the text.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Leading blanks are allowed, but the key must be followed directly by '=' and a quote.
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.starts_with(kKey)) {
            continue;
        }
        line.remove_prefix(kKey.size());
        if (line.empty() || line.front() != '"') {
            continue;
        }
        std::string unquoted;
        bool closed = false;
        for (size_t i = 1; i < line.size(); ++i) {
            // A backslash that is the last character of the line has nothing to escape and is kept
            // as it is.
            if (line[i] == '\\' && i + 1 < line.size()) {
                unquoted += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                unquoted += line[i];
            }
        }
        // A value with no closing quote is ignored, and a later valid line overwrites an earlier
        // one, so the last one wins.
        if (closed) {
            value = unquoted;
        }
    }
    return value;
}

bool IsFolder(const std::string& path)
{
    struct stat st = {};
    return sys::Current().stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool WriteSampleList(SampleListHost& host, const std::string& folder, RandomSource& random)
{
    // The lambda captures by reference, which holds because RunSampleListCommand calls it before
    // returning.
    return RunSampleListCommand(host, [&] { return WriteSampleListTo(folder, random); });
}

bool WriteSampleList(SampleListHost& host, const std::string& programFolder,
                     const std::string& documentsFolder, const FolderCheck& writable,
                     RandomSource& random)
{
    return RunSampleListCommand(host, [&] {
        if (writable(programFolder)) {
            SampleListWrite written = WriteSampleListTo(programFolder, random);
            // A success, or a failure other than a refusal (such as a full disk), is kept; only a
            // refusal tries the documents folder. A folder that fails the writable check goes
            // there directly.
            if (!written.error || !WriteRefused(written.error.code)) {
                return written;
            }
        }
        return WriteSampleListTo(documentsFolder, random);
    });
}

bool WriteSampleList(SampleListHost& host)
{
    UniformRandom random;
    return WriteSampleList(host, ProgramFolder(), DocumentsFolder(), FolderWritable, random);
}

bool FolderWritable(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK) == 0;
}

std::string DocumentsFolder(const EnvironmentLookup& environment)
{
    const std::string home = HomeFolder(environment);
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    const std::optional<std::string> configHome = environment("XDG_CONFIG_HOME");
    // A relative or unset XDG_CONFIG_HOME falls back to ~/.config/.
    const std::string config = configHome && configHome->starts_with('/')
                                   ? WithTrailingSlash(*configHome)
                                   : WithTrailingSlash(home) + ".config/";
    const ReadResult dirs = ReadWholeFile(config + "user-dirs.dirs");
    std::optional<std::string> entry;
    // A missing user-dirs.dirs reads as empty with no error, so DocumentsEntry finds no entry.
    if (!dirs.error) {
        entry = DocumentsEntry(dirs.bytes.view());
    }
    std::string folder;
    // "$HOME" counts only when followed by '/' or nothing. For example, "$HOME/Dokumente" becomes
    // home + "/Dokumente", while "$HOMEX" leaves folder empty.
    if (entry && entry->starts_with("$HOME")) {
        const std::string rest = entry->substr(5);
        if (rest.empty() || rest.front() == '/') {
            folder = home + rest;
        }
    } else if (entry && entry->starts_with('/')) {
        folder = *entry;
    }
    // An entry that is unusable or names no existing folder falls back to the home folder.
    if (folder.empty() || !IsFolder(folder)) {
        folder = home;
    }
    return WithTrailingSlash(folder);
}

std::string DocumentsFolder()
{
    return DocumentsFolder([](const std::string& name) -> std::optional<std::string> {
        // An unset variable gives nullopt, while one set to an empty value gives an empty string.
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
}

} // namespace lk
