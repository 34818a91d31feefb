// A sink that keeps what it gets in a string, for tests of the walk.
#pragma once

#include "filter/lines/line_sink.hpp"

#include <string>

namespace lk::test {

class StringSink final : public LineSink
{
public:
    std::string bytes;
    void Append(const char* data, size_t size) override { bytes.append(data, size); }
    bool HoldsBytes() const override { return false; }
};

} // namespace lk::test
