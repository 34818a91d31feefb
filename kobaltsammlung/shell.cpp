/*
 * Turns what the user gives into an address the desktop opens: an absolute path, a URL with a
 * scheme, a file in the current folder, or else a web host. It also finds the help page: a given
 * path, else hilfe.htm or index.htm in the program folder, then in the data folder derived from
 * it. Desktop does the opening and shows the messages.
 */
#include "shell.hpp"

#include "kobaltsammlung/addresses.hpp"
#include "kobaltsammlung/files.hpp"

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace lk {
namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "scheme:" at the start, as URLs spell it: a letter, then letters, digits,
// "+", "-" or ".".
bool HasScheme(std::string_view target)
{
    if (target.empty() || !IsAsciiLetter(target[0])) {
        return false;
    }
    for (size_t i = 1; i < target.size(); ++i) {
        const char c = target[i];
        if (c == ':') {
            return true;
        }
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return false;
}

std::string FileUrl(std::string_view absolutePath)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : absolutePath) {
        const auto c = static_cast<unsigned char>(ch);
        // Only unreserved characters and '/' pass unchanged. Every other byte, including each byte
        // of a multi-byte character, becomes %XX in upper-case hex, so "a b" becomes "a%20b".
        if (IsAsciiLetter(ch) || IsAsciiDigit(ch) || ch == '/' || ch == '-' || ch == '.' ||
            ch == '_' || ch == '~') {
            url += ch;
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string CurrentFolder()
{
    // getcwd with a null buffer and size 0 allocates as much as the path needs, and the unique_ptr
    // frees it. On failure the result is ".".
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string(".");
}

// "hilfe.htm", else "index.htm" in the folder; empty when neither is there.
std::string HelpPageIn(const std::string& folder)
{
    for (const char* name : {"hilfe.htm", "index.htm"}) {
        // The name is appended directly, so folder must end with '/', as ProgramFolder and
        // InstalledDataFolder give it.
        if (FileExists(folder + name)) {
            return folder + name;
        }
    }
    return {};
}

} // namespace

std::string DesktopAddress(std::string_view target)
{
    // The order decides: an absolute path is always a file. A relative name is tested for a scheme
    // before it is tested as a file, so "a:b" goes out unchanged even if it exists here.
    if (!target.empty() && target[0] == '/') {
        return FileUrl(target);
    }
    if (HasScheme(target)) {
        return std::string(target);
    }
    if (!target.empty() && FileExists(std::string(target))) {
        return FileUrl(WithTrailingSlash(CurrentFolder()) + std::string(target));
    }
    return "https://" + std::string(target);
}

void ShellOpen(Desktop& desktop, std::string_view target)
{
    desktop.Open(DesktopAddress(target));
}

void OpenHelp(Desktop& desktop, const std::string& path, bool announce)
{
    const std::string programFolder = ProgramFolder();
    OpenHelpIn(desktop, path, announce, programFolder, InstalledDataFolder(programFolder));
}

void OpenHelpIn(Desktop& desktop, const std::string& path, bool announce,
                const std::string& programFolder)
{
    OpenHelpIn(desktop, path, announce, programFolder, std::string());
}

void OpenHelpIn(Desktop& desktop, const std::string& path, bool announce,
                const std::string& programFolder, const std::string& dataFolder)
{
    std::string page;
    // A given path that does not exist falls back to the search rather than failing.
    if (!path.empty() && FileExists(path)) {
        page = path;
    } else {
        // The program folder first, as on a program run from its build or
        // unpacked folder; then the folder an installation puts the page in.
        page = HelpPageIn(programFolder);
        if (page.empty() && !dataFolder.empty()) {
            page = HelpPageIn(dataFolder);
        }
    }
    if (page.empty()) {
        desktop.ShowInformation(std::string(kHelpNotFound));
        return;
    }
    ShellOpen(desktop, page);
    if (announce) {
        desktop.ShowInformation(std::string(kHelpAnnounced));
    }
}

std::string InstalledDataFolder(const std::string& programFolder)
{
    // Lexically: "/usr/bin/" gives "/usr/share/listenkamm/". The program folder
    // comes from /proc/self/exe and so has no links or ".." left in it.
    std::string folder = programFolder;
    // Trailing slashes are dropped so that FolderOf yields the parent. "/" stays "/" and gives
    // "/share/...", and a bare "bin" gives "bin/../share/...".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    std::string prefix;
    if (folder == "/") {
        prefix = "/";
    } else if (folder.find('/') == std::string::npos) {
        prefix = WithTrailingSlash(folder) + "../";
    } else {
        prefix = WithTrailingSlash(FolderOf(folder));
    }
    return prefix + "share/listenkamm/";
}

void OpenMakerSite(Desktop& desktop)
{
    ShellOpen(desktop, addresses::kMakerSite);
}

void OpenPartnerSite(Desktop& desktop)
{
    ShellOpen(desktop, addresses::kPartnerSite);
}

} // namespace lk
