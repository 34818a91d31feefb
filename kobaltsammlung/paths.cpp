/*
 * Splits paths at their last '/' as plain text. ProgramFolder and FullFolderOf ask the kernel
 * through /proc/self/exe and realpath, and fall back to the folder text when that fails.
 * SystemErrorText gives common errno values fixed German phrases and any other its number with the
 * C library's text.
 */
#include "paths.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace lk {

std::string_view BaseName(std::string_view path)
{
    // Without a '/' the whole path is the last part: "a.txt" gives "a.txt", while "dir/" gives an
    // empty view.
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ProgramFolder()
{
    std::string exe(4096, '\0');
    // readlink adds no terminating zero, so n is the length; a failure (-1) or an empty result
    // gives "./".
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) {
        return WithTrailingSlash(".");
    }
    exe.resize(static_cast<size_t>(n));
    return WithTrailingSlash(FolderOf(exe));
}

std::string WithTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" so the root keeps its slash, and "x/y/z" gives "x/y".
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string SystemErrorText(int code)
{
    switch (code) {
    case ENOENT:
        return "Datei oder Ordner nicht vorhanden";
    case EACCES:
    case EPERM:
        return "Zugriff verweigert";
    case ENOSPC:
        return "kein Platz mehr auf dem Datenträger";
    case EDQUOT:
        return "Speicherkontingent des Benutzers erschöpft";
    case EROFS:
        return "Datenträger ist schreibgeschützt";
    case EISDIR:
        return "ist keine gewöhnliche Datei";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Ordner";
    case ENOMEM:
        return "nicht genug Arbeitsspeicher";
    case EIO:
        return "Ein-/Ausgabefehler";
    case EEXIST:
        return "Datei ist bereits vorhanden";
    case EBUSY:
    case ETXTBSY:
        return "Datei wird gerade benutzt";
    case ENAMETOOLONG:
        return "Dateiname zu lang";
    case ELOOP:
        return "zu viele symbolische Verknüpfungen";
    case EXDEV:
        return "liegt auf einem anderen Datenträger";
    case EFBIG:
        return "Datei zu groß";
    case EBADF:
        return "ungültiger Dateideskriptor";
    default:
        return std::string("Systemfehler ") + std::to_string(code) + " (" + std::strerror(code) +
               ")";
    }
}

std::string FullFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    // With a null buffer realpath allocates the result, which free must release. If the folder is
    // gone or cannot be reached, the relative text is returned.
    char* full = ::realpath(folder.c_str(), nullptr);
    if (full == nullptr) {
        return folder;
    }
    std::string result = full;
    std::free(full);
    return result;
}

} // namespace lk
