// Path helpers and the texts of system errors.
#pragma once

#include <string>
#include <string_view>

namespace lk {

// Outcome of a file operation: 0 on success, else the errno value of the
// failing step.
struct FileError
{
    int code = 0;
    explicit operator bool() const { return code != 0; }
};

// The last part of a path, after the last '/'.
std::string_view BaseName(std::string_view path);

// The folder of the running executable, ending with '/'.
std::string ProgramFolder();

// The path, ending with '/'; an empty path gives "/".
std::string WithTrailingSlash(std::string path);

// The folder part of a path, without the last '/'; "." for a bare name.
std::string FolderOf(const std::string& path);

// The full path of the folder a file is in, for a message; the folder part
// as it is when that cannot be had.
std::string FullFolderOf(const std::string& path);

// A short German description of an errno value, for messages.
std::string SystemErrorText(int code);

} // namespace lk
