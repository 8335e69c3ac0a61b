// libFuzzer target: DbfParser over arbitrary bytes held in memory (through
// the library's file hooks). The first byte picks the companion .cpg (none,
// or one of a few code page names); the rest is the table. Every record is
// read; the values must match the columns, and the count must never exceed
// what the bytes can hold.
#include <cstdint>
#include <string>

#include "meatparser/DbfParser.h"
#include "zarn/Logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The library's messages go to the log; keep them off the fuzzer's output.
    static const bool quiet = zarn::logger().open(u"/dev/null");
    (void)quiet;
    if (size < 1)
        return 0;
    static const char* const cpgs[] = {nullptr, "UTF-8", "CP1252", "CP1251", "CP932", "CP950", "nonsense"};
    const char* cpg = cpgs[data[0] % (sizeof cpgs / sizeof cpgs[0])];
    std::map<std::string, std::string> files{{"t.dbf", std::string(reinterpret_cast<const char*>(data + 1), size - 1)}};
    if (cpg)
        files["t.cpg"] = cpg;
    meatparser_private::DbfParser dbf;
    dbf.files().useMemory(std::move(files));
    if (!dbf.open(u"t.dbf"))
        return 0;
    if (dbf.count() < 0 || size_t(dbf.count()) > size)
        __builtin_trap();
    bool more = dbf.count() > 0;
    while (more) {
        more = dbf.next();
        if (dbf.values().size() != dbf.columns().size())
            __builtin_trap();
    }
    dbf.findColumn(u"name");
    return 0;
}
