/*
 * Checks three version helpers. ReleaseVersionText turns a kernel release string into a three-part
 * version text. SystemVersionText follows whichever release query a ScopedVersionQuery installs,
 * and falls back to the real uname when none is in force. AppVersionText formats the build version
 * according to a style number.
 */
#include "kobaltsammlung/sysinfo.hpp"
#include "kobaltsammlung/version.hpp"
#include "scoped_version_query.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sys/utsname.h>

namespace lk {
namespace {

using test::ScopedVersionQuery;

TEST(ReleaseVersionText, TheNumbersAtTheStartOfAKernelRelease)
{
    struct Case
    {
        const char* release;
        std::optional<std::string> text;
    };
    // Only the leading dotted numbers are kept, at most three parts. A missing part becomes 0, so
    // "6.8" gives "6.8.0". Anything after the first non-digit is dropped. A part above the
    // unsigned 32-bit range is clamped to 4294967295. Text that does not start with a digit, the
    // empty string included, gives nullopt.
    const Case cases[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"5.15.167.4-microsoft-standard-WSL2", "5.15.167"},
        {"6.8", "6.8.0"},
        {"6.10-rc1", "6.10.0"},
        {"4.19.325", "4.19.325"},
        {"200.1.1", "200.1.1"},
        {"99999999999.1.2", "4294967295.1.2"},
        {"", std::nullopt},
        {"linux", std::nullopt},
        {"-6.1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReleaseVersionText(c.release), c.text) << c.release;
    }
}

TEST(SystemVersionText, AskTheQueryInForce)
{
    {
        ScopedVersionQuery scoped([] { return std::string("6.1.0-18-amd64"); });
        EXPECT_EQ(SystemVersionText(), "6.1.0");
    }
    {
        ScopedVersionQuery scoped([] { return std::string(); }); // uname failed
        EXPECT_EQ(SystemVersionText(), std::nullopt);
    }
    // The running kernel's own release.
    struct utsname names
    {
    };
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(QueryKernelRelease(), names.release);
    const std::optional<std::string> text = SystemVersionText();
    ASSERT_TRUE(text.has_value()) << names.release;
    // The real release must start with the major number and its dot taken from the derived text,
    // such as "6." for "6.1.0". The whole text is not compared, since a release like "6.8" gains a
    // ".0".
    EXPECT_EQ(std::string(names.release).rfind(text->substr(0, text->find('.') + 1), 0), 0u);
}

TEST(AppVersionText, StylesOfTheBuildVersion)
{
    const std::string version = std::to_string(kVersionMajor) + "." +
                                std::to_string(kVersionMinor) + "." + std::to_string(kVersionPatch);
    // Style 0 wraps the version as " (V…)" and style 1 gives it bare. Any other style gives an
    // empty string, including negative values and the minimum int.
    EXPECT_EQ(AppVersionText(0), " (V" + version + ")");
    EXPECT_EQ(AppVersionText(1), version);
    EXPECT_EQ(version, kVersionText);
    EXPECT_EQ(AppVersionText(2), "");
    EXPECT_EQ(AppVersionText(-1), "");
    EXPECT_EQ(AppVersionText(std::numeric_limits<int32_t>::min()), "");
    // Never padded with zeros.
    EXPECT_EQ(AppVersionText(0, 2, 10, 0), " (V2.10.0)");
    EXPECT_EQ(AppVersionText(1, 0, 7, 305), "0.7.305");
}

} // namespace
} // namespace lk
