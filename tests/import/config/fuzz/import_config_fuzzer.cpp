// libFuzzer target: the input is read once as an XML configuration and once
// as a binary one; a configuration that loads is written in both forms and
// read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "import/ImportConfig.h"
#include "support/TestFiles.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

namespace {

std::string folder()
{
    static testing_support::TempDir made;  // removed with the process
    static const std::string path = [] {
        zarn::logger().open(u"/dev/null");
        return made.path + "/";
    }();
    return path;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void loadAndRewrite(bool xml, const std::u16string& path, const std::u16string& base)
{
    import::ImportConfig config;
    if (!(xml ? config.loadXml(path) : config.loadDcb(path)))
        return;
    config.saveXml(base + u"out.xml");
    config.saveDcb(base + u"out.dcb");
    import::ImportConfig again;
    again.loadXml(base + u"out.xml");
    again.loadDcb(base + u"out.dcb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string base = folder();
    std::u16string wideBase = zarn::toWide(base);
    writeFile(base + "in.xml", data, size);
    writeFile(base + "in.dcb", data, size);
    loadAndRewrite(true, wideBase + u"in.xml", wideBase);
    loadAndRewrite(false, wideBase + u"in.dcb", wideBase);
    return 0;
}
