// libFuzzer target: CsvParser over arbitrary bytes (open, which counts, then
// every record), with and without a header row and with the delimiter picked
// by the first byte. The records read must match the count, and must equal
// what the handler's plain character-by-character reading (a buffered stream
// read one byte at a time) gives for the same bytes; the string-mode reader
// must survive the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <vector>

#include "filedriver/FileDriver.h"
#include "meatparser/CsvHandler.h"
#include "meatparser/CsvParser.h"
#include "support/TestFiles.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace {

const std::string& scratchFile()
{
    static const testing_support::TempDir folder;  // removed with the process
    static const std::string path = folder.file("input.csv");
    return path;
}

using Record = std::vector<std::u16string>;

std::vector<Record> readAll(meatparser_private::CsvParser& parser, const std::u16string& path, bool& opened)
{
    std::vector<Record> records;
    opened = parser.open(path);
    if (!opened)
        return records;
    for (;;) {
        bool more = parser.next();
        if (parser.values().empty())
            break;
        records.push_back(parser.values());
        if (!more)
            break;
    }
    if (static_cast<int32_t>(records.size()) != parser.count())
        __builtin_trap();
    return records;
}

// The records as the parser's rules give them, read one character at a time.
std::vector<Record> reference(const std::u16string& path, char16_t delimiter, bool& failed)
{
    std::vector<Record> records;
    failed = false;
    try {
        filedriver::FileDriver file(path, filedriver::OpenReadBuffered);
        meatparser::CsvHandler csv(file);
        for (;;) {
            bool more = false;
            std::u16string first = csv.readField(more, delimiter);
            if (first.empty() && !more)
                break;
            Record r{first};
            while (more) {
                std::u16string v = csv.readField(more, delimiter);
                std::u16string flat;
                for (size_t i = 0; i < v.size(); ++i) {
                    if (v[i] == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n')
                        ++i;
                    flat.push_back(v[i] == u'\r' || v[i] == u'\n' ? u' ' : v[i]);
                }
                r.push_back(flat);
            }
            records.push_back(r);
        }
    } catch (const zarn::exception&) {
        failed = true;
    }
    return records;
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
    bool opened = false;
    {
        meatparser_private::CsvParser parser(delimiter, true);
        readAll(parser, widePath, opened);
    }
    meatparser_private::CsvParser parser(delimiter, false);
    std::vector<Record> fast = readAll(parser, widePath, opened);
    bool failed = false;
    std::vector<Record> slow = reference(widePath, delimiter, failed);
    if (opened == failed || (opened && fast != slow))
        __builtin_trap();

    try {
        meatparser::CsvHandler text(zarn::toWide(std::string(reinterpret_cast<const char*>(data), size)));
        bool more = false;
        for (int fields = 0; fields < 100000 && !(text.exhausted() && !more); ++fields)
            text.readField(more, delimiter);
    } catch (const zarn::exception&) {
    }
    return 0;
}
