// A read-only copy of some bytes that ends exactly where a page that cannot be
// read begins, as a list mapped from a file of a whole number of pages does.
// Reading a single byte past the copy then faults at once, in every build and
// not only under the sanitizers, which do not watch mapped memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace lk::test {

class GuardedCopy
{
public:
    explicit GuardedCopy(std::string_view bytes)
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t readable = (bytes.size() + page - 1) / page * page;
        length_ = readable + page;
        void* base =
            ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            throw std::runtime_error("mmap failed");
        }
        base_ = static_cast<char*>(base);
        char* start = base_ + readable - bytes.size();
        if (!bytes.empty()) {
            std::memcpy(start, bytes.data(), bytes.size());
        }
        if (::mprotect(base_ + readable, page, PROT_NONE) != 0 ||
            (readable > 0 && ::mprotect(base_, readable, PROT_READ) != 0)) {
            ::munmap(base_, length_);
            throw std::runtime_error("mprotect failed");
        }
        view_ = std::string_view(start, bytes.size());
    }
    GuardedCopy(const GuardedCopy&) = delete;
    GuardedCopy& operator=(const GuardedCopy&) = delete;
    ~GuardedCopy() { ::munmap(base_, length_); }

    std::string_view view() const { return view_; }

private:
    char* base_ = nullptr;
    size_t length_ = 0;
    std::string_view view_;
};

} // namespace lk::test
