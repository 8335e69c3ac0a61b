// libFuzzer target: CsvParser over arbitrary bytes (open, which counts, then
// every record), with and without a header row and with the delimiter picked
// by the first byte. The records read must match the count; the string-mode
// reader must survive the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "meatparser/CsvHandler.h"
#include "meatparser/CsvParser.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace {

const std::string& scratchFile()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzzcsv-XXXXXX").string();
        const char* folder = mkdtemp(pattern.data());
        return std::string(folder ? folder : ".") + "/input.csv";
    }();
    return path;
}

void readAll(meatparser_private::CsvParser& parser, const std::u16string& path)
{
    if (!parser.open(path))
        return;
    int32_t records = 0;
    for (;;) {
        bool more = parser.next();
        if (parser.values().empty())
            break;
        ++records;
        if (!more)
            break;
    }
    if (records != parser.count())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char16_t delimiters[] = {u',', u'\t', u';', u'"', u' ', u'\n'};
    char16_t delimiter = size > 0 ? delimiters[data[0] % 6] : u',';

    const std::string& path = scratchFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::u16string widePath = zarn::toWide(path);
    for (bool header : {true, false}) {
        meatparser_private::CsvParser parser(delimiter, header);
        readAll(parser, widePath);
    }

    try {
        meatparser::CsvHandler text(zarn::toWide(std::string(reinterpret_cast<const char*>(data), size)));
        bool more = false;
        for (int fields = 0; fields < 100000 && !(text.exhausted() && !more); ++fields)
            text.readField(more, delimiter);
    } catch (const zarn::exception&) {
    }
    return 0;
}
