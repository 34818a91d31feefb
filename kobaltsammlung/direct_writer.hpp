// Internal to new_file.cpp: the writer thread that a large NewFile hands its
// bytes to.
#pragma once

#include "new_file.hpp"
#include "sys.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <thread>

namespace lk {

// Writes a large new file from a thread of its own: the bytes are copied into
// a few blocks of memory that are aligned as the disk needs them, and each
// full block is written while the next fills. The file's aligned stretches are
// written past the file cache (O_DIRECT); the unaligned ends of the whole, and
// everything on a file system that does not allow that, go through the cache.
class NewFile::DirectWriter
{
public:
    static constexpr size_t kAlign = 4096;
    static constexpr size_t kBlock = size_t{4} << 20;
    static constexpr int kBlocks = 3;

    // offset is where the file's end is now; block, a multiple of kAlign,
    // the size of each block.
    DirectWriter(int fd, uint64_t offset, size_t block = kBlock)
        : block_(block), fd_(fd), offset_(offset)
    {
        for (ByteBuffer& buffer : buffers_) {
            buffer = ByteBuffer::Allocate(block_ + kAlign);
            if (!buffer.valid()) {
                throw std::bad_alloc();
            }
        }
        // The data in a block sits where it will sit within a disk block.
        start_[0] = fill_ = static_cast<size_t>(offset % kAlign);
        thread_ = std::thread([this] { Work(); });
    }

    // Blocks not written by now are dropped: Finish waits for them.
    ~DirectWriter()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;

    // Copies the bytes into the blocks; returns the writer's first failure,
    // after which nothing more is taken.
    int Append(const char* bytes, size_t size)
    {
        while (size > 0 && error_ == 0) {
            const size_t n = std::min(size, block_ - fill_);
            std::memcpy(buffers_[current_].data() + fill_, bytes, n);
            fill_ += n;
            bytes += n;
            size -= n;
            if (fill_ == block_) {
                Submit();
            }
        }
        return error_;
    }

    // Writes what is left and waits for the disk; returns the first failure.
    int Finish()
    {
        if (error_ == 0 && fill_ > start_[current_]) {
            Submit();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queued_ == 0 || error_ != 0; });
        return error_;
    }

private:
    // Hands the current block to the thread and takes the next free one.
    void Submit()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        end_[current_] = fill_;
        ++queued_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return queued_ < kBlocks || error_ != 0; });
        if (error_ == 0) {
            current_ = (current_ + 1) % kBlocks;
            start_[current_] = fill_ = 0;
        }
    }

    void Work()
    {
        int next = 0;
        for (;;) {
            size_t start = 0;
            size_t end = 0;
            bool skip = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return queued_ > 0 || quit_; });
                if (queued_ == 0) {
                    return;
                }
                start = start_[next];
                end = end_[next];
                skip = error_ != 0 || quit_;
            }
            const int error = skip ? 0 : WriteBlock(buffers_[next].data(), start, end);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (error != 0 && error_ == 0) {
                    error_ = error;
                }
                --queued_;
            }
            changed_.notify_all();
            next = (next + 1) % kBlocks;
        }
    }

    // Writes [start, end) of a block: its whole disk blocks directly, the
    // pieces before and after them through the cache.
    int WriteBlock(const char* block, size_t start, size_t end)
    {
        const size_t alignedStart = std::min(end, (start + kAlign - 1) / kAlign * kAlign);
        const size_t alignedEnd = std::max(alignedStart, end / kAlign * kAlign);
        if (int e = WriteAll(block + start, alignedStart - start, false)) {
            return e;
        }
        if (int e = WriteAll(block + alignedStart, alignedEnd - alignedStart, true)) {
            return e;
        }
        return WriteAll(block + alignedEnd, end - alignedEnd, false);
    }

    int WriteAll(const char* bytes, size_t size, bool direct)
    {
        if (size == 0) {
            return 0;
        }
        SetDirect(direct && directAllowed_);
        const sys::Ops& os = sys::Current();
        while (size > 0) {
            iovec piece{const_cast<char*>(bytes), size};
            const ssize_t n = os.writev(fd_, &piece, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EINVAL && directOn_) {
                // The file system took the flag but not the write.
                directAllowed_ = false;
                SetDirect(false);
                continue;
            }
            if (n <= 0) {
                return n < 0 ? errno : EIO;
            }
            bytes += n;
            size -= static_cast<size_t>(n);
            offset_ += static_cast<uint64_t>(n);
            if (directOn_ && (size % kAlign != 0 || offset_ % kAlign != 0)) {
                SetDirect(false); // a short write left the rest unaligned
            }
        }
        return 0;
    }

    void SetDirect(bool on)
    {
        if (on == directOn_) {
            return;
        }
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) != 0) {
            directAllowed_ = directAllowed_ && !on;
            return;
        }
        directOn_ = on;
    }

    size_t block_;
    int fd_;
    uint64_t offset_;       // the writer thread's place in the file
    bool directOn_ = false; // only the writer thread touches these two
    bool directAllowed_ = true;
    ByteBuffer buffers_[kBlocks]; // the blocks, freed also when the constructor gives up
    size_t start_[kBlocks] = {};  // where a block's data starts and ends
    size_t end_[kBlocks] = {};
    int current_ = 0; // the block being filled, and how far
    size_t fill_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int queued_ = 0; // full blocks the thread has not written yet
    std::atomic<int> error_{0};
    bool quit_ = false;
    std::thread thread_;
};

} // namespace lk
