// A desktop that records what it would open and show.
#pragma once

#include "kobaltsammlung/desktop.hpp"

#include <string>
#include <vector>

namespace lk::test {

class RecordingDesktop : public Desktop
{
public:
    struct Opened
    {
        std::string url;
    };
    // Everything in the order it happened: "open <url>" or "info <text>".
    std::vector<std::string> events;
    std::vector<Opened> opened;
    std::vector<std::string> messages;

    void Open(const std::string& url) override
    {
        opened.push_back({url});
        events.push_back("open " + url);
    }
    void ShowInformation(const std::string& text) override
    {
        messages.push_back(text);
        events.push_back("info " + text);
    }
};

} // namespace lk::test
