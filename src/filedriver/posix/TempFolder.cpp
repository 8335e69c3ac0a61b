// The run's private temporary folder (see TempFolder.h).
#include "filedriver/TempFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "filedriver/InterruptCleanup.h"
#include "filedriver/posix/OsFiles.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace filedriver {

namespace {

std::mutex folderLock;
std::string folderPath;  // with a trailing '/', "" while not made
pid_t folderOwner = 0;   // the process that made it
bool exitHandlerSet = false;

void removeAtExit() { removeTempFolder(); }

std::string baseFolder()
{
    std::string base = os::environment("TMPDIR");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty() || !os::status(base).directory)
        base = "/tmp";
    return base;
}

}  // namespace

std::string tempFolderNarrow()
{
    std::lock_guard<std::mutex> guard(folderLock);
    // A forked child makes a folder of its own and leaves its parent's alone.
    if (!folderPath.empty() && folderOwner == ::getpid())
        return folderPath;
    std::string templatePath = baseFolder() + "/zarn-XXXXXX";
    {
        InterruptsHeld held;  // an interrupt must find the folder it removes
        std::string made = os::makeUniqueFolder(templatePath);
        if (made.empty())
            ZARN_THROW("can't create temporary folder '%s'", templatePath.c_str());
        folderPath = made + '/';
        folderOwner = ::getpid();
        setInterruptWorkingFolder(made);
    }
    if (!exitHandlerSet) {
        exitHandlerSet = true;
        std::atexit(removeAtExit);
    }
    return folderPath;
}

std::u16string tempFolder() { return zarn::toWide(tempFolderNarrow()); }

void removeTempFolder()
{
    std::lock_guard<std::mutex> guard(folderLock);
    if (folderPath.empty())
        return;
    if (folderOwner == ::getpid())
        os::removeTree(folderPath);
    setInterruptWorkingFolder("");
    folderPath.clear();
}

}  // namespace filedriver
