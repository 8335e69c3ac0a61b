#pragma once
// Little-endian numbers in the engine's index files.
#include <cstdint>

namespace tie_engine {

// An unsigned number of `width` bytes (1 to 8).
inline uint64_t getLe(const uint8_t* p, uint32_t width) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

inline void putLe(uint8_t* p, uint32_t width, uint64_t v) {
    for (uint32_t i = 0; i < width; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint32_t getU32(const uint8_t* p) { return uint32_t(getLe(p, 4)); }
inline void putU32(uint8_t* p, uint32_t v) { putLe(p, 4, v); }

}  // namespace tie_engine
