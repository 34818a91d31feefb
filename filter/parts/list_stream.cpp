#include "filter/parts/list_stream.hpp"

#include "filter/keys/casefold.hpp"
#include "filter/lines/line_ends.hpp"
#include "kobaltsammlung/sys.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lk {
namespace {

// What lies this far behind the reading is dropped from the file cache: in a
// tight memory limit the cache counts against the run.
constexpr uint64_t kDropBehind = uint64_t{64} << 20;

} // namespace

SequentialReader::SequentialReader(int fd, uint64_t from, uint64_t to)
    : fd_(fd), from_(from), at_(from), to_(to), droppedTo_(from)
{
    ::posix_fadvise(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                    POSIX_FADV_SEQUENTIAL);
}

size_t SequentialReader::Read(char* buffer, size_t size)
{
    size_t got = 0;
    while (got < size && at_ < to_ && error_ == 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - got, to_ - at_));
        const ssize_t n = sys::Current().pread(fd_, buffer + got, want, static_cast<off_t>(at_));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error_ = n < 0 ? errno : EPIPE;
            return 0;
        }
        got += static_cast<size_t>(n);
        at_ += static_cast<uint64_t>(n);
    }
    if (at_ - droppedTo_ >= 2 * kDropBehind) {
        const uint64_t to = at_ - kDropBehind;
        ::posix_fadvise(fd_, static_cast<off_t>(droppedTo_), static_cast<off_t>(to - droppedTo_),
                        POSIX_FADV_DONTNEED);
        droppedTo_ = to;
    }
    return error_ == 0 ? got : 0;
}

bool WriteAll(int fd, const char* bytes, size_t size, int& error)
{
    while (size > 0) {
        const ssize_t n = sys::Current().write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

LineStream::LineStream(int fd, uint64_t from, uint64_t size, LineEnd lineEnd, size_t piece,
                       size_t longFrom)
    : reader_(fd, from, from + size), size_(size), lineEnd_(lineEnd),
      endLength_(lineEnd == LineEnd::CrLf ? 2 : 1), longFrom_(longFrom)
{
    buffer_.resize(static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(piece, 64), size + 64)));
    lastHandedOut_ = size == 0; // an empty list has no line at all
}

// Moves the line begun at the end of the buffer to its front and reads more
// behind it; a line longer than the buffer makes it grow.
bool LineStream::Fill()
{
    if (beforeRefill_) {
        beforeRefill_();
    }
    const size_t kept = length_ - at_;
    std::memmove(buffer_.data(), buffer_.data() + at_, kept);
    bufferStart_ += at_;
    at_ = 0;
    length_ = kept;
    if (length_ == buffer_.size()) {
        buffer_.resize(buffer_.size() * 2);
    }
    const size_t n = reader_.Read(buffer_.data() + length_, buffer_.size() - length_);
    if (reader_.error() != 0) {
        return false;
    }
    length_ += n;
    atEnd_ = bufferStart_ + length_ == size_;
    return true;
}

bool LineStream::Next(StreamLine& line)
{
    for (;;) {
        const size_t end = FindLineEnd(buffer_.data(), at_, length_, lineEnd_);
        // A CR at the end of the buffer may be the start of a CR LF.
        if (end < length_) {
            line = {index_++, bufferStart_ + at_, std::string_view(buffer_.data() + at_, end - at_),
                    end - at_};
            at_ = end + endLength_;
            return true;
        }
        if (atEnd_) {
            if (lastHandedOut_) {
                return false;
            }
            lastHandedOut_ = true;
            line = {index_++, bufferStart_ + at_,
                    std::string_view(buffer_.data() + at_, length_ - at_), length_ - at_};
            at_ = length_;
            return true;
        }
        if (length_ - at_ >= longFrom_) {
            return PassLongLine(line);
        }
        if (!Fill()) {
            return false;
        }
    }
}

// Keeps the long line's start, and reads on to its end.
bool LineStream::PassLongLine(StreamLine& line)
{
    head_.assign(buffer_.data() + at_, longFrom_);
    const uint64_t start = bufferStart_ + at_;
    for (;;) {
        const size_t end = FindLineEnd(buffer_.data(), at_, length_, lineEnd_);
        if (end < length_) {
            line = {index_++, start, head_, bufferStart_ + end - start};
            at_ = end + endLength_;
            return true;
        }
        if (atEnd_) {
            lastHandedOut_ = true;
            line = {index_++, start, head_, bufferStart_ + length_ - start};
            at_ = length_;
            return true;
        }
        // What holds no line end is dropped; a CR at the end may begin a CR LF.
        at_ = length_ > at_ && buffer_[length_ - 1] == '\r' ? length_ - 1 : length_;
        if (!Fill()) {
            return false;
        }
    }
}

namespace {

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

// The pieces are checked cut where a sequence starts; what follows the last
// such place waits for the next piece.
void Utf8Pieces::Feed(std::string_view piece)
{
    if (!valid_ || piece.empty()) {
        return;
    }
    if (!carry_.empty()) {
        // The sequence the last piece ended in takes the continuation bytes
        // this one starts with.
        size_t k = 0;
        while (k < piece.size() && IsContinuation(piece[k])) {
            ++k;
        }
        carry_.append(piece.substr(0, k));
        if (k == piece.size()) {
            return;
        }
        piece.remove_prefix(k);
        valid_ = IsValidUtf8(carry_);
        carry_.clear();
        if (!valid_) {
            return;
        }
    }
    size_t cut = piece.size();
    for (size_t back = 1; back <= 4 && back <= piece.size(); ++back) {
        if (!IsContinuation(piece[piece.size() - back])) {
            cut = piece.size() - back;
            break;
        }
    }
    valid_ = IsValidUtf8(piece.substr(0, cut));
    carry_.assign(piece.substr(cut));
}

bool Utf8Pieces::Valid() const
{
    return valid_ && (carry_.empty() || IsValidUtf8(carry_));
}

} // namespace lk
