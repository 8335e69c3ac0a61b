// libFuzzer target: Ov2Parser over arbitrary bytes (open, every record, rewind,
// every record again), clean under the address and undefined-behaviour
// sanitizers.
#include "ParserFuzz.h"
#include "meatparser/Ov2Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static meatparser_private::Ov2Parser parser;
    fuzz_support::run(parser, "input.ov2", data, size);
    return 0;
}
