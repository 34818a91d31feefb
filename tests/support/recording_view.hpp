// A FilterView that records every call, for tests of the filter run.
#pragma once

#include "filter/view.hpp"

#include <functional>
#include <string>
#include <vector>

namespace lk::test {

// Stands in for the window: the option getters return the public fields the test sets, the setters
// store what the run passes, and the calls that change visible state also append a fixed phrase to
// log, so a test can check their order.
class RecordingView : public FilterView
{
public:
    struct Message
    {
        std::string text;
        MessageIcon icon;
    };

    // Option controls.
    bool caseSensitive = false;
    bool multiColumn = false;
    int32_t separatorCode = 9;
    std::string separatorName = "Tabulator";

    // What the run did.
    bool busy = false;
    bool startEnabled = true;
    bool progressVisible = false;
    // lastProgress stays at -1 until SetProgressValue is first called; progressSets counts every
    // call, repeated values included.
    float progressMin = 0, progressMax = 0, lastProgress = -1;
    int progressSets = 0;
    std::string panel1, panel2;
    std::vector<std::pair<std::string, std::string>> countsAtPump; // panel texts at each pump
    std::vector<Message> messages;
    std::vector<std::string> log; // coarse order of events

    // Runs inside ProcessEvents, like a handler nested in the run.
    std::function<PumpResult(RecordingView&)> onPump;

    bool CaseSensitiveTicked() override { return caseSensitive; }
    bool MultiColumnTicked() override { return multiColumn; }
    int32_t SelectedSeparatorCode() override
    {
        // Only the separator code is logged, not its name, so the log shows when the run reads it.
        log.push_back("separator code");
        return separatorCode;
    }
    std::string SelectedSeparatorName() override { return separatorName; }
    void SetProgressVisible(bool visible) override
    {
        progressVisible = visible;
        log.push_back(visible ? "progress shown" : "progress hidden");
    }
    void SetProgressRange(float minimum, float maximum) override
    {
        progressMin = minimum;
        progressMax = maximum;
    }
    void SetProgressValue(float value) override
    {
        lastProgress = value;
        ++progressSets;
    }
    void SetStatusText(int panel, const std::string& text) override
    {
        (panel == 1 ? panel1 : panel2) = text;
    }
    PumpResult ProcessEvents() override
    {
        // The panel texts are stored before onPump runs, so each entry is what the run had shown
        // at that pump, whatever the handler changes afterwards.
        countsAtPump.emplace_back(panel1, panel2);
        return onPump ? onPump(*this) : PumpResult::Continue;
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override
    {
        messages.push_back({text, icon});
        log.push_back("message");
    }
    void SetStartEnabled(bool enabled) override
    {
        startEnabled = enabled;
        log.push_back(enabled ? "start enabled" : "start disabled");
    }
    // Returns the field as set, so a test can set busy before a run starts.
    bool Busy() const override { return busy; }
    void SetBusy(bool value) override
    {
        busy = value;
        log.push_back(value ? "busy" : "idle");
    }
};

} // namespace lk::test
