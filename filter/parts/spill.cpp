/*
 * Sorts key records by hash into unnamed part files, each filled through its own buffer so that
 * its file is only written front to back. A failure to make or write any file sticks in error_ and
 * fails every later Add and Flush; Flush must come before the parts' files and sizes are read.
 */
#include "filter/parts/spill.hpp"

#include "filter/parts/list_stream.hpp"
#include "kobaltsammlung/sys.hpp"
#include "kobaltsammlung/temp_folder.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lk {

SpillWriter::SpillWriter(const TempFolder& folder, int parts, size_t bufferBytes, int depth)
    : files_(static_cast<size_t>(parts)), bufferBytes_(bufferBytes), depth_(depth)
{
    for (File& file : files_) {
        file.fd = folder.NewFile();
        if (file.fd < 0) {
            // The files not yet made keep fd -1, and from here on Add refuses every record.
            error_ = errno;
            return;
        }
        file.buffer.reserve(bufferBytes_);
    }
}

SpillWriter::~SpillWriter()
{
    for (int part = 0; part < parts(); ++part) {
        ClosePart(part);
    }
}

bool SpillWriter::Add(const SpillRecord& record)
{
    if (error_ != 0) {
        return false;
    }
    File& file = files_[static_cast<size_t>(PartOf(record.hash, depth_, parts()))];
    const auto length = record.byPlace() ? kPlaceBytes : static_cast<uint32_t>(record.key.size());
    // Flushing before the append keeps a buffer within bufferBytes_, unless a single record is
    // larger than that.
    if (file.buffer.size() + kRecordHeader + length > bufferBytes_ && !FlushFile(file)) {
        return false;
    }
    char header[kRecordHeader + kPlaceBytes];
    // Integers go in the machine's own byte order: hash, line and start, then the 4-byte length at
    // 24, filling the 28-byte header.
    std::memcpy(header, &record.hash, 8);
    std::memcpy(header + 8, &record.line, 8);
    std::memcpy(header + 16, &record.start, 8);
    if (record.byPlace()) {
        // The top bit tells a place record from a key record. For example, a 10-byte key takes 38
        // bytes, while a place record always takes 45.
        const uint32_t marked = kByPlace | kPlaceBytes;
        std::memcpy(header + 24, &marked, 4);
        std::memcpy(header + 28, &record.placeLength, 8);
        std::memcpy(header + 36, &record.comparedLength, 8);
        header[44] = static_cast<char>(record.fold);
        file.buffer.append(header, kRecordHeader + kPlaceBytes);
    } else {
        std::memcpy(header + 24, &length, 4);
        file.buffer.append(header, kRecordHeader);
        file.buffer.append(record.key);
    }
    ++file.records;
    return true;
}

bool SpillWriter::Flush()
{
    for (File& file : files_) {
        if (error_ != 0 || !FlushFile(file)) {
            return false;
        }
    }
    return true;
}

bool SpillWriter::FlushFile(File& file)
{
    if (!WriteAll(file.fd, file.buffer.data(), file.buffer.size(), error_)) {
        return false;
    }
    file.written += file.buffer.size();
    file.buffer.clear();
    return true;
}

void SpillWriter::ClosePart(int part)
{
    File& file = files_[static_cast<size_t>(part)];
    if (file.fd >= 0) {
        sys::Current().close(file.fd);
        file.fd = -1;
    }
    // Swapping with an empty string frees the buffer's memory, which clear would keep.
    std::string().swap(file.buffer);
}

} // namespace lk
