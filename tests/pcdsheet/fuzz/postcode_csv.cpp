// Fuzz target: the sheet builder's CSV of arbitrary bytes must be refused
// with a reason or read, never crash; what it reads must pack or be refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pcdsheet/PostcodeSheetBuilder.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = zarn::logger().open(u"/dev/null");
    (void)quiet;
    pcdsheet::PostcodeSheetBuilder builder;
    std::u16string text = zarn::toWide(std::string(reinterpret_cast<const char*>(data), size));
    if (!builder.readText(text)) {
        if (builder.error().empty())
            __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (const auto& row : builder.rows()) {
        int32_t pack2 = 0, pack3 = 0;
        if (row.hasPosition && pcdsheet::encodePack(row.at, pack2, pack3) && (pack3 < 0 || pack3 >= (1 << 24)))
            __builtin_trap();
        if (!row.area.empty() && row.area.size() < 3)
            __builtin_trap();
    }
    return 0;
}
