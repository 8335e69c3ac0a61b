#pragma once
// The process-wide table between the string ids of map sheets and their
// 16-bit sheet numbers. Built on first use; sheets discovered at run time
// (imported sheets of other runs) extend it with dynamic numbers from 220 on.
#include <cstdint>
#include <map>
#include <string>

namespace import {

class SheetRegistry {
public:
    static constexpr uint16_t unknownNumber = 0xFFFF;
    static constexpr uint16_t firstDynamicNumber = 220;

    // The one registry of the process, holding the built-in sheets.
    static SheetRegistry& instance();

    // An empty registry (no built-in sheets); instance() fills its own.
    SheetRegistry();

    // Records both directions; raises maxNumber when needed.
    void add(const std::string& name, uint16_t number);

    // The number of a name, or 0xFFFF for an unknown name.
    uint16_t idOf(const std::string& name) const;
    // idOf("import"), kept at hand: every imported object carries it.
    uint16_t importNumber() const { return importNum; }
    // The name of a number, or "" for an unknown number.
    const std::string& nameOf(uint16_t number) const;

    uint16_t maxNumber() const { return maxNum; }
    // Hands out the next number for a sheet discovered at run time.
    uint16_t nextDynamicNumber() { return nextDynamic++; }

    // The vendor number stamped on imported objects.
    static constexpr uint16_t vendorNumber() { return 255; }

    // True when the name ends with "_osm" or contains "_osm_".
    static bool isOsmSheet(const std::string& name);

private:
    void addBuiltIn();

    std::map<std::string, uint16_t> byName;
    std::map<uint16_t, std::string> byNumber;
    uint16_t maxNum = 0;
    uint16_t importNum = unknownNumber;
    uint16_t nextDynamic = firstDynamicNumber;
    const std::string emptyName;
};

}  // namespace import
