/*
 * Turns one row of a table source into map objects. The coordinate columns are matched by name
 * once. For each row, convertRowPosition writes the coordinate texts into the shared adapter's
 * inputs and converts them, and rowElement builds the base element from the style the row picks.
 * addRowObject then adds an icon or a mark. The element comes out of rowElement with no position,
 * and addMark takes the mark's point from the element, so the caller must set the converted
 * position before addRowObject.
 */
#include "tobrin/TableRow.h"

#include "import/SheetRegistry.h"
#include "magma/model/MpvObject.h"
#include "pictures/PictureReader.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/TobrinConvertor.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tobrin {

namespace {

// This empty string has static lifetime, so columnValue can return a reference for missing columns
// without copying.
const std::u16string noValue;

// Reasons of the source warnings.
constexpr const char* reasonNoCoordinate = "Records with a coordinate column missing or empty left out";
// The reasons are returned through `reason` as plain pointers, and their static lifetime lets
// callers keep them.
constexpr const char* reasonUnreadable = "Records with an unreadable coordinate text left out";
constexpr const char* reasonNotConverted =
    "Records with a position outside the world range or that failed to convert left out";

// The label is built from the text columns. With no text columns the joined label is empty.
void addIcon(magma::MpvElements<int32_t>& record, const magma::MpvBase<int32_t>& element,
             const Row& row, const std::vector<int32_t>& textColumns) {
    magma::MpvView<int32_t> icon;
    icon.base = element;
    // The label: the text columns' values joined by a space (record.add
    // copies it; the joined text's memory is kept from row to row).
    if (textColumns.size() == 1) {
        icon.text = columnValue(row, textColumns.front());
    } else {
        // Each thread has its own buffer, so conversions on different threads do not share it.
        thread_local std::u16string joined;
        joined.clear();
        for (size_t i = 0; i < textColumns.size(); ++i) {
            if (i) joined += u' ';
            joined += columnValue(row, textColumns[i]);
        }
        icon.text = joined;
    }
    record.add(icon);
}

void addMark(magma::MpvElements<int32_t>& record, const magma::MpvBase<int32_t>& element,
             const std::u16string& path, import::SourceWarnings& warnings, int64_t rowNumber) {
    std::u16string ext = zarn::extension(path);
    // Only the extensions "png" and "PNG" are tried. Other paths, including an empty mark value,
    // add nothing and give no warning.
    if (ext != u"png" && ext != u"PNG") return;
    try {
        std::vector<uint8_t> bytes;
        switch (pictures::readMarkPicture(path, bytes)) {
        case pictures::MarkPicture::TooLarge:
            warnings.add("Mark pictures larger than 1 MiB left out", rowNumber, path);
            return;
        case pictures::MarkPicture::NotPng:
            // The map keeps the bytes as a PNG file: anything else would give
            // a picture no reader can show.
            warnings.add("Mark pictures that are not PNG files left out", rowNumber, path);
            return;
        case pictures::MarkPicture::Read:
            break;
        }
        // The mark takes its point from the element, so the element's position must already be
        // set. The sheet, category and style are copied from the element.
        magma::MpvObject<int32_t> mark =
            magma::MpvObject<int32_t>::markObject(element.point(), magma::MarkPngFile, std::move(bytes));
        mark.base.sheet = element.sheet;
        mark.base.category = element.category;
        mark.base.style = element.style;
        record.add(mark.view());
    } catch (const zarn::exception& ex) {
        // A failure while reading the picture is logged, and the row gets no mark.
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    }
}

}  // namespace

const std::u16string& columnValue(const Row& row, int32_t column) {
    // A negative column or a column past the row's end gives the shared empty value.
    return column >= 0 && size_t(column) < row.size() ? row[size_t(column)] : noValue;
}

// Names after the fourth are ignored. For example, columns {"x","y","x"} with names {"x","y"} give
// {2,1,-1,-1}.
CoordinateColumns matchCoordinateColumns(const std::vector<std::u16string>& columns,
                                         const std::vector<std::u16string>& names) {
    CoordinateColumns coordColumn{-1, -1, -1, -1};
    for (size_t j = 0; j < columns.size(); ++j)
        for (size_t i = 0; i < names.size() && i < coordColumn.size(); ++i)
            if (names[i] == columns[j]) coordColumn[i] = int32_t(j);
    return coordColumn;
}

bool convertRowPosition(TobrinConvertor& convertor, const CoordinateColumns& coordColumn,
                        const Row& row, magma::TmPoint<int32_t>& at, const char*& reason,
                        bool decimalComma) {
    at = magma::TmPoint<int32_t>::none();
    // These defaults make every early return report a missing coordinate with no position.
    reason = reasonNoCoordinate;
    uint32_t n = convertor.valueCount();
    // An adapter that expects no values cannot place any row.
    if (n == 0) return false;
    for (uint32_t i = 0; i < n; ++i) {
        // An input index past the four coordinate columns reads as empty and stops the conversion.
        const std::u16string& value = i < coordColumn.size() ? columnValue(row, coordColumn[i]) : noValue;
        if (value.empty()) return false;
        std::u16string& input = convertor.values()[i];
        input = value;
        // Every comma of each input is replaced, so "51,5" becomes "51.5".
        if (decimalComma)
            for (char16_t& c : input)
                if (c == u',') c = u'.';
    }
    magma::TmPoint<int32_t> converted = magma::TmPoint<int32_t>::none();
    bool done = convertor.convert(converted);
    // The reason is set even on success, but callers read it only when the result is false.
    reason = convertor.lastFailure() == TobrinConvertor::Failure::Unreadable ? reasonUnreadable
                                                                             : reasonNotConverted;
    // A postcode reason from the adapter replaces the general reason.
    if (const char* postcode = convertor.postcodeFailureReason()) reason = postcode;
    if (!done) return false;
    at = converted;
    // A conversion that succeeds but gives no position still counts as a failure.
    return !at.isNone();
}

magma::MpvBase<int32_t> rowElement(const styles::StyleList& list, const Row& row, int32_t styleColumn) {
    const styles::ImportStyle& style =
        styleColumn >= 0 ? *list.findStyle(columnValue(row, styleColumn)) : *list.defaultStyle();
    magma::MpvBase<int32_t> element;
    element.sheet = import::SheetRegistry::instance().importNumber();
    element.category = import::SheetRegistry::vendorNumber();
    // The style's model index is narrowed to 8 bits and its meaning to 16 bits.
    element.style = uint8_t(style.modelIndex());
    element.kind = uint16_t(style.meaning());
    element.setPoint(magma::TmPoint<int32_t>::none());
    return element;
}

void addRowObject(magma::MpvElements<int32_t>& record, const magma::MpvBase<int32_t>& element,
                  const Row& row, const std::vector<int32_t>& textColumns, int32_t markColumn,
                  import::SourceWarnings& warnings, int64_t rowNumber) {
    // A kind other than icon or mark adds nothing.
    if (element.kind == magma::KindIcon) addIcon(record, element, row, textColumns);
    if (element.kind == magma::KindMark)
        addMark(record, element, columnValue(row, markColumn), warnings, rowNumber);
}

}  // namespace tobrin
