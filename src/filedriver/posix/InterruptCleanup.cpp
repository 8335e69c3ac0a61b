// Cleanup of an interrupted run over POSIX signals (see InterruptCleanup.h
// for why the handler cleans up itself and what keeps it safe).
#include "filedriver/InterruptCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "filedriver/TempFolder.h"
#include "filedriver/posix/OsFiles.h"

namespace filedriver {

namespace {

constexpr int fileSlots = 64;
constexpr size_t pathRoom = 4096;
constexpr int deepestFolder = 8;

// One published path: the handler reads path only while used is set, and the
// main thread writes path only while it is clear.
struct Slot {
    std::atomic<bool> used{false};
    char path[pathRoom];
};
static_assert(std::atomic<bool>::is_always_lock_free);

Slot files[fileSlots];
Slot workingFolder;
pid_t workingFolderOwner = 0;  // a forked child must not remove its parent's folder

constexpr char interruptedLine[] =
    "\r\nInterrupted: the import was stopped and its working files were removed.\r\n";

const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool publish(Slot& slot, const std::string& path)
{
    if (path.empty() || path.size() >= pathRoom)
        return false;
    slot.used.store(false, std::memory_order_release);
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return true;
}

// Async-signal-safe from here to onSignal: system calls on published paths
// and on stack buffers only.

// Removes everything inside the open folder fd. Entries are read again from
// the start after each pass that removed something, since removing entries
// while reading a folder may hide others from the same pass.
void emptyFolder(int fd, int depth)
{
    alignas(8) char buffer[4096];
    for (;;) {
        bool removed = false;
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return;
        ssize_t n;
        while ((n = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                if (::unlinkat(fd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth >= deepestFolder)
                    continue;
                int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    emptyFolder(sub, depth + 1);
                    ::close(sub);
                }
                if (::unlinkat(fd, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
        if (!removed)
            return;
    }
}

void removeFolderTree(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        emptyFolder(fd, 0);
        ::close(fd);
    }
    ::rmdir(path);
}

void removePublished()
{
    for (Slot& slot : files)
        if (slot.used.load(std::memory_order_acquire))
            ::unlink(slot.path);
    if (workingFolder.used.load(std::memory_order_acquire) && workingFolderOwner == ::getpid())
        removeFolderTree(workingFolder.path);
}

void onSignal(int signalNumber)
{
    removePublished();
    ssize_t ignored = ::write(STDOUT_FILENO, interruptedLine, sizeof interruptedLine - 1);
    (void)ignored;
    ::_exit(128 + signalNumber);
}

}  // namespace

void installInterruptCleanup()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigfillset(&action.sa_mask);  // one handler at a time, never nested
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void cleanupAfterFailure()
{
    {
        InterruptsHeld held;
        for (Slot& slot : files)
            if (slot.used.load(std::memory_order_acquire)) {
                ::unlink(slot.path);
                slot.used.store(false, std::memory_order_release);
            }
    }
    removeTempFolder();
}

InterruptsHeld::InterruptsHeld()
{
    static_assert(sizeof(sigset_t) <= sizeof saved, "room for a signal mask");
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : handledSignals)
        sigaddset(&held, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved));
}

InterruptsHeld::~InterruptsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved), nullptr);
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::u16string& path)
{
    std::string native = os::nativePath(path);
    InterruptsHeld held;
    for (int i = 0; i < fileSlots; ++i)
        if (!files[i].used.load(std::memory_order_acquire)) {
            if (publish(files[i], native))
                slot = i;
            return;
        }
}

void RemovedOnInterrupt::forget()
{
    if (slot < 0)
        return;
    files[slot].used.store(false, std::memory_order_release);
    slot = -1;
}

void setInterruptWorkingFolder(const std::string& nativeFolder)
{
    InterruptsHeld held;
    workingFolder.used.store(false, std::memory_order_release);
    workingFolderOwner = ::getpid();
    if (!nativeFolder.empty())
        publish(workingFolder, nativeFolder);
}

}  // namespace filedriver
