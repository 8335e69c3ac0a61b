#include "console/RunImport.h"

#include "zarn/Logger.h"
#include "zarn/path.h"

namespace tobrin {

namespace {

// The configuration loader joins here once it exists; until then a
// configuration cannot be loaded.
bool loadConfiguration(const std::u16string& configPath)
{
    (void)configPath;
    return false;
}

}  // namespace

std::u16string outputFolderOf(const std::u16string& configPath)
{
    return zarn::toBackslashes(zarn::folderOf(configPath));
}

int runImport(const std::u16string& configPath, const std::u16string& idcPath,
              import::ProgressCallback& reporter)
{
    (void)idcPath;
    if (!loadConfiguration(configPath)) {
        // The path is shown as it stands, never used as a format.
        reporter.message(import::MessageKind::Error, true, "%ls", configPath.c_str());
        return 1;
    }
    zarn::logger().dump("import finished");
    return 0;
}

}  // namespace tobrin
