#include "app/core/given_file.hpp"

#include "filter/messages.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <fcntl.h>

namespace lk {

std::optional<std::string> GivenFileProblem(const std::string& path)
{
    // The same words as a run would find for the same file, only at once.
    if (!FileExists(path)) {
        return MessageText(messages::kFileNotFoundBecause, WhyNoFile(path));
    }
    const int fd = sys::Current().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        return MessageText(messages::kReadFailed, path, SystemErrorText(error));
    }
    sys::Current().close(fd);
    return std::nullopt;
}

} // namespace lk
