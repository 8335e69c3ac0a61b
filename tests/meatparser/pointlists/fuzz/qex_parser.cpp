// libFuzzer target: QexParser over arbitrary bytes (open, every record, rewind,
// every record again), clean under the address and undefined-behaviour
// sanitizers.
#include "ParserFuzz.h"
#include "meatparser/QexParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static meatparser_private::QexParser parser;
    fuzz_support::run(parser, "input.xml", data, size);
    return 0;
}
