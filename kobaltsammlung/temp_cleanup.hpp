// Temporary files that must not outlive an interrupted process. Ctrl+C, a
// logout or kill (SIGINT, SIGHUP, SIGTERM) would otherwise leave a hidden copy
// of a list, up to its full size and with its private data, until the same
// list is filtered again. The handler removes the files it knows of and then
// lets the signal end the process as it would have, so the caller sees the
// usual status (130, 129, 143 in a shell).
#pragma once

#include <csignal>
#include <string>

namespace lk {

// Installs the handler for the three signals, except for one the process
// ignores (nohup). The front ends call it once at start.
void RemoveTempFilesOnSignals();

// Puts path (a file, or a folder that holds nothing by then) on the list the
// handler removes. Returns a ticket for ForgetTempFile, or -1 when the list
// is full (then the file is only cleaned up by the next run).
int RememberTempFile(const std::string& path);

// Takes the file off the list (it was renamed or removed).
void ForgetTempFile(int ticket);

// Holds the three signals back in the calling thread while it lives, so that
// a file is created and put on the list in one step, as far as they go.
class InterruptionsHeld
{
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    sigset_t saved_;
};

} // namespace lk
