// The walk on two threads: the helper thread cuts each block and looks up
// its half of it; the calling thread looks up the other half and then hands
// the block to the observer and the sink. Everything that reaches the
// observer, the counts and the sink happens on the calling thread, in file
// order, exactly as one line after the other would. The helper may run a few
// blocks ahead, so that neither thread waits for the other over the small
// differences from block to block.
#include "filter/removed/record_counts.hpp"
#include "filter/walk/engine.hpp"
#include "filter/walk/threads.hpp"
#include "filter/walk/walk_keeping.hpp"
#include "filter/walk/walker.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace lk {
namespace {

WalkReport Finished(WalkReport report, WalkResult result, uint64_t line)
{
    report.result = result;
    report.stoppedAtLine = line;
    return report;
}

class WalkPipeline
{
public:
    WalkPipeline(Walker& walker, WalkObserver& observer, WalkReport& report)
        : walker_(walker), observer_(observer), report_(report), blocks_(walker.BlockCount())
    {
    }

    WalkReport Run();

private:
    static constexpr uint64_t kRing = 4;

    WalkBlock& BlockAt(uint64_t r) { return ring_[r % kRing]; }
    void StopAll();
    bool WaitAnswering(const Progress& progress);
    void RunTwoThreads(std::thread& helper);
    void HelperThread();
    void HelperWork();
    void OwnWork();
    void RunOneThread();
    WalkReport Outcome();

    Walker& walker_;
    WalkObserver& observer_;
    WalkReport& report_;
    const uint64_t blocks_;
    WalkBlock ring_[kRing];
    Progress cut_;    // blocks cut (by the helper)
    Progress looked_; // blocks whose helper half is looked up
    Progress done_;   // blocks handed on (by this thread); their place is free
    // 1 once this thread has mapped its halves of the tables: a lookup may
    // grow a table, which must wait until nobody maps its pages any more.
    Progress populated_;
    std::atomic<bool> stop_{false};
    bool preparingEnded_ = false;    // the observer said to stop before the first line
    bool emitEnded_ = false;         // the walk ended at a line; report_ says why
    bool outOfMemory_ = false;       // a table or a block could not grow here
    bool helperOutOfMemory_ = false; // ... or in the helper
    std::exception_ptr failure_;     // thrown by the observer or the sink
};

WalkReport WalkPipeline::Run()
{
    std::thread helper;
    if (walker_.HelperAllowed() && blocks_ > 1) {
        try {
            helper = std::thread([this] { HelperThread(); });
        } catch (const std::system_error&) {
            // No thread to be had: the walk takes both parts itself.
        }
    }
    if (helper.joinable()) {
        RunTwoThreads(helper);
    } else {
        RunOneThread();
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return Outcome();
}

void WalkPipeline::StopAll()
{
    stop_ = true;
    for (Progress* progress : {&cut_, &looked_, &done_, &populated_}) {
        progress->Wake();
    }
}

// Until the first block is through, this thread may wait a while for the
// helper: it lets the observer answer meanwhile, as while preparing.
bool WalkPipeline::WaitAnswering(const Progress& progress)
{
    auto asked = std::chrono::steady_clock::now();
    while (!progress.Reached(1)) {
        if (stop_.load()) {
            return false;
        }
        if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(10)) {
            if (!observer_.OnPreparing()) {
                preparingEnded_ = true;
                StopAll();
                return false;
            }
            asked = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

void WalkPipeline::RunTwoThreads(std::thread& helper)
{
    if (walker_.PopulateTables(0, [this] { return observer_.OnPreparing(); })) {
        populated_.Set(1);
        OwnWork();
    } else {
        preparingEnded_ = true;
        StopAll();
    }
    helper.join();
}

void WalkPipeline::HelperThread()
{
    if (walker_.PopulateTables(1, [this] { return !stop_.load(); })) {
        HelperWork();
    }
}

void WalkPipeline::HelperWork()
{
    try {
        for (uint64_t r = 0; r < blocks_; ++r) {
            if (!done_.WaitFor(r + 1 > kRing ? r + 1 - kRing : 0, stop_)) {
                return;
            }
            // This thread forms a block's keys only while it is two blocks
            // or more ahead of the other, which would otherwise soon wait.
            walker_.Cut(BlockAt(r), r, r > 0 && !done_.Reached(r - 1));
            cut_.Set(r + 1);
            if (r == 0 && !populated_.WaitFor(1, stop_)) {
                return;
            }
            walker_.LookUp(BlockAt(r), 1);
            looked_.Set(r + 1);
            if (stop_) {
                return;
            }
        }
    } catch (const std::bad_alloc&) {
        helperOutOfMemory_ = true;
        StopAll();
    }
}

void WalkPipeline::OwnWork()
{
    try {
        for (uint64_t r = 0; r < blocks_; ++r) {
            if (!(r == 0 ? WaitAnswering(cut_) : cut_.WaitFor(r + 1, stop_))) {
                return;
            }
            if (!BlockAt(r).keysFormed) {
                walker_.FormKeys(BlockAt(r));
            }
            walker_.LookUp(BlockAt(r), 0);
            if (!(r == 0 ? WaitAnswering(looked_) : looked_.WaitFor(r + 1, stop_))) {
                return;
            }
            if (!walker_.Emit(BlockAt(r), observer_, report_)) {
                emitEnded_ = true;
                StopAll();
                return;
            }
            done_.Set(r + 1);
        }
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
        StopAll();
    } catch (...) {
        failure_ = std::current_exception();
        StopAll();
    }
}

// One thread: a block at a time, through the same steps.
void WalkPipeline::RunOneThread()
{
    try {
        for (uint64_t r = 0; r < blocks_ && !emitEnded_; ++r) {
            WalkBlock& block = ring_[0];
            walker_.Cut(block, r);
            walker_.LookUp(block, 1);
            walker_.LookUp(block, 0);
            emitEnded_ = !walker_.Emit(block, observer_, report_);
        }
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
    }
}

WalkReport WalkPipeline::Outcome()
{
    if (preparingEnded_) {
        return Finished(report_, WalkResult::Stopped, 0);
    }
    if (emitEnded_) {
        return report_;
    }
    if (outOfMemory_ || helperOutOfMemory_) {
        return Finished(report_, WalkResult::OutOfMemory, 0);
    }
    try {
        walker_.FlushRun();
    } catch (const std::bad_alloc&) {
        return Finished(report_, WalkResult::OutOfMemory, 0);
    }
    return Finished(report_, WalkResult::Completed, walker_.LineCount());
}

} // namespace

WalkReport FilterLines(std::string_view content, const FileLayout& layout,
                       const FilterOptions& options, WalkObserver& observer, LineSink& sink,
                       const WalkSettings& settings)
{
    if (settings.notes == nullptr && settings.counts != nullptr &&
        options.keep == KeepRule::First && settings.removed != nullptr) {
        // The removed lines name each key's first line: the plain walk and
        // the record give the counts without noting every duplicate twice.
        WalkSettings plain = settings;
        plain.counts = nullptr;
        WalkReport report = FilterLines(content, layout, options, observer, sink, plain);
        if (report.result == WalkResult::Completed) {
            try {
                *settings.counts = CountRecordedKeys(
                    *settings.removed, content, layout.lineEnd,
                    settings.others != nullptr ? content.size() : RemovedLines::kEmpty);
            } catch (const std::bad_alloc&) {
                return Finished(report, WalkResult::OutOfMemory, 0);
            }
        }
        return report;
    }
    if (settings.notes == nullptr &&
        (options.keep != KeepRule::First || settings.counts != nullptr)) {
        return FilterKeeping(content, layout, options, observer, sink, settings);
    }
    WalkReport report;
    report.entryCount = settings.startEntries;
    report.duplicateCount = settings.startDuplicates;
    Walker walker(content, layout, options, sink, settings);
    if (content.size() + walker.OtherBytes() > KeyTable::kMaxPosition) {
        report.result = WalkResult::OutOfMemory;
        return report;
    }
    // Keys as text read each line as UTF-8 or Windows-1252, case or not.
    if ((!options.caseSensitive || KeysAsText(options)) && !walker.PrepareCaseMapping(observer)) {
        return Finished(report, WalkResult::Stopped, 0);
    }
    if (!walker.TakeHeader(report)) {
        return Finished(report, WalkResult::ColumnUnknown, 0);
    }
    // An other list's faults stop the run even with an empty list.
    if (layout.lineCount == 0 && settings.others == nullptr) {
        return Finished(report, WalkResult::Completed, 0);
    }
    try {
        walker.ReserveTables();
        if (!walker.TakeOtherKeys(report)) {
            return report;
        }
    } catch (const std::bad_alloc&) {
        return Finished(report, WalkResult::OutOfMemory, 0);
    }
    if (layout.lineCount == 0) {
        return Finished(report, WalkResult::Completed, 0);
    }
    WalkPipeline pipeline(walker, observer, report);
    return pipeline.Run();
}

} // namespace lk
