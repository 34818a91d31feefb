// The kept lines, or any other lines, going into a new file.
#pragma once

#include "filter/lines/line_sink.hpp"
#include "kobaltsammlung/new_file.hpp"

namespace lk {

class NewFileSink final : public LineSink
{
public:
    explicit NewFileSink(NewFile& file) : file_(file) {}
    void Append(const char* bytes, size_t size) override { file_.Append(bytes, size); }
    bool HoldsBytes() const override { return file_.holdsBytes(); }

private:
    NewFile& file_;
};

} // namespace lk
