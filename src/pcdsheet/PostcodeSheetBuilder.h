#pragma once
// Builds installed postcode sheets from a CSV of postcodes with positions,
// with the system's own writers: the sheets that placement by postcode
// reads, for tests, benchmarks and anyone who wants to see it work.
//
// Input: a UTF-8 CSV whose header row names the columns "postcode", "lon"
// and "lat" (degrees, a decimal point) and optionally "area" (a closed
// outline, "lon lat;lon lat;..." in degrees, at least three vertices; the
// first vertex need not be repeated). A row with empty "lon" and "lat" is a
// postcode without a position.
//
// Output, below the output folder:
//   folders/<packed id>/   the packed postcode sheet: "id.tm6" (purpose
//                          postcode) and the relation "db_postcode" with
//                          NAME (the postcode upper-cased without spaces),
//                          PACK2 and PACK3 (tie_deps/PackedPosition.h),
//                          one row per distinct postcode (its first row),
//                          and its NAME index "db_postcode_NAME.thf"
//   folders/<area id>/     the area sheet: "id.tm6", the relation
//                          "pcd_area" with NAME and UNID (0, 1, ... by first
//                          appearance) and its NAME index, the entity file "33.mef" with one
//                          object of category 33 per row with a position (a
//                          point, or an area when the CSV has the "area"
//                          column), and the link tables "tie_2_d2m.tth"
//                          (UNID, 33 -> PLOT, MEAT) and "tie_2_m2d.tth"
//                          (33, PLOT, MEAT -> UNID)
//   archives/<id>.mca      each sheet packed
//   folders.idc, archives.idc   IDC files installing the folders or the
//                          archives
// Positions are rounded to the map unit (a thousandth of an arc second); the
// packed relation keeps them to 64 units, the entity file to the grid of its
// plots (32 units). Rows with the same postcode share one UNID, so an area
// with several objects is placed at their mean; an area row without an
// outline (or a point row without a position) gives a UNID without objects.
#include <cstdint>
#include <string>
#include <vector>

#include "magma/model/TmPoint.h"

namespace pcdsheet {

struct PostcodeRow {
    std::u16string postcode;
    bool hasPosition = false;
    magma::TmPoint<int32_t> at{0, 0};           // map units
    std::vector<magma::TmPoint<int32_t>> area;  // map units, not closed
    int64_t line = 0;                           // 1-based record number
};

struct BuildOptions {
    std::string packedId = "britain_ta_pcd";
    std::string areaId = "britain_ta_north";
    bool packedSheet = true;
    bool areaSheet = true;
    bool wideNames = false;   // NAME as a wide text (else narrow)
    bool archives = true;     // also pack each sheet into archives/<id>.mca
};

// Map units of a position in degrees: llround(degrees x 3600000).
int32_t mapUnits(double degrees);
// The packed pair of a position; false when it lies outside what PACK2 and
// PACK3 can hold.
bool encodePack(magma::TmPoint<int32_t> at, int32_t& pack2, int32_t& pack3);
// The postcode as NAME holds it: upper-cased, spaces removed.
std::u16string postcodeName(std::u16string_view postcode);

class PostcodeSheetBuilder {
public:
    explicit PostcodeSheetBuilder(BuildOptions options = {});

    // Reads the CSV; false with error() for a file that cannot be read, a
    // missing column or a malformed value (naming the record).
    bool read(const std::u16string& csvPath);
    // The same from the CSV text.
    bool readText(const std::u16string& text);
    const std::vector<PostcodeRow>& rows() const { return input; }

    // Writes the sheets and the IDC files below the folder; false with
    // error() on failure.
    bool build(const std::u16string& outputFolder);

    const std::string& error() const { return problem; }

private:
    bool fail(const std::string& text);
    void writePackedSheet(const std::u16string& folder);
    void writeAreaSheet(const std::u16string& folder);
    void writeIdc(const std::u16string& path, const std::u16string& atlasFolder);

    BuildOptions options;
    std::vector<PostcodeRow> input;
    bool hasAreaColumn = false;
    std::string problem;
};

}  // namespace pcdsheet
