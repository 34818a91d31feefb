// The exit statuses of listenkamm-cli and the one each outcome of a run gives.
#pragma once

#include "filter/run.hpp"

namespace lk::cli {

// Exit statuses scripts rely on.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitFileMissing = 1;
inline constexpr int kExitSeparatorMissing = 2;
inline constexpr int kExitBackupFailed = 3;
inline constexpr int kExitWriteFailed = 4;
inline constexpr int kExitOtherFailure = 5;
inline constexpr int kExitNoRoom = 6; // a list too large for the memory, and too little disk room
inline constexpr int kExitUsage = 64;

// The status a run with that outcome ends with.
int ExitStatusOf(RunOutcome outcome);

} // namespace lk::cli
