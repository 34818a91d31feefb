// The repeated keys a run in parts counts, one part after the other, kept in
// an unnamed file of the run's folder until the passes are done: only then,
// with every buffer of the passes given back, are they read into the
// report's list and put in order. 24 bytes each.
#pragma once

#include "filter/keep/key_groups.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lk {

class CountFile
{
public:
    // Writes into the file open as fd, which it closes.
    CountFile(int fd, size_t bufferBytes);
    ~CountFile();
    CountFile(const CountFile&) = delete;
    CountFile& operator=(const CountFile&) = delete;

    // False once a write failed; error() says why.
    bool Add(const KeyCount& count);
    // Every count written, in the order they came; false when a write or a
    // read failed (error()). Throws std::bad_alloc when they do not fit.
    bool ReadAll(std::vector<KeyCount>& counts);
    int error() const { return error_; }

private:
    bool Flush();

    int fd_;
    std::string buffer_;
    size_t bufferBytes_;
    uint64_t count_ = 0;
    int error_ = 0;
};

} // namespace lk
