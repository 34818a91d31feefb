// Handing documents, web addresses and mail links to the desktop; the help
// page; the maker's and the partner magazine's web sites.
#pragma once

#include "kobaltsammlung/desktop.hpp"

#include <string>
#include <string_view>

namespace lk {

inline constexpr std::string_view kHelpNotFound =
    "Die Online-Hilfe konnte leider nicht gefunden werden ...";
inline constexpr std::string_view kHelpAnnounced =
    "HTML-Hilfetext wurde an den Standard-Browser geschickt ...";

// The URL the desktop gets for a target:
// - an absolute path, or a relative path naming an existing file: "file://"
//   and the absolute path, percent-encoded;
// - text that starts with a URL scheme ("mailto:", "https:", ...): unchanged;
// - anything else is taken as a host name, possibly followed by a path:
//   "https://" in front of it.
std::string DesktopAddress(std::string_view target);

// Hands the target to the desktop, which opens it with the user's default
// application; the program does not wait for it. Whether it worked is the
// desktop's to report. Nothing goes through a shell or a command line.
void ShellOpen(Desktop& desktop, std::string_view target);

// Opens the help page: path when it names an existing file, else "hilfe.htm"
// and then "index.htm" in the program folder, else the same two pages in the
// installed data folder. When none is there, says so and opens nothing. With
// announce set, tells the user after the page was handed on.
void OpenHelp(Desktop& desktop, const std::string& path, bool announce);

// OpenHelp with the program folder given (ending with '/'), searching no
// data folder.
void OpenHelpIn(Desktop& desktop, const std::string& path, bool announce,
                const std::string& programFolder);

// OpenHelp with both folders given (ending with '/'); an empty data folder is
// not searched.
void OpenHelpIn(Desktop& desktop, const std::string& path, bool announce,
                const std::string& programFolder, const std::string& dataFolder);

// The data folder of an installed program: the program lives in <prefix>/bin,
// its help page in <prefix>/share/listenkamm. Takes and gives folders ending
// with '/'.
std::string InstalledDataFolder(const std::string& programFolder);

// The maker's home page and the partner magazine's home page.
void OpenMakerSite(Desktop& desktop);
void OpenPartnerSite(Desktop& desktop);

} // namespace lk
