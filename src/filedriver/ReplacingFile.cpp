#include "filedriver/ReplacingFile.h"

#include <algorithm>
#include <memory>

#include "filedriver/InterruptCleanup.h"
#include "filedriver/posix/OsFiles.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace filedriver {

bool writeReplacing(const std::u16string& path,
                    const std::function<bool(const std::u16string& workingPath)>& write)
{
    // ".<name>.XXXXXX" with the name's dots as '_': the working name must not
    // read as a path into an archive ("sheet.mca" gives ".sheet_mca.XXXXXX").
    std::u16string name = zarn::fileName(path);
    std::replace(name.begin(), name.end(), u'.', u'_');
    std::string pattern = os::nativePath(zarn::folderOf(path) + u"." + name + u".XXXXXX");
    std::string working;
    std::unique_ptr<RemovedOnInterrupt> guard;
    {
        InterruptsHeld held;
        working = os::makeUniqueFile(pattern);
        if (working.empty())
            return false;
        os::copyPermissions(os::nativePath(path), working);  // the new file replaces the old one
        guard = std::make_unique<RemovedOnInterrupt>(zarn::toWide(working));
    }
    bool written = false;
    try {
        written = write(zarn::toWide(working));
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    } catch (...) {
        os::removeFile(working);
        throw;
    }
    if (written && os::rename(working, os::nativePath(path))) {
        guard->forget();
        return true;
    }
    os::removeFile(working);
    return false;
}

}  // namespace filedriver
