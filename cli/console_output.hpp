// Writing listenkamm-cli's texts to its streams at once. A stream forgets why
// a write failed; for the report's stream the first reason is kept, for the
// message that says the report never reached its reader.
#pragma once

#include <cstdio>
#include <string>

namespace lk::cli {

// From now on stream is the report's stream, with no failed write yet.
void WatchReportStream(std::FILE* stream);

// The errno of the first failed write of the report's stream; 0 when none failed.
int FirstReportWriteError();

// Writes text to stream and flushes it.
void Write(std::FILE* stream, const std::string& text);

} // namespace lk::cli
