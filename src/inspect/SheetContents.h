#pragma once
// What an import wrote, read back with the system's own readers: the sheet
// identity "id.tm6", the configuration copy ("tobrin_config.dcb", else
// "tobrin_config.xml"), the map objects of "import.mef", the rows of the
// relation "import" and the two link tables between them.
//
// Objects are visited plot by plot, never held all at once; rows are held by
// ID (a sheet's rows fit in memory as its relation file does). Every reader
// failure becomes a zarn::exception naming the file.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/ImportConfig.h"
#include "inspect/Sheet.h"
#include "magma/model/MpvObject.h"
#include "magma/model/TmPoint.h"

namespace tie_engine {
class TthFile;
}

namespace inspect {

inline constexpr char16_t identityFile[] = u"id.tm6";
inline constexpr char16_t entityFile[] = u"import.mef";
inline constexpr char16_t relationFile[] = u"import.ttr";
inline constexpr char16_t mapToRowFile[] = u"tie_2_m2d.tth";
inline constexpr char16_t rowToMapFile[] = u"tie_2_d2m.tth";
inline constexpr char16_t configDcbFile[] = u"tobrin_config.dcb";
inline constexpr char16_t configXmlFile[] = u"tobrin_config.xml";

struct SheetIdentityText {
    std::u16string purpose, version, dataVersion, vendor, id, caption, boundaryText;
    std::optional<magma::TmRect<int32_t>> boundary;  // none when absent or unreadable
};

struct RelationRow {
    std::u16string name;
    std::u16string note;
};

// An object with where it sits: its plot and its number within the plot.
struct PlacedObject {
    int plot = 0;
    uint16_t meat = 0;
    int shift = 0;  // the plot's grid: positions are multiples of 2^shift
    const magma::MpvObject<int32_t>* object = nullptr;
};

class SheetContents {
public:
    explicit SheetContents(const Sheet& sheet);
    ~SheetContents();

    const Sheet& sheet() const { return source; }

    // "id.tm6" read as text elements. Throws when it is missing or not XML.
    SheetIdentityText identity() const;
    // The configuration copy; null when the sheet holds none that loads.
    const import::ImportConfig* configuration();
    // The distinct name of a style ("" for the default or an unknown one).
    std::u16string styleName(uint8_t style);

    // Calls visit for every object, plot by plot; stops early when visit
    // returns false. progress (may be empty) gets the count of plots done.
    void forEachObject(const std::function<bool(const PlacedObject&)>& visit,
                       const std::function<void(size_t done, size_t total)>& progress = {});

    // Every row of the relation, by ID. Throws on an unreadable relation.
    const std::map<uint32_t, RelationRow>& rows();

    // Link table lookups: the IDs stored for an object, the objects (plot,
    // meat) stored for an ID. Throws when a table cannot be read.
    std::vector<uint32_t> rowsOf(int plot, uint16_t meat);
    std::vector<std::pair<int, uint16_t>> objectsOf(uint32_t id);
    // Where the object's key sits in the object-to-row table: looking objects
    // up in this order walks the table front to back (an archive then
    // inflates each of its blocks once, not once per object).
    uint64_t rowsOfOrder(int plot, uint16_t meat);

    // Every row's object as (object key, ID), sorted by object key, from the
    // row-to-object table read in ID order (rows that lead to no object or
    // to several are left out). Throws when a table cannot be read.
    std::vector<std::pair<uint32_t, uint32_t>> objectIds();

private:
    tie_engine::TthFile& table(std::unique_ptr<tie_engine::TthFile>& held, const char16_t* name);

    const Sheet& source;
    std::optional<import::ImportConfig> config;
    bool configTried = false;
    std::optional<std::map<uint32_t, RelationRow>> rowsById;
    std::unique_ptr<tie_engine::TthFile> mapToRow;
    std::unique_ptr<tie_engine::TthFile> rowToMap;
};

// An object's plot and number in one key that sorts as they do.
inline uint32_t objectKey(int plot, uint16_t meat) { return uint32_t(plot) << 16 | meat; }

// Map units (thousandths of an arc second) to degrees and back.
inline double toDegrees(int32_t units) { return units / 3600000.0; }
int32_t toUnits(double degrees);

// The text of a message without the system's exception prefix.
std::string plainMessage(const char* text);

}  // namespace inspect
