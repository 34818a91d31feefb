/*
 * Stores duplicate records of 16 bytes each, a line and its keptAt, and reads several such files
 * back as one sequence ordered by line. DupWriter collects records in a buffer and writes it out
 * only when it is full, and once more in Finish. Finish hands the descriptor and the record count
 * to a DupFile. DupMerge gives each file a reader and a buffer, and keeps each file's next record
 * as its head. A min-heap of source indices, ordered by head line, yields the lowest line first,
 * and Refill advances the source that was taken.
 */
#include "filter/parts/part_dups.hpp"

#include "filter/parts/list_stream.hpp"
#include "kobaltsammlung/sys.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lk {

namespace {

// The line's 8 bytes, then keptAt's 8, both in host byte order.
constexpr size_t kDupBytes = 16;

} // namespace

// Rounds the buffer down to whole records, at least one: 100 gives 96, and 5 gives 16.
DupWriter::DupWriter(int fd, size_t bufferBytes)
    : fd_(fd), bufferBytes_(std::max(bufferBytes, kDupBytes) / kDupBytes * kDupBytes)
{
    // A bad descriptor fails the writer at once, so every Add and Finish returns false.
    if (fd_ < 0) {
        error_ = errno != 0 ? errno : EIO;
    }
    buffer_.reserve(bufferBytes_);
}

DupWriter::~DupWriter()
{
    if (fd_ >= 0) {
        sys::Current().close(fd_);
    }
}

bool DupWriter::Add(uint64_t line, uint64_t keptAt)
{
    if (error_ != 0) {
        return false;
    }
    // The buffer holds whole records only, so a record always fits after a flush.
    if (buffer_.size() == bufferBytes_) {
        if (!WriteAll(fd_, buffer_.data(), buffer_.size(), error_)) {
            return false;
        }
        buffer_.clear();
    }
    char record[kDupBytes];
    std::memcpy(record, &line, 8);
    std::memcpy(record + 8, &keptAt, 8);
    buffer_.append(record, kDupBytes);
    ++count_;
    return true;
}

bool DupWriter::Finish(DupFile& file)
{
    if (error_ != 0 || !WriteAll(fd_, buffer_.data(), buffer_.size(), error_)) {
        return false;
    }
    file = {fd_, count_};
    // The destructor then leaves the descriptor to the holder of file.
    fd_ = -1;
    return true;
}

struct DupMerge::Source
{
    DupFile file;
    SequentialReader reader;
    std::string buffer;
    size_t length = 0;
    size_t at = 0;
    Dup head{};
};

DupMerge::DupMerge(const std::vector<DupFile>& files, size_t bufferBytes)
{
    // No source's buffer is longer than its file: three records with 4096 bytes give 48.
    const size_t size = std::max(bufferBytes, kDupBytes) / kDupBytes * kDupBytes;
    sources_.reserve(files.size());
    for (const DupFile& file : files) {
        sources_.push_back(
            {file, SequentialReader(file.fd, 0, file.count * kDupBytes),
             std::string(static_cast<size_t>(std::min<uint64_t>(size, file.count * kDupBytes)),
                         '\0')});
    }
    // Comparing with > turns the standard max-heap into one with the lowest head line in front.
    const auto later = [this](size_t a, size_t b) {
        return sources_[a].head.line > sources_[b].head.line;
    };
    for (size_t i = 0; i < sources_.size(); ++i) {
        // Empty files never enter the heap.
        if (Refill(sources_[i])) {
            heap_.push_back(i);
            std::push_heap(heap_.begin(), heap_.end(), later);
        }
    }
}

DupMerge::~DupMerge()
{
    for (const Source& source : sources_) {
        if (source.file.fd >= 0) {
            sys::Current().close(source.file.fd);
        }
    }
}

// The source's next duplicate into its head; false when it has none left.
bool DupMerge::Refill(Source& source)
{
    if (source.at == source.length) {
        if (source.reader.done() == source.file.count * kDupBytes) {
            return false;
        }
        source.length = source.reader.Read(source.buffer.data(), source.buffer.size());
        source.at = 0;
        // A read that would split a record counts as failed, with EIO when the reader reports no
        // error.
        if (source.length == 0 || source.length % kDupBytes != 0) {
            error_ = source.reader.error() != 0 ? source.reader.error() : EIO;
            return false;
        }
    }
    std::memcpy(&source.head.line, source.buffer.data() + source.at, 8);
    std::memcpy(&source.head.keptAt, source.buffer.data() + source.at + 8, 8);
    source.at += kDupBytes;
    return true;
}

bool DupMerge::Next(Dup& dup)
{
    if (heap_.empty() || error_ != 0) {
        return false;
    }
    const auto later = [this](size_t a, size_t b) {
        return sources_[a].head.line > sources_[b].head.line;
    };
    // The lowest source moves to the back, and it is pushed back only if it still has a record.
    std::pop_heap(heap_.begin(), heap_.end(), later);
    Source& source = sources_[heap_.back()];
    dup = source.head;
    if (Refill(source)) {
        std::push_heap(heap_.begin(), heap_.end(), later);
    } else {
        heap_.pop_back();
    }
    // dup is already filled when a failed refill makes this false.
    return error_ == 0;
}

} // namespace lk
