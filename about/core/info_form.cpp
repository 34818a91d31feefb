/*
 * Builds the texts of the information window (title, information text, tooltips and the support
 * mail link) and turns its button indices and banner click into desktop commands, without any
 * window code. RunButton tells the caller through ButtonResult whether the window should close, so
 * the window only has to act on that result.
 */
#include "info_form.hpp"

#include "kobaltsammlung/addresses.hpp"
#include "kobaltsammlung/shell.hpp"
#include "kobaltsammlung/sysinfo.hpp"
#include "kobaltsammlung/text.hpp"

#include <ctime>

namespace lk::about {
namespace {

constexpr std::string_view kTwoBreaks = "\n\n";

std::string WebAddress(std::string_view hostAndPath)
{
    return "https://" + std::string(hostAndPath);
}

} // namespace

std::string InfoTitle()
{
    return "Info über " + std::string(kProductName);
}

std::string InfoText(int year)
{
    std::string text(kProductName);
    text += AppVersionText(0);
    text += " –";
    text += ChooseText(" ", kDescription.empty() ? 0 : -1, "");
    text += kDescription;
    text += kTwoBreaks;
    // The span runs from kFirstYear to year; when year equals kFirstYear both ends show the same
    // number.
    text += "© " + std::to_string(kFirstYear) + "–" + std::to_string(year) + " " +
            std::string(kMakerName) + " Software. Alle Rechte vorbehalten.";
    text += kTwoBreaks;
    text += kProductName;
    text += " darf privat und in Firmen kostenlos benutzt und in unveränderter Form "
            "weitergegeben werden; verkauft werden darf es nicht. Das Programm wurde mit "
            "Sorgfalt erstellt und geprüft, eine Gewähr für Schäden oder Datenverluste, die "
            "aus seiner Benutzung entstehen, wird jedoch nicht übernommen.";
    text += kTwoBreaks;
    text += "Verbesserungsvorschläge sind mir immer gern willkommen. Weitere interessante Tools "
            "und Infos finden Sie auf meiner Web-Site unter ";
    text += addresses::kMakerSite;
    return text;
}

int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) {
        return kFirstYear;
    }
    // tm_year counts years from 1900.
    return local.tm_year + 1900;
}

std::string MakerAboutTooltip()
{
    return "... startet Ihren Web-Browser mit dem Ziel " + WebAddress(addresses::kMakerAboutPage);
}

std::string MailTooltip()
{
    return "... startet Ihr E-Mail-Programm für eine Nachricht an mich unter ''" +
           std::string(addresses::kSupportMail) + "''";
}

std::string MakerSiteTooltip()
{
    return "... startet Ihren Web-Browser mit dem Ziel " + WebAddress(addresses::kMakerSite);
}

std::string SupportMailLink()
{
    // The subject names the system the program runs on: Linux and the
    // kernel's version, when it is known.
    std::string subject = std::string(kProductName) + AppVersionText(0) + " unter Linux";
    if (const auto system = SystemVersionText()) {
        subject += " " + *system;
    }
    // The subject is appended as it is, blanks included; nothing is percent-encoded here.
    return "mailto:" + std::string(addresses::kSupportMail) + "?subject=" + subject;
}

ButtonResult RunButton(Desktop& desktop, int index)
{
    // Cases follow the kXxxButton constants; index 2 has no command and falls to default like any
    // unknown index.
    switch (index) {
    case kMailButton:
        ShellOpen(desktop, SupportMailLink());
        break;
    case kMakerSiteButton:
        ShellOpen(desktop, addresses::kMakerSite);
        break;
    case kCloseButton:
        // Close opens nothing; every other path, unknown indices included, ends in StayOpen below.
        return ButtonResult::Close;
    case kMakerAboutButton:
        ShellOpen(desktop, addresses::kMakerAboutPage);
        break;
    default:
        break;
    }
    return ButtonResult::StayOpen;
}

void RunBannerClick(Desktop& desktop)
{
    OpenMakerSite(desktop);
}

} // namespace lk::about
