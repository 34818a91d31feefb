// Puts a version query in force for one test.
#pragma once

#include "kobaltsammlung/sysinfo.hpp"

namespace lk::test {

class ScopedVersionQuery
{
public:
    explicit ScopedVersionQuery(VersionQuery query) : saved_(CurrentVersionQuery())
    {
        CurrentVersionQuery() = query;
    }
    ~ScopedVersionQuery() { CurrentVersionQuery() = saved_; }
    ScopedVersionQuery(const ScopedVersionQuery&) = delete;
    ScopedVersionQuery& operator=(const ScopedVersionQuery&) = delete;

private:
    VersionQuery saved_;
};

} // namespace lk::test
