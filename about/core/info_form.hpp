// What the information window shows and does, without the window itself.
#pragma once

#include "kobaltsammlung/desktop.hpp"

#include <string>
#include <string_view>

namespace lk::about {

inline constexpr std::string_view kProductName = "Listenkamm";
inline constexpr std::string_view kDescription = "... filtert im Nu Doubletten aus Textlisten.";
inline constexpr std::string_view kMakerName = "Tannwerk";
inline constexpr int kFirstYear = 1995;

// The indices of the window's buttons; each index selects its command.
inline constexpr int kMailButton = 0;
inline constexpr int kMakerSiteButton = 1;
inline constexpr int kCloseButton = 3;
inline constexpr int kMakerAboutButton = 4;

inline constexpr std::string_view kCloseTooltip = "... bringt Sie zurück zum Programm";
inline constexpr std::string_view kBannerTooltip =
    "Klicken Sie hier, um noch mehr interessante Tannwerk-Programme kennenzulernen ...";

// "Info über Listenkamm".
std::string InfoTitle();

// The information text; paragraphs are parted by empty lines. year is the current
// year, the last of the maker line's span.
std::string InfoText(int year);

// The four-digit year of today's local date.
int CurrentYear();

std::string MakerAboutTooltip();
std::string MailTooltip();
std::string MakerSiteTooltip();

// The mail link to the maker's support, with the program's and the system's
// version in its subject, not percent-encoded.
std::string SupportMailLink();

enum class ButtonResult
{
    StayOpen,
    Close,
};

// Runs the command of the button with that index. Link commands leave the
// window open; an unknown index does nothing.
ButtonResult RunButton(Desktop& desktop, int index);

// A click on the banner: the maker's home page.
void RunBannerClick(Desktop& desktop);

} // namespace lk::about
