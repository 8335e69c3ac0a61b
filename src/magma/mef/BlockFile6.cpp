/*
 * Maps layer kind codes to names and back, and keeps the directory's entries in the order they
 * were added, found by a linear search on the name. read() and write() follow the header's layout:
 * names are cut at the first zero byte when read and padded with zero bytes when written.
 */
#include "magma/mef/BlockFile6.h"

#include <cstring>

namespace magma {
namespace {

struct KindName {
    int kind;
    const char* name;
};
constexpr KindName kindNames[] = {{1, "icon"}, {2, "line"}, {4, "area"},
                                  {8, "link"}, {16, "text"}, {32, "mark"}};

}  // namespace

// Every result is a string literal, so the returned pointer stays valid for the whole run.
const char* mefKindName(int kind) {
    for (const auto& k : kindNames)
        if (k.kind == kind) return k.name;
    return "none";
}

// The whole stored name must equal one of the six names, so "none" and any other text give 0.
int BlockFile6::layerKind() const {
    for (const auto& k : kindNames)
        if (kindName == k.name) return k.kind;
    return 0;
}

void BlockFile6::setLayerKind(int kind) { kindName = mefKindName(kind); }

void BlockFile6::addEntry(const std::string& name, uint32_t offset) {
    // Names are cut to the eight bytes the field holds; duplicate names are kept, and find()
    // returns the first.
    items.push_back({name.substr(0, 8), offset});
}

BlockFileEntry6* BlockFile6::find(const std::string& name) {
    for (auto& e : items)
        if (e.name == name) return &e;
    return nullptr;
}

const BlockFileEntry6* BlockFile6::find(const std::string& name) const {
    for (const auto& e : items)
        if (e.name == name) return &e;
    return nullptr;
}

int64_t BlockFile6::offsetOf(const std::string& name) const {
    const BlockFileEntry6* e = find(name);
    return e ? int64_t(e->offset) : -1;
}

void BlockFile6::read(ByteReader& in) {
    items.clear();
    if (in.u8() != formatVersion) ByteReader::fail("not a graphic entity file of format 6");
    char kind[4];
    in.raw(kind, 4);
    kindName.assign(kind, strnlen(kind, 4));
    uint32_t n = in.u8();
    for (uint32_t i = 0; i < n; ++i) {
        char name[8];
        in.raw(name, 8);
        BlockFileEntry6 e;
        e.name.assign(name, strnlen(name, 8));
        e.offset = in.u32();
        items.push_back(e);
    }
}

void BlockFile6::write(ByteWriter& out) const {
    out.u8(formatVersion);
    char kind[4] = {0, 0, 0, 0};
    std::memcpy(kind, kindName.data(), std::min<size_t>(4, kindName.size()));
    out.raw(kind, 4);
    out.u8(uint32_t(items.size()));
    for (const auto& e : items) {
        char name[8] = {};
        std::memcpy(name, e.name.data(), std::min<size_t>(8, e.name.size()));
        out.raw(name, 8);
        out.u32(e.offset);
    }
}

}  // namespace magma
