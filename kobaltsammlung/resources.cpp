/*
 * Reads small kernel text files to bound the memory a run may use and the disk room it may fill.
 * UsableMemory finds the memory cgroup from /proc/self/cgroup, walks its folders upward keeping
 * the smallest limit, and combines that with MemAvailable. FreeRoom asks statvfs. The parsers take
 * text, so they work without the files.
 */
#include "resources.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

namespace lk {
namespace {

std::string ReadSmallFile(const std::string& path)
{
    // A file that cannot be opened yields empty text, which the parsers turn into 0 or an empty
    // folder.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

uint64_t ParseNumber(std::string_view text)
{
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "2048 kB" gives 2048. "max", empty text and
    // overflow give 0.
    return error == std::errc() && end != text.data() ? value : 0;
}

} // namespace

std::string MemoryCgroupFolder(std::string_view procSelfCgroup)
{
    // Lines "id:controllers:path"; version 1 names "memory" among the
    // controllers, version 2 has the single line "0::path".
    std::string unified;
    while (!procSelfCgroup.empty()) {
        const size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
        const std::string_view line = procSelfCgroup.substr(0, end);
        procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        // Only a line with id 0 and no controllers counts as version 2. A version 1 "memory" line
        // wins even after it, since it returns at once.
        if (controllers.empty() && line.substr(0, first) == "0") {
            unified = std::string(path);
            continue;
        }
        for (std::string_view rest = controllers; !rest.empty();) {
            const size_t comma = std::min(rest.find(','), rest.size());
            if (rest.substr(0, comma) == "memory") {
                // "4:cpu,memory:/a/b" gives "memory/a/b".
                return "memory" + std::string(path);
            }
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
    }
    return unified;
}

uint64_t ParseMemoryLimit(std::string_view text)
{
    const uint64_t value = ParseNumber(text);
    // Version 1 shows "no limit" as the largest page-aligned signed number.
    return value >= (uint64_t{1} << 62) ? 0 : value;
}

uint64_t ParseMemAvailable(std::string_view procMeminfo)
{
    constexpr std::string_view kKey = "MemAvailable:";
    const size_t at = procMeminfo.find(kKey);
    if (at == std::string_view::npos) {
        return 0;
    }
    std::string_view rest = procMeminfo.substr(at + kKey.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    return ParseNumber(rest) * 1024; // in kB
}

uint64_t UsableMemory()
{
    // A cgroup's limit holds for the groups below it too: the smallest on
    // the way up to the root is the one that counts.
    uint64_t limit = 0;
    const std::string folder = MemoryCgroupFolder(ReadSmallFile("/proc/self/cgroup"));
    const bool version1 = folder.starts_with("memory");
    const char* name = version1 ? "/memory.limit_in_bytes" : "/memory.max";
    // Each step drops the last part. "memory/a/b" reads memory/a/b, then memory/a, then memory. A
    // version 2 "/a/b" reads /a/b and then /a, and the empty text ends the loop. A 0 ("max" or
    // unreadable) is skipped.
    for (std::string at = folder; !at.empty();) {
        const uint64_t value = ParseMemoryLimit(ReadSmallFile("/sys/fs/cgroup/" + at + name));
        if (value != 0) {
            limit = limit == 0 ? value : std::min(limit, value);
        }
        const size_t slash = at.find_last_of('/');
        at = slash == std::string::npos ? std::string() : at.substr(0, slash);
    }
    const uint64_t available = ParseMemAvailable(ReadSmallFile("/proc/meminfo"));
    // When only one value is known the other is 0, so max picks the known one; both 0 gives 0.
    if (limit == 0 || available == 0) {
        return std::max(limit, available);
    }
    return std::min(limit, available);
}

uint64_t FreeRoom(const std::string& folder)
{
    struct statvfs st
    {
    };
    if (::statvfs(folder.c_str(), &st) != 0) {
        // All bits set, the largest value, so any size compared against it fits.
        return ~uint64_t{0};
    }
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

} // namespace lk
