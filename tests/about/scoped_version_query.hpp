// Puts a kernel release query in force for one test.
#pragma once

#include "kobaltsammlung/sysinfo.hpp"

namespace lk::test {

class ScopedVersionQuery
{
public:
    explicit ScopedVersionQuery(KernelReleaseQuery query) : saved_(CurrentKernelReleaseQuery())
    {
        CurrentKernelReleaseQuery() = query;
    }
    ~ScopedVersionQuery() { CurrentKernelReleaseQuery() = saved_; }
    ScopedVersionQuery(const ScopedVersionQuery&) = delete;
    ScopedVersionQuery& operator=(const ScopedVersionQuery&) = delete;

private:
    KernelReleaseQuery saved_;
};

} // namespace lk::test
