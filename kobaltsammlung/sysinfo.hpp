// The operating system's and the program's version as numbers and texts, and
// the centring of a window on the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lk {

// The system's version as the Windows version query reports it: the record's
// own size, major and minor version, build number and platform identifier.
struct VersionRecord
{
    uint32_t size = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;
};

// The size the query expects in the record's size field.
inline constexpr uint32_t kVersionRecordSize = 148;

// Platform identifiers. On the Windows 95, 98 and Me family the build field
// already holds major, minor and build packed; every other platform gives the
// three numbers apart.
inline constexpr uint32_t kPlatformWindows9x = 1;
inline constexpr uint32_t kPlatformSeparateFields = 2;

enum class VersionStatus
{
    Ok,
    Overflow, // a major version of 128 or more has no room in the packed value
};

// Packed version: bits 24-31 major (0-127), 16-23 minor, 0-15 build.
struct PackedVersion
{
    VersionStatus status = VersionStatus::Ok;
    int32_t value = 0; // 0 on overflow
};

PackedVersion PackVersion(const VersionRecord& record);

// "major.minor.build" of a packed value, without leading zeros.
std::string PackedVersionText(int32_t packed);

// The kernel's release ("6.1.0-18-amd64") as a version record: major, minor
// and the patch level as the build. Missing numbers are 0.
VersionRecord ParseKernelRelease(std::string_view release);

// Fills a record that arrives zeroed with its size field set. A query that
// fails leaves the fields zero.
using VersionQuery = void (*)(VersionRecord& record);

// The running kernel's version, from uname().
void QueryKernelVersion(VersionRecord& record);

// The query in force. Tests replace it and put the old one back.
VersionQuery& CurrentVersionQuery();

// The system's version, packed.
PackedVersion GetWindowsVersion();

// The system's version as text, e.g. "6.1.0"; nothing when it does not pack.
std::optional<std::string> WindowsVersionText();

// The program's own version, from the build: style 0 gives " (V1.1.4)",
// style 1 "1.1.4", every other style the empty text.
std::string AppVersionText(int32_t style);
std::string AppVersionText(int32_t style, int major, int minor, int revision);

// Twips: 1/1440 inch. The program places its windows in twips, 15 to the
// device-independent pixel.
inline constexpr int32_t kTwipsPerPixel = 15;

struct WindowGeometry
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct ScreenSize
{
    int32_t width = 0;
    int32_t height = 0;
};

// The window moved to the middle of the screen; all in twips. A window larger
// than the screen starts left of or above its edge by half the excess.
WindowGeometry CenterOnScreen(WindowGeometry window, ScreenSize screen);

} // namespace lk
