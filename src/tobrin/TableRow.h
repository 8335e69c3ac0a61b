#pragma once
// How one row of a table source becomes a map object; shared by the raw table
// connections (CSV, dBase, photographs) and the SQL connection, which differ
// only in where their rows come from.
//
// A row is its values in column order. Its position comes from one to four
// coordinate columns through the shared coordinate adapter; with a position
// it becomes one icon labelled with the text columns' values joined by " ",
// or one mark carrying the PNG picture its mark column names. Rows without a
// position, and mark rows whose picture is not a readable PNG file, add no
// map object.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "import/SourceWarnings.h"
#include "magma/model/MpvElements.h"

namespace styles {
class ImportStyle;
class StyleList;
}  // namespace styles

namespace tobrin {

class TobrinConvertor;

using CoordinateColumns = std::array<int32_t, 4>;
using Row = std::vector<std::u16string>;

// The row's value of a column; empty for -1 and columns past the row's end.
const std::u16string& columnValue(const Row& row, int32_t column);

// The column number of each coordinate input name (exact match, the last of
// several equal columns wins), -1 for a name no column has.
CoordinateColumns matchCoordinateColumns(const std::vector<std::u16string>& columns,
                                         const std::vector<std::u16string>& names);

// The row's position through the adapter: every coordinate input below the
// adapter's value count must be non-empty and convert. False leaves the
// position unknown and gives the reason (a source warning). With
// decimalComma a "," of a coordinate text is read as the decimal point.
bool convertRowPosition(TobrinConvertor& convertor, const CoordinateColumns& coordColumn,
                        const Row& row, magma::TmPoint<int32_t>& at, const char*& reason,
                        bool decimalComma = false);

// The element every object of a row starts from: the "import" sheet, the
// vendor number, the number and kind of the style the row's value in the
// style column picks (the default style without a style column or a style
// of that value), position unknown.
magma::MpvBase<int32_t> rowElement(const styles::StyleList& list, const Row& row, int32_t styleColumn);

// Adds the row's object at a known position to the record: an icon (kind 1)
// labelled with the text columns' values, or a mark (kind 32) with the PNG
// picture named by the mark column. Other kinds add nothing. A mark picture
// that is too large or not a PNG file is counted in the warnings with the
// row's number.
void addRowObject(magma::MpvElements<int32_t>& record, const magma::MpvBase<int32_t>& element,
                  const Row& row, const std::vector<int32_t>& textColumns, int32_t markColumn,
                  import::SourceWarnings& warnings, int64_t rowNumber);

}  // namespace tobrin
