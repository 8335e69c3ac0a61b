#pragma once
// What an interrupted run leaves behind: nothing of its own making. When the
// process gets SIGINT, SIGTERM or SIGHUP, the run's private working folder
// (TempFolder.h) and every file registered here (an archive or a replacing
// file still being written under its working name) are removed, one line is
// printed on standard output, and the process ends with 128 + the signal
// number (130, 143, 129).
//
// Design: the handler itself does the cleanup and ends the process, instead
// of setting a flag for the pipeline to notice. A flag would be seen only
// where a loop looks at it, and the long stages (packing a large folder,
// writing the entity file, a slow source) would keep running; the user who
// pressed Ctrl+C expects the run to stop now. To do that safely inside a
// signal handler, the handler only uses async-signal-safe system calls
// (open, getdents64, unlinkat, write, _exit) on paths that were converted to
// native form in advance and published into fixed-size slots; it touches no
// heap, no lock and no C++ object. The main thread fills a slot completely
// before it marks it used (an atomic store), and registers with the signals
// held back, so the handler never sees a half-written path.
#include <string>

namespace filedriver {

// Installs the handlers (once per process); the line to print is
// "\r\nInterrupted: the import was stopped and its working files were removed.\r\n".
void installInterruptCleanup();

// Removes the registered files and the working folder now, as an interrupt
// would, without ending the process (for a run that ends by an exception).
void cleanupAfterFailure();

// While alive, SIGINT, SIGTERM and SIGHUP wait: used around "create a file,
// then register it" so that no file exists unregistered.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    alignas(8) unsigned char saved[128];  // the previous signal mask (a sigset_t)
};

// A file that an interrupt removes until forget() (or destruction) says it
// is no longer a working file: it was renamed into place or removed.
class RemovedOnInterrupt {
public:
    RemovedOnInterrupt() = default;
    explicit RemovedOnInterrupt(const std::u16string& path);
    ~RemovedOnInterrupt() { forget(); }
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

    void forget();

private:
    int slot = -1;
};

// The working folder (native path) that an interrupt removes with everything
// in it; "" when there is none. Called by TempFolder.
void setInterruptWorkingFolder(const std::string& nativeFolder);

}  // namespace filedriver
