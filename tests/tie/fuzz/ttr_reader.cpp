// Fuzz target: loading a relation file of arbitrary bytes and reading every
// row must refuse or answer, never read outside the file or crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "filedriver/TempFolder.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process: logging goes to /dev/null and one temporary folder serves every
    // input.
    static const std::u16string folder = [] {
        zarn::logger().open(u"/dev/null");
        return filedriver::tempFolder();
    }();
    // Each input overwrites the same file, and the relation is looked up below as "fuzz".
    const std::u16string path = folder + u"fuzz.ttr";
    // If the file cannot be opened, the bytes of the previous input stay in the folder.
    if (std::FILE* f = std::fopen(zarn::toNarrow(path).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    tie::base db;
    tie_engine::driverTtr driver({{"", folder}}, true, false);
    try {
        // Registering the driver loads the folder's relations, so it sits inside the try, where a
        // refused file ends as an exception.
        db.registerDriver(&driver);
        // Null when loading did not produce the relation.
        auto* rel = static_cast<tie_engine::relationTtr2*>(db.findRelation("fuzz"));
        if (rel != nullptr) {
            std::vector<tie::projItem> outputs;
            // Every attribute is projected, so each column of each fetched row is read.
            for (const tie::attrInfo& a : rel->attributes())
                outputs.push_back(tie::projItem("fuzz", a.name));
            tie::query select(&db, tie::scheme(tie::opRead, {tie::relItem("fuzz")}, outputs, tie::predItem()));
            if (select.exec()) {
                // At most 10000 rows are fetched, which bounds the time one input can take.
                for (int rows = 0; rows < 10000 && select.fetch(); ++rows)
                    select.output();
            }
            rel->info();
        }
    } catch (const std::exception&) {
    }
    // Unregistering follows the try, so it also runs after a refusal.
    db.unregisterDriver(&driver);
    return 0;
}
