#include "filter/walk/utf8_check.hpp"
#include "filter/keys/casefold.hpp"
#include "filter/walk/scan_layout.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace lk {
namespace {

// Whether [from, to) of data is UTF-8, checked stride bytes at a time, never
// cutting a sequence. Between the pieces goOn() is asked; when it says no,
// the check ends with stopped set.
template <typename GoOn>
bool CheckUtf8(const char* data, size_t from, size_t to, size_t stride, GoOn&& goOn, bool& stopped)
{
    for (size_t start = from; start < to;) {
        size_t end = std::min(to, start + stride);
        for (int k = 0; k < 3 && end < to && (data[end] & 0xC0) == 0x80; ++k) {
            ++end;
        }
        if (!IsValidUtf8(std::string_view(data + start, end - start))) {
            return false;
        }
        start = end;
        if (start < to && !goOn()) {
            stopped = true;
            return false;
        }
    }
    return true;
}

// The two halves at once, the second on a thread of its own: as soon as one
// half is found not to be UTF-8, the other stops. False when no thread was
// to be had.
bool CheckInTwoHalves(const char* data, size_t size, WalkObserver& observer, bool& utf8,
                      bool& stopped)
{
    size_t m = size / 2;
    for (int k = 0; k < 3 && (data[m] & 0xC0) == 0x80; ++k) {
        ++m;
    }
    std::atomic<bool> quit{false};         // the answer is known: stop the other half
    std::atomic<bool> otherInvalid{false}; // the other half is not UTF-8
    bool secondValid = true;
    try {
        std::thread helper([&] {
            bool ignored = false;
            secondValid = CheckUtf8(
                data, m, size, kKeepGoingStride, [&quit] { return !quit.load(); }, ignored);
            otherInvalid = !secondValid;
        });
        bool abandoned = false;
        const auto goOn = [&] {
            if (otherInvalid.load()) {
                abandoned = true;
                return false;
            }
            return observer.OnPreparing();
        };
        const bool firstValid = CheckUtf8(data, 0, m, kKeepGoingStride / 2, goOn, stopped);
        stopped = stopped && !abandoned;
        // The other half matters only while this one is UTF-8.
        quit = !firstValid;
        helper.join();
        utf8 = firstValid && secondValid;
        return true;
    } catch (const std::system_error&) {
        stopped = false;
        return false;
    }
}

} // namespace

Utf8Answer CheckListIsUtf8(std::string_view content, bool twoThreads, WalkObserver& observer)
{
    const char* data = content.data();
    const size_t size = content.size();
    bool utf8 = true;
    bool stopped = false;
    const bool split = twoThreads && size >= kScanSplitFrom &&
                       CheckInTwoHalves(data, size, observer, utf8, stopped);
    if (!split) {
        utf8 = CheckUtf8(
            data, 0, size, kKeepGoingStride, [&] { return observer.OnPreparing(); }, stopped);
    }
    if (stopped) {
        return Utf8Answer::Stopped;
    }
    return utf8 ? Utf8Answer::Utf8 : Utf8Answer::NotUtf8;
}

} // namespace lk
