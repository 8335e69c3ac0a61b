// Fuzz target: the entity search over a graphic entity file of arbitrary
// bytes. The file is installed twice (categories 33 and 255, one shared
// reader); every plot of its tree is searched for its first objects, with
// and without an area of interest. Nothing may crash or read outside the
// file; what is found must have a representative point inside the box.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filedriver/TempFolder.h"
#include "magma/search/DataProvider.h"
#include "magma/search/EntityHolder.h"
#include "magma/search/FindProcessor.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

namespace {

class OneFile : public magma::EntityDataSource {
public:
    explicit OneFile(std::u16string path) : path(std::move(path)) {}
    std::vector<magma::EntityDataItem> entityDataItems() override
    {
        return {{7, 33, path, 60}, {7, 255, path, 60}};
    }
    std::u16string path;
};

const std::string& scratchFile()
{
    static const std::string path = zarn::toNarrow(filedriver::tempFolder()) + "entity_loader_fuzz.mef";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = zarn::logger().open(u"/dev/null");
    (void)quiet;
    FILE* out = std::fopen(scratchFile().c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    OneFile source(zarn::toWide(scratchFile()));
    for (bool area : {false, true}) {
        magma::EntityHolder holder;
        magma::DataProvider provider(holder);
        provider.setSource(source);
        if (area)
            provider.setArea({-648000000, -306000000, 648000000, 306000000});
        magma::FindProcessor finder(provider);
        const uint16_t key = magma::EntityHolder::categoryKey(33);
        holder.add(key);
        provider.load(key, 0);
        magma::EntityLoader6* loader = provider.loaderFor(33, 7);
        if (!loader || loader->open(provider.areaTest()) != magma::EntityLoader6::Loaded)
            continue;
        std::vector<magma::MpvReference> references;
        size_t nodes = std::min<size_t>(loader->plotTree().nodes().size(), 64);
        for (size_t plot = 0; plot < nodes; ++plot)
            for (uint16_t meat = 0; meat < 8; ++meat)
                references.push_back({7, uint16_t(plot), meat, 33});
        if (!finder.find(references, key))
            __builtin_trap();  // the key's set exists
        magma::EntityLoader6* vendor = provider.loaderFor(255, 7);
        if (!vendor || vendor->open(provider.areaTest()) != magma::EntityLoader6::Loaded)
            __builtin_trap();  // the same file, loaded above
        if (provider.files().openFiles() != 1 || provider.files().opens() != 1)
            __builtin_trap();  // both categories read one shared file
        for (const magma::MpvPosition& hit : finder.positions())
            if (!finder.box().contains(hit.at))
                __builtin_trap();
        if (finder.distances().count() != finder.positions().count())
            __builtin_trap();
    }
    return 0;
}
