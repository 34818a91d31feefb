#include "kobaltsammlung/sysinfo.hpp"
#include "scoped_version_query.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sys/utsname.h>

namespace lk {
namespace {

using test::ScopedVersionQuery;

VersionRecord Record(uint32_t major, uint32_t minor, uint32_t build, uint32_t platform = 2)
{
    return {kVersionRecordSize, major, minor, build, platform};
}

TEST(PackVersion, PacksMajorMinorBuildAndShowsThemInFull)
{
    struct Case
    {
        VersionRecord record;
        int32_t packed;
        const char* text;
    };
    const Case cases[] = {
        {Record(5, 1, 2600), 0x05010A28, "5.1.2600"},
        {Record(4, 10, 0x040A07CE, kPlatformWindows9x), 0x040A07CE, "4.10.1998"},
        {Record(6, 1, 32768), 0x06018000, "6.1.32768"},
        {Record(6, 1, 65535), 0x0601FFFF, "6.1.65535"},
        {Record(6, 1, 65536 + 7), 0x06010007, "6.1.7"},
        {Record(5, 128, 0), 0x05800000, "5.128.0"},
        {Record(5, 255, 9), 0x05FF0009, "5.255.9"},
        {Record(5, 256, 9), 0x05000009, "5.0.9"},
        {Record(127, 255, 65535), 0x7FFFFFFF, "127.255.65535"},
        {VersionRecord{}, 0, "0.0.0"}, // a query that failed
        {Record(10, 0, 0), 0x0A000000, "10.0.0"},
    };
    for (const Case& c : cases) {
        const PackedVersion packed = PackVersion(c.record);
        EXPECT_EQ(packed.status, VersionStatus::Ok) << c.text;
        EXPECT_EQ(packed.value, c.packed) << c.text;
        EXPECT_EQ(PackedVersionText(packed.value), c.text);
    }
}

TEST(PackVersion, MajorOf128OrMoreOverflows)
{
    for (const uint32_t major : {128u, 200u, 255u, 256u, 384u, 0xFFFFFFFFu}) {
        const PackedVersion packed = PackVersion(Record(major, 1, 2));
        EXPECT_EQ(packed.status, VersionStatus::Overflow) << major;
        EXPECT_EQ(packed.value, 0) << major;
    }
    // On the Windows 9x family nothing is packed, so nothing can overflow.
    EXPECT_EQ(PackVersion(Record(200, 1, 0x8001FFFF, kPlatformWindows9x)).status,
              VersionStatus::Ok);
    EXPECT_EQ(PackedVersionText(PackVersion(Record(0, 0, 0x8001FFFF, kPlatformWindows9x)).value),
              "128.1.65535");
}

TEST(ParseKernelRelease, MajorMinorAndPatchLevelAsBuild)
{
    struct Case
    {
        const char* release;
        uint32_t major, minor, build;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.167.4-microsoft-standard-WSL2", 5, 15, 167},
        {"6.8", 6, 8, 0},
        {"6.10-rc1", 6, 10, 0},
        {"4.19.325", 4, 19, 325},
        {"", 0, 0, 0},
        {"linux", 0, 0, 0},
        {"99999999999.1.2", 0xFFFFFFFFu, 1, 2},
    };
    for (const Case& c : cases) {
        const VersionRecord record = ParseKernelRelease(c.release);
        EXPECT_EQ(record.major, c.major) << c.release;
        EXPECT_EQ(record.minor, c.minor) << c.release;
        EXPECT_EQ(record.build, c.build) << c.release;
        EXPECT_EQ(record.platformId, kPlatformSeparateFields) << c.release;
        EXPECT_EQ(record.size, kVersionRecordSize) << c.release;
    }
}

TEST(GetWindowsVersion, QueriesAZeroedRecordOfSize148)
{
    static VersionRecord seen;
    ScopedVersionQuery scoped([](VersionRecord& record) {
        seen = record;
        record.major = 5;
        record.minor = 1;
        record.build = 2600;
        record.platformId = 2;
    });
    seen = Record(9, 9, 9, 9);
    const PackedVersion version = GetWindowsVersion();
    EXPECT_EQ(seen.size, 148u);
    EXPECT_EQ(seen.major, 0u);
    EXPECT_EQ(seen.minor, 0u);
    EXPECT_EQ(seen.build, 0u);
    EXPECT_EQ(seen.platformId, 0u);
    EXPECT_EQ(version.value, 0x05010A28);
    EXPECT_EQ(WindowsVersionText(), "5.1.2600");
}

TEST(GetWindowsVersion, FailedQueryGivesZeroAndOverflowGivesNoText)
{
    {
        ScopedVersionQuery scoped([](VersionRecord&) {});
        EXPECT_EQ(GetWindowsVersion().value, 0);
        EXPECT_EQ(WindowsVersionText(), "0.0.0");
    }
    {
        ScopedVersionQuery scoped([](VersionRecord& r) { r = ParseKernelRelease("128.0.1"); });
        EXPECT_EQ(GetWindowsVersion().status, VersionStatus::Overflow);
        EXPECT_EQ(WindowsVersionText(), std::nullopt);
    }
    {
        ScopedVersionQuery scoped([](VersionRecord& r) {
            r.platformId = kPlatformWindows9x;
            r.build = 0x040A07CE;
        });
        EXPECT_EQ(WindowsVersionText(), "4.10.1998");
    }
}

TEST(GetWindowsVersion, RunningKernelGivesItsReleaseNumbers)
{
    struct utsname names
    {
    };
    ASSERT_EQ(::uname(&names), 0);
    const VersionRecord expected = ParseKernelRelease(names.release);
    const std::optional<std::string> text = WindowsVersionText();
    ASSERT_TRUE(text.has_value()) << names.release;
    EXPECT_EQ(*text, std::to_string(expected.major) + "." + std::to_string(expected.minor & 255) +
                         "." + std::to_string(expected.build & 0xFFFF));
    EXPECT_EQ(std::string(names.release).rfind(std::to_string(expected.major) + ".", 0), 0u);
}

TEST(AppVersionText, StylesOfTheBuildVersion)
{
    EXPECT_EQ(AppVersionText(0), " (V1.1.4)");
    EXPECT_EQ(AppVersionText(1), "1.1.4");
    EXPECT_EQ(AppVersionText(2), "");
    EXPECT_EQ(AppVersionText(-1), "");
    EXPECT_EQ(AppVersionText(std::numeric_limits<int32_t>::min()), "");
    // Never padded with zeros.
    EXPECT_EQ(AppVersionText(0, 2, 10, 0), " (V2.10.0)");
    EXPECT_EQ(AppVersionText(1, 0, 7, 305), "0.7.305");
}

TEST(CenterOnScreen, HalvesTheDifferenceTowardZero)
{
    struct Case
    {
        WindowGeometry window;
        ScreenSize screen;
        int32_t left, top;
    };
    const Case cases[] = {
        {{100, 100, 4800, 3600}, {15360, 11520}, 5280, 3960},
        {{0, 0, 1, 1}, {10560, 2}, 5279, 0},                       // 10559 -> 5279
        {{0, 0, 15360 + 641, 11520 + 1}, {15360, 11520}, -320, 0}, // -641 -> -320, -1 -> 0
        {{7, 7, 15360, 11520}, {15360, 11520}, 0, 0},
        {{0, 0, 9390, 6360}, {12000, 9000}, 1305, 1320},
    };
    for (const Case& c : cases) {
        const WindowGeometry placed = CenterOnScreen(c.window, c.screen);
        EXPECT_EQ(placed.left, c.left);
        EXPECT_EQ(placed.top, c.top);
        EXPECT_EQ(placed.width, c.window.width);
        EXPECT_EQ(placed.height, c.window.height);
    }
}

} // namespace
} // namespace lk
