// The operating system's and the program's version as texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lk {

// The running kernel's release as uname() gives it ("6.1.0-18-amd64");
// empty when it cannot be had.
std::string QueryKernelRelease();

// Where the system's version comes from. Tests replace it and put the old one
// back.
using KernelReleaseQuery = std::string (*)();
KernelReleaseQuery& CurrentKernelReleaseQuery();

// "major.minor.patch" of a kernel release, the numbers at its start: "6.1.0"
// for "6.1.0-18-amd64", "6.8.0" for "6.8". Nothing when it does not begin
// with a number.
std::optional<std::string> ReleaseVersionText(std::string_view release);

// The running system's version as text, e.g. "6.1.0"; nothing when unknown.
std::optional<std::string> SystemVersionText();

// The program's own version, from the build: style 0 gives " (V1.2.3)",
// style 1 "1.2.3", every other style the empty text.
std::string AppVersionText(int32_t style);
std::string AppVersionText(int32_t style, int major, int minor, int revision);

} // namespace lk
