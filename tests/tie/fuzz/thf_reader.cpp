// Fuzz target: a prefix index file of arbitrary bytes beside a fixed
// relation; loading refuses it or its lookups return only rows that a scan
// returns.
#include "indexFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    indexFuzz::run(data, size, u"places_NAME.thf");
    return 0;
}
