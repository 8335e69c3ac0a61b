#pragma once
// The one interface through which the importer reads a source. Calling order
// of one import:
//   createConnection (core) -> open -> [setCoordinateColumns] -> [setStyles]
//   -> setProperty (for the meaning) -> count -> { next, values }*
//   -> isOpen/close -> releaseConnection (core)
// Each next() refills record() with the map objects of one source record
// (none when the record has no usable position); values() gives its
// attribute values in the order of columnNames().
//
// Slots in order: caption, sourceTitle, open, close, isOpen, lastError,
// columnNames, count, distinctValues, coordinateMode, setCoordinateColumns,
// supportedMeanings, styleMode, setStyles, buildDistinctStyles, setProperty,
// next, values, destructor.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import/SourceWarnings.h"
#include "magma/model/MpvElements.h"

namespace styles {
class ImportStyle;
class StyleList;
}  // namespace styles

namespace import {

// Property kinds of setProperty.
enum ConnectionProperty : int32_t {
    PropertyMarkColumn = 9,    // the column whose value names a mark's picture file
    PropertyTextColumn = 32,   // a column whose value goes into an icon's label; -1 clears
};

class ImportDataConnection {
public:
    using Record = magma::MpvElements<int32_t>;

    ImportDataConnection(std::string identifier, std::u16string caption);
    ImportDataConnection(const ImportDataConnection&) = delete;
    ImportDataConnection& operator=(const ImportDataConnection&) = delete;

    // The caption given at creation.
    virtual std::u16string caption() const;
    // A title of the source for display, built from the open string.
    virtual std::u16string sourceTitle(const std::u16string& openConfig) const = 0;
    // Opens the source; false with a reason in lastError().
    virtual bool open(const std::u16string& openConfig) = 0;
    // Closes the source. The base part empties the style list back to its
    // default style, clears the text columns and forgets the style and mark
    // columns.
    virtual void close();
    virtual bool isOpen() const = 0;
    virtual std::string lastError() const = 0;
    // The attribute column names of the source.
    virtual std::vector<std::u16string> columnNames() const = 0;
    // The number of records of the source.
    virtual int32_t count() const = 0;
    // The different non-empty values of a column, collected from the first
    // records until `limit` different values are found. GIS sources count
    // only records of the data meaning (0: every record).
    virtual std::set<std::u16string> distinctValues(const std::u16string& column, int32_t limit,
                                                    int32_t meaning = 0) = 0;
    // 0: the source needs no coordinate columns and no recipe; otherwise the
    // importer calls setCoordinateColumns.
    virtual int32_t coordinateMode() const = 0;
    // The coordinate recipe and the one to four columns holding coordinates,
    // a postcode or an address.
    virtual void setCoordinateColumns(const std::string& recipe,
                                      const std::vector<std::u16string>& columnNames) = 0;
    // Bitwise OR of the data meanings the source can deliver.
    virtual int32_t supportedMeanings() const = 0;
    // 0: the source ignores configured styles; otherwise the importer calls
    // setStyles.
    virtual int32_t styleMode() const = 0;
    // Copies the configured styles; a non-empty column name makes that
    // column's value select each record's style.
    virtual void setStyles(const styles::StyleList& styles, const std::u16string& styleColumnName) = 0;
    // Fills a style list with one style per distinct value of a column (at
    // most `limit`); complete tells whether every value got its style.
    virtual void buildDistinctStyles(styles::StyleList& styles, const std::u16string& column,
                                     int32_t limit, int32_t meaning, bool& complete) = 0;
    // Kind 9: the mark column := value. Kind 32: value -1 clears the text
    // columns, any other value is appended. Other kinds are ignored.
    virtual void setProperty(int32_t value, int32_t kind);
    // Moves to the next record and fills record(); the first call gives the
    // first record; false at the end.
    virtual bool next() = 0;
    // The attribute values of the current record, in the order of columnNames().
    virtual std::vector<std::u16string> values() const = 0;
    // The same values copied into `out`, whose strings' memory is reused.
    virtual void valuesInto(std::vector<std::u16string>& out) const { out = values(); }
    virtual ~ImportDataConnection();

    // Reading in two parts, for a source whose rows are read on one thread
    // and made into map objects on another. readRow() reads the next row's
    // values (and what makeRecord needs) into `row`, false at the end or on
    // an error (failed()); makeRecord() turns a row into its record, with the
    // warnings next() would count, and uses nothing readRow() touches, so it
    // may run on another thread while the next rows are read. Rows must be
    // made in the order they were read. next() is readRow() and makeRecord()
    // together. Only a connection whose splitsRows() is true serves these.
    struct SourceRow {
        std::vector<std::u16string> values;
        int64_t number = 0;   // 1-based row number
        uint32_t marks = 0;   // what the reading saw, for makeRecord's warnings
    };
    virtual bool splitsRows() const { return false; }
    virtual bool readRow(SourceRow&) { return false; }
    virtual void makeRecord(const SourceRow&, Record& record) { record.clear(); }

    // Whether the last next() that returned false stopped on an error (a
    // failed query, a read broken off) rather than at the end of the records;
    // the reason is in lastError(). A failed read must fail the import.
    virtual bool failed() const { return false; }

    const std::string& identifier() const { return id; }
    const Record& record() const { return current; }
    const styles::StyleList& styleList() const { return *styleListPtr; }
    // The list's default style (entry 0).
    const styles::ImportStyle& defaultStyle() const;
    const std::vector<int32_t>& textColumns() const { return texts; }
    int32_t styleColumn() const { return styleCol; }
    int32_t markColumn() const { return markCol; }
    // Problems counted while the source was read (records or vertices left
    // out, values read in another encoding...). Connections clear it in
    // open(); the importer reports it after loading.
    const SourceWarnings& warnings() const { return sourceWarnings; }

protected:
    styles::StyleList& styles() { return *styleListPtr; }

    std::string id;
    std::u16string captionText;
    Record current;
    std::unique_ptr<styles::StyleList> styleListPtr;
    std::vector<int32_t> texts;
    int32_t styleCol = -1;
    int32_t markCol = -1;
    SourceWarnings sourceWarnings;
};

}  // namespace import
