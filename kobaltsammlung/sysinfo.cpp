#include "sysinfo.hpp"

#include "kobaltsammlung/version.hpp"

#include <limits>
#include <sys/utsname.h>

namespace lk {
namespace {

// Reads the decimal number at the start of text and moves past it and past
// one following '.'. Numbers beyond 32 bits stay at the largest value.
uint32_t TakeNumber(std::string_view& text)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > std::numeric_limits<uint32_t>::max()) {
            value = std::numeric_limits<uint32_t>::max();
        }
    }
    text.remove_prefix(digits);
    if (digits > 0 && !text.empty() && text[0] == '.') {
        text.remove_prefix(1);
    } else {
        text = {}; // the numbers end here
    }
    return static_cast<uint32_t>(value);
}

void NoQuery(VersionRecord&) {}

} // namespace

PackedVersion PackVersion(const VersionRecord& record)
{
    if (record.platformId == kPlatformWindows9x) {
        return {VersionStatus::Ok, static_cast<int32_t>(record.build)};
    }
    if (record.major >= 128) {
        return {VersionStatus::Overflow, 0};
    }
    const uint32_t packed =
        (record.major << 24) | ((record.minor & 0xFFu) << 16) | (record.build & 0xFFFFu);
    return {VersionStatus::Ok, static_cast<int32_t>(packed)};
}

std::string PackedVersionText(int32_t packed)
{
    const auto bits = static_cast<uint32_t>(packed);
    return std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFFu) + "." +
           std::to_string(bits & 0xFFFFu);
}

VersionRecord ParseKernelRelease(std::string_view release)
{
    VersionRecord record;
    record.size = kVersionRecordSize;
    record.platformId = kPlatformSeparateFields;
    record.major = TakeNumber(release);
    record.minor = TakeNumber(release);
    record.build = TakeNumber(release);
    return record;
}

void QueryKernelVersion(VersionRecord& record)
{
    struct utsname names
    {
    };
    if (::uname(&names) != 0) {
        return;
    }
    record = ParseKernelRelease(names.release);
}

VersionQuery& CurrentVersionQuery()
{
    static VersionQuery query = &QueryKernelVersion;
    return query;
}

PackedVersion GetWindowsVersion()
{
    VersionRecord record;
    record.size = kVersionRecordSize;
    VersionQuery query = CurrentVersionQuery();
    (query != nullptr ? query : &NoQuery)(record);
    return PackVersion(record);
}

std::optional<std::string> WindowsVersionText()
{
    const PackedVersion version = GetWindowsVersion();
    if (version.status != VersionStatus::Ok) {
        return std::nullopt;
    }
    return PackedVersionText(version.value);
}

std::string AppVersionText(int32_t style, int major, int minor, int revision)
{
    const std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
    switch (style) {
    case 0:
        return " (V" + text + ")";
    case 1:
        return text;
    default:
        return {};
    }
}

std::string AppVersionText(int32_t style)
{
    return AppVersionText(style, kVersionMajor, kVersionMinor, kVersionPatch);
}

WindowGeometry CenterOnScreen(WindowGeometry window, ScreenSize screen)
{
    // Differences are halved toward zero: 10559 gives 5279, -641 gives -320.
    const auto half = [](int64_t difference) {
        const int64_t result = difference / 2;
        return static_cast<int32_t>(result);
    };
    window.left = half(int64_t{screen.width} - window.width);
    window.top = half(int64_t{screen.height} - window.height);
    return window;
}

} // namespace lk
