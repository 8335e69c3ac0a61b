// Fuzz target: a link table reader over arbitrary bytes must refuse or
// answer, never read outside the file or crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "filedriver/TempFolder.h"
#include "tie_driver/TthFile.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::u16string path = [] {
        zarn::logger().open(u"/dev/null");
        return filedriver::tempFolder() + u"fuzz.tth";
    }();
    if (std::FILE* f = std::fopen(zarn::toNarrow(path).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        tie_engine::TthFile reader(path);
        std::vector<uint32_t> key(reader.parser().keyCount());
        // Keys taken from the input's last bytes, then a few fixed ones.
        for (size_t round = 0; round < 4; ++round) {
            for (size_t i = 0; i < key.size(); ++i) {
                size_t at = size >= 1 + i + round ? size - 1 - i - round : 0;
                key[i] = size != 0 ? uint32_t(data[at]) * (round + 1) : uint32_t(round);
            }
            reader.find(key);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
