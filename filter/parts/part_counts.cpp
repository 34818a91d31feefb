/*
 * CountFile keeps KeyCount records of 24 bytes each (count, firstStart, line) in a buffer and
 * writes it to fd whenever it is full. ReadAll writes out what is left, frees the buffer, and
 * reads every record back from offset 0 into the vector.
 */
#include "filter/parts/part_counts.hpp"

#include "filter/parts/list_stream.hpp"
#include "kobaltsammlung/sys.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lk {
namespace {

constexpr size_t kCountBytes = 24;

} // namespace

// The buffer is rounded down to whole records and is at least one record: 100 bytes gives 96, and
// 10 gives 24.
CountFile::CountFile(int fd, size_t bufferBytes)
    : fd_(fd), bufferBytes_(std::max(bufferBytes, kCountBytes) / kCountBytes * kCountBytes)
{
    // A bad fd makes every Add and ReadAll fail.
    if (fd_ < 0) {
        error_ = errno != 0 ? errno : EIO;
    }
}

CountFile::~CountFile()
{
    if (fd_ >= 0) {
        sys::Current().close(fd_);
    }
}

bool CountFile::Add(const KeyCount& count)
{
    if (error_ != 0) {
        return false;
    }
    if (buffer_.capacity() < bufferBytes_) {
        buffer_.reserve(bufferBytes_); // only a run that counts pays for it
    }
    // The buffer's size is always a multiple of 24, so it reaches bufferBytes_ exactly.
    if (buffer_.size() == bufferBytes_ && !Flush()) {
        return false;
    }
    char record[kCountBytes];
    std::memcpy(record, &count.count, 8);
    std::memcpy(record + 8, &count.firstStart, 8);
    std::memcpy(record + 16, &count.line, 8);
    buffer_.append(record, kCountBytes);
    ++count_;
    return true;
}

bool CountFile::Flush()
{
    if (!WriteAll(fd_, buffer_.data(), buffer_.size(), error_)) {
        return false;
    }
    buffer_.clear();
    return true;
}

bool CountFile::ReadAll(std::vector<KeyCount>& counts)
{
    if (error_ != 0 || !Flush()) {
        return false;
    }
    std::string().swap(buffer_);
    counts.assign(static_cast<size_t>(count_), KeyCount{0, 0});
    // KeyCount is three numbers: the file holds them as the list's memory
    // does, so they are read straight into it.
    static_assert(sizeof(KeyCount) == kCountBytes);
    SequentialReader reader(fd_, 0, count_ * kCountBytes);
    auto* at = reinterpret_cast<char*>(counts.data());
    for (uint64_t left = count_ * kCountBytes; left > 0;) {
        // A zero-byte read before count_ records have arrived is a failure, reported as EIO when
        // the reader has no error.
        const size_t n = reader.Read(at, static_cast<size_t>(std::min<uint64_t>(left, 1 << 20)));
        if (n == 0) {
            error_ = reader.error() != 0 ? reader.error() : EIO;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

} // namespace lk
