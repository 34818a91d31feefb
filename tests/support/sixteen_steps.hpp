// Key value forms made while a SixteenSteps lives pack with SSSE3 where the
// processor has it, or go with SSE2 alone: the two ways a processor may take,
// both under test on one that has both.
#pragma once

#include "filter/keys/key_value.hpp"

namespace lk::test {

class SixteenSteps
{
public:
    explicit SixteenSteps(bool packed) { KeyValueForm::AllowPackedSixteens(packed); }
    ~SixteenSteps() { KeyValueForm::AllowPackedSixteens(true); }
    SixteenSteps(const SixteenSteps&) = delete;
    SixteenSteps& operator=(const SixteenSteps&) = delete;
};

} // namespace lk::test
