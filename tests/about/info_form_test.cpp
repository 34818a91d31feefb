/*
 * Checks the text and button logic of the information window without any widgets: the
 * four-paragraph information text built from a given year, the title and tooltips, and which
 * address each button index hands to a recording desktop. A scoped kernel release query fixes the
 * system version that the support mail subject carries, and the previous query is put back when
 * each test ends.
 */
#include "about/core/info_form.hpp"
#include "recording_desktop.hpp"
#include "scoped_version_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace lk::about {
namespace {

using test::RecordingDesktop;

using test::ScopedVersionQuery;

std::string Kernel610()
{
    // A release with a distribution suffix; the mail subject is expected to keep only the leading
    // version numbers, giving "6.1.0".
    return "6.1.0-18-amd64";
}

TEST(InfoText, TenPiecesInOrder)
{
    const std::string text = InfoText(2031);
    const std::string head =
        "Listenkamm" + AppVersionText(0) + " – ... filtert im Nu Doubletten aus Textlisten.\n\n";
    ASSERT_EQ(text.substr(0, head.size()), head);

    // Four paragraphs, each pair split by an empty line, and no other line break.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const size_t second = head.size();
    // Each paragraph start is found as the position just past the next blank line, so third and
    // fourth index the first characters of those paragraphs.
    const size_t third = text.find("\n\n", second) + 2;
    const size_t fourth = text.find("\n\n", third) + 2;

    // The second paragraph, cut before the blank line that ends it.
    const std::string makerLine = text.substr(second, third - 2 - second);
    EXPECT_NE(makerLine.find("1995–2031"), std::string::npos) << makerLine;
    EXPECT_NE(makerLine.find("Tannwerk"), std::string::npos) << makerLine;

    EXPECT_EQ(text.substr(third, 11), "Listenkamm ");

    const std::string closing = "Verbesserungsvorschläge sind mir immer gern willkommen. Weitere "
                                "interessante Tools und Infos finden Sie auf meiner Web-Site unter "
                                "www.tannwerk.example";
    EXPECT_EQ(text.substr(fourth), closing);
}

TEST(InfoText, YearIsTheOneGiven)
{
    EXPECT_NE(InfoText(2026).find("1995–2026"), std::string::npos);
    // The year passed in is the only one used: a different year does not appear anywhere in the
    // text.
    EXPECT_EQ(InfoText(2026).find("2031"), std::string::npos);
    // Only a lower bound, so the test keeps passing in later years.
    EXPECT_GE(CurrentYear(), 2024);
}

TEST(InfoForm, TitleAndTooltips)
{
    EXPECT_EQ(InfoTitle(), "Info über Listenkamm");
    EXPECT_EQ(MakerAboutTooltip(), "... startet Ihren Web-Browser mit dem Ziel "
                                   "https://www.tannwerk.example/ueber_tannwerk.htm");
    EXPECT_EQ(MailTooltip(), "... startet Ihr E-Mail-Programm für eine Nachricht an mich unter "
                             "''support@tannwerk.example''");
    EXPECT_EQ(MakerSiteTooltip(),
              "... startet Ihren Web-Browser mit dem Ziel https://www.tannwerk.example");
}

TEST(InfoForm, EachButtonOpensItsTarget)
{
    ScopedVersionQuery scoped(&Kernel610);
    struct Case
    {
        int index;
        ButtonResult result;
        const char* url; // nullptr: nothing opened
    };
    const std::string mail = "mailto:support@tannwerk.example?subject=Listenkamm" +
                             AppVersionText(0) + " unter Linux 6.1.0";
    // Index 2 names no button, and 5 and -1 lie outside the range; all three leave the window open
    // and open nothing.
    const Case cases[] = {
        {kMailButton, ButtonResult::StayOpen, mail.c_str()},
        {kMakerSiteButton, ButtonResult::StayOpen, "https://www.tannwerk.example"},
        {kCloseButton, ButtonResult::Close, nullptr},
        {kMakerAboutButton, ButtonResult::StayOpen,
         "https://www.tannwerk.example/ueber_tannwerk.htm"},
        {2, ButtonResult::StayOpen, nullptr},
        {5, ButtonResult::StayOpen, nullptr},
        {-1, ButtonResult::StayOpen, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh recorder per case, so each expectation sees only that one press.
        RecordingDesktop desktop;
        EXPECT_EQ(RunButton(desktop, c.index), c.result) << c.index;
        if (c.url == nullptr) {
            EXPECT_TRUE(desktop.opened.empty()) << c.index;
        } else {
            ASSERT_EQ(desktop.opened.size(), 1u) << c.index;
            EXPECT_EQ(desktop.opened[0].url, c.url);
        }
        EXPECT_TRUE(desktop.messages.empty());
    }

    RecordingDesktop desktop;
    // A click on the banner opens the same home page as the site button.
    RunBannerClick(desktop);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0].url, "https://www.tannwerk.example");
}

TEST(InfoForm, MailSubjectWithoutAnUnknownSystemVersion)
{
    // An empty release and one that is not a version number both count as unknown, so the subject
    // ends after the system name with no version.
    for (const KernelReleaseQuery query :
         {+[] { return std::string(); }, +[] { return std::string("linux-rolling"); }}) {
        ScopedVersionQuery scoped(query);
        EXPECT_EQ(SupportMailLink(), "mailto:support@tannwerk.example?subject=Listenkamm" +
                                         AppVersionText(0) + " unter Linux");
    }
}

} // namespace
} // namespace lk::about
