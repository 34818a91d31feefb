// A RunObserver that records what a run told it, for tests of the run.
#pragma once

#include "filter/run.hpp"

#include <functional>
#include <vector>

namespace lk::test {

class RecordingObserver : public RunObserver
{
public:
    int preparing = 0;                // OnPreparing calls
    int preparingBeforeProgress = -1; // OnPreparing calls before the first OnProgress
    std::vector<uint64_t> walkStarts; // totalLines of every OnWalkStarted
    std::vector<RunProgress> progress;
    // A run in parts: pass, passCount and total of every OnPassStarted, and
    // how many OnPassProgress calls came in each pass.
    struct Pass
    {
        int pass;
        int passCount;
        uint64_t total;
        int progressCalls = 0;
    };
    std::vector<Pass> passes;

    // Answer to the n-th call (counted from 1) of OnPreparing and OnProgress
    // together; true goes on.
    std::function<bool(int call)> answer;

    bool OnPreparing() override
    {
        ++preparing;
        return Answer();
    }
    void OnWalkStarted(uint64_t totalLines) override { walkStarts.push_back(totalLines); }
    void OnPassStarted(int pass, int passCount, uint64_t total) override
    {
        passes.push_back({pass, passCount, total});
    }
    bool OnPassProgress(uint64_t) override
    {
        if (!passes.empty()) {
            ++passes.back().progressCalls;
        }
        return Answer();
    }
    bool OnProgress(const RunProgress& p) override
    {
        if (progress.empty()) {
            preparingBeforeProgress = preparing;
        }
        progress.push_back(p);
        return Answer();
    }

private:
    bool Answer()
    {
        ++calls_;
        return answer ? answer(calls_) : true;
    }
    int calls_ = 0;
};

} // namespace lk::test
