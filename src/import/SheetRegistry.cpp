#include "import/SheetRegistry.h"

namespace import {

namespace {

struct BuiltInSheet {
    const char* name;
    uint16_t number;
};

// The built-in sheets. Only the rows this project has been given are held
// here: the general sheets at the start of the table and the last rows of
// the region sheets. The region names between them are not known to us and
// are deliberately not made up; an installed sheet with such a name is not
// recognised until its row is added here.
constexpr BuiltInSheet builtInSheets[] = {
    {"user", 1},
    {"common", 2},
    {"import", 3},
    {"earth_ta", 4},
    {"sample", 5},
    {"sample_continent", 6},
    {"openstreetmap", 7},
    {"openstreetmap_continent", 8},
    {"earth_osm", 9},
    {"britain_ta", 10},
    {"britain_ta_north", 11},
    {"britain_ta_south", 12},
    {"britain_ta_center", 13},
    {"britain_ta_pcd", 14},
    {"palestine_osm", 2343},
    {"outerworld_osm", 2344},
    {"india_ze", 2400},
    {"romania_sbs", 2401},
};

}  // namespace

SheetRegistry& SheetRegistry::instance()
{
    static SheetRegistry registry = [] {
        SheetRegistry r;
        r.addBuiltIn();
        return r;
    }();
    return registry;
}

SheetRegistry::SheetRegistry() = default;

void SheetRegistry::addBuiltIn()
{
    for (const BuiltInSheet& sheet : builtInSheets)
        add(sheet.name, sheet.number);
}

void SheetRegistry::add(const std::string& name, uint16_t number)
{
    byName[name] = number;
    byNumber[number] = name;
    if (name == "import")
        importNum = number;
    if (number > maxNum)
        maxNum = number;
}

uint16_t SheetRegistry::idOf(const std::string& name) const
{
    auto it = byName.find(name);
    return it == byName.end() ? unknownNumber : it->second;
}

const std::string& SheetRegistry::nameOf(uint16_t number) const
{
    auto it = byNumber.find(number);
    return it == byNumber.end() ? emptyName : it->second;
}

bool SheetRegistry::isOsmSheet(const std::string& name)
{
    static const std::string suffix = "_osm";
    bool endsWith = name.size() >= suffix.size()
        && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return endsWith || name.find("_osm_") != std::string::npos;
}

}  // namespace import
