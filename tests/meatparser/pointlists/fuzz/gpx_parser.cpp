// libFuzzer target: GpxParser over arbitrary bytes (open, every record, rewind,
// every record again), clean under the address and undefined-behaviour
// sanitizers.
#include "ParserFuzz.h"
#include "meatparser/GpxParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static meatparser_private::GpxParser parser;
    fuzz_support::run(parser, "input.gpx", data, size);
    return 0;
}
