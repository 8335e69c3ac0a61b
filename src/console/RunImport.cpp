#include "console/RunImport.h"

#include "filedriver/TempFolder.h"
#include "import/ImportConfig.h"
#include "import/Importer.h"
#include "tobrin/TobrinCore.h"
#include "zarn/Logger.h"
#include "zarn/path.h"

namespace tobrin {

namespace {

// "tobrin_config.dcb", exactly so, is the compiled form; any other name is XML.
bool loadConfiguration(import::ImportConfig& config, const std::u16string& configPath)
{
    if (zarn::fileName(configPath) == u"tobrin_config.dcb")
        return config.loadDcb(configPath);
    return config.loadXml(configPath);
}

}  // namespace

std::u16string outputFolderOf(const std::u16string& configPath)
{
    return zarn::toBackslashes(zarn::folderOf(configPath));
}

int runImport(const std::u16string& configPath, const std::u16string& idcPath,
              import::ProgressCallback& reporter)
{
    TobrinCore core(idcPath);
    import::ImportConfig config;
    if (!loadConfiguration(config, configPath)) {
        // The path is shown as it stands, never used as a format.
        reporter.message(import::MessageKind::Error, true, "%ls", configPath.c_str());
        return 1;
    }
    bool finished;
    {
        import::Importer importer(core, reporter);
        finished = importer.run(config, outputFolderOf(configPath));
        zarn::logger().dump("import finished");
    }
    // The working files of the run go with it, whatever its result.
    filedriver::removeTempFolder();
    return finished ? 0 : 1;
}

}  // namespace tobrin
