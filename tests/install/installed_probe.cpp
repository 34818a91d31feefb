// installed_probe help|sample: run from an installed bin/ folder, shows where
// the program's help command and sample-list command end up, without a window.
//   help    prints "open <url>" or "info <message>" for the help page
//   sample  writes the sample list as the hidden command does and prints
//           "chosen <path>" or "message <text>"
#include "kobaltsammlung/shell.hpp"
#include "sample/sample_list.hpp"

#include <cstdio>
#include <string>

namespace {

class PrintingDesktop : public lk::Desktop
{
public:
    void Open(const std::string& url) override { std::printf("open %s\n", url.c_str()); }
    void ShowInformation(const std::string& text) override
    {
        std::printf("info %s\n", text.c_str());
    }
};

class PrintingHost : public lk::SampleListHost
{
public:
    void Beep() override {}
    void SetStartEnabled(bool) override {}
    void SetFileLabel(const std::string& path) override
    {
        std::printf("chosen %s\n", path.c_str());
    }
    void UpdateStartButton() override {}
    void ShowMessage(const std::string& text, lk::MessageIcon) override
    {
        std::printf("message %s\n", text.c_str());
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc == 2 ? argv[1] : "";
    if (what == "help") {
        PrintingDesktop desktop;
        lk::OpenHelp(desktop, std::string(), false);
        return 0;
    }
    if (what == "sample") {
        PrintingHost host;
        return lk::WriteSampleList(host) ? 0 : 1;
    }
    std::fprintf(stderr, "Aufruf: installed_probe help|sample\n");
    return 2;
}
