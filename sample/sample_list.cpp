#include "sample/sample_list.hpp"

#include "kobaltsammlung/text.hpp"

#include <array>

namespace lk {

namespace {

// Thresholds of the set-aside and planting draws, compared with "<".
constexpr float kSetAsideBelow = 0.1f;
constexpr float kPlantBelow = 0.01f;
constexpr float kClearBelow = 0.9f;

struct FieldRange
{
    double span;
    double minimum;
};

// name, domain, suffix, three words
constexpr std::array<FieldRange, 6> kFields = {
    {{8, 3}, {2, 4}, {2, 2}, {18, 13}, {18, 13}, {18, 13}}};
constexpr std::array<char, 6> kAfterField = {'@', '.', '\t', '\t', '\t', '\r'};

} // namespace

std::string MakeSampleLine(RandomSource& random)
{
    std::array<int32_t, 6> lengths{};
    for (size_t i = 0; i < kFields.size(); ++i) {
        lengths[i] = ScaledRound(random.Next(), kFields[i].span, kFields[i].minimum);
    }
    std::string line;
    line.reserve(128);
    for (size_t i = 0; i < kFields.size(); ++i) {
        line += RandomLetters(lengths[i], random);
        line += kAfterField[i];
    }
    line += '\n';
    return line;
}

std::string BuildSampleList(RandomSource& random)
{
    std::string list;
    list.reserve(400 * 1024);
    std::string pending;
    for (int32_t n = 0; n < kSampleLineCount; ++n) {
        const std::string line = MakeSampleLine(random);
        list += line;
        if (random.Next() < kSetAsideBelow) {
            pending += line;
        }
        if (random.Next() < kPlantBelow) {
            list += pending;
            if (random.Next() < kClearBelow) {
                pending.clear();
            }
        }
    }
    return list;
}

std::string SampleListPath(const std::string& folder)
{
    return WithTrailingBackslash(folder) + std::string(kSampleListName);
}

SampleListWrite WriteSampleListTo(const std::string& folder, RandomSource& random)
{
    SampleListWrite result;
    result.path = SampleListPath(folder);
    random.Reseed();
    result.error = WriteWholeFile(result.path, BuildSampleList(random));
    return result;
}

SampleListWrite WriteSampleListTo(const std::string& folder)
{
    UniformRandom random;
    return WriteSampleListTo(folder, random);
}

bool WriteSampleList(SampleListHost& host, const std::string& folder, RandomSource& random)
{
    host.Beep();
    host.SetStartEnabled(false);
    const SampleListWrite written = WriteSampleListTo(folder, random);
    if (written.error) {
        host.UpdateStartButton();
        host.ShowMessage(FormatMessageText(messages::kSampleListWriteFailed,
                                           EscapeText(written.path),
                                           EscapeText(SystemErrorText(written.error.code))),
                         MessageIcon::Critical);
        return false;
    }
    host.SetFileLabel(written.path);
    host.UpdateStartButton();
    host.Beep();
    return true;
}

bool WriteSampleList(SampleListHost& host)
{
    UniformRandom random;
    return WriteSampleList(host, ProgramFolder(), random);
}

} // namespace lk
