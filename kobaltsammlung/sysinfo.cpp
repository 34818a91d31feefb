/*
 * Turns the kernel's release string into "major.minor.patch" and the build's version into text.
 * SystemVersionText takes the release through a function pointer that tests can replace, then
 * ReleaseVersionText reads up to three leading numbers with TakeNumber. A number that is missing
 * counts as 0.
 */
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
        // The value is clamped at every step, so multiplying by 10 never overflows 64 bits:
        // "99999999999" gives 4294967295.
        if (value > std::numeric_limits<uint32_t>::max()) {
            value = std::numeric_limits<uint32_t>::max();
        }
    }
    text.remove_prefix(digits);
    if (digits > 0 && !text.empty() && text[0] == '.') {
        text.remove_prefix(1);
    } else {
        // Clearing the text makes every later call read no digits and return 0. So "6.8" gives 6,
        // 8 and 0, and in "6.1.0-18" the '-' stops the reading after the 0.
        text = {}; // the numbers end here
    }
    return static_cast<uint32_t>(value);
}

} // namespace

std::string QueryKernelRelease()
{
    struct utsname names
    {
    };
    // An empty result makes ReleaseVersionText give nothing.
    if (::uname(&names) != 0) {
        return {};
    }
    return names.release;
}

KernelReleaseQuery& CurrentKernelReleaseQuery()
{
    static KernelReleaseQuery query = &QueryKernelRelease;
    return query;
}

std::optional<std::string> ReleaseVersionText(std::string_view release)
{
    // A release such as "" or "abc" must not become "0.0.0", so it gives nothing.
    if (release.empty() || release[0] < '0' || release[0] > '9') {
        return std::nullopt;
    }
    const uint32_t major = TakeNumber(release);
    const uint32_t minor = TakeNumber(release);
    const uint32_t patch = TakeNumber(release);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<std::string> SystemVersionText()
{
    const KernelReleaseQuery query = CurrentKernelReleaseQuery();
    // When no query is set, the release counts as empty, so the result is nothing.
    return ReleaseVersionText(query != nullptr ? query() : std::string());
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

} // namespace lk
