#pragma once
// DbfParser: a dBase table, read with shapelib through ShapelibFiles; the
// attribute half of a shapefile (record i belongs to shape i) or a table on
// its own.
//
// Columns: one per field, with its decoded name (at most 32 characters),
// width and decimals. Library types: string, logical, date (YYYYMMDD as
// stored) and the others it reports as strings are text (0); integer is 1;
// double is 4 (real). A table without fields fails ("Can't read columns from
// table."), as does a field of invalid type ("Unknown column type in
// table.") or a field that does not fit its record.
//
// Texts (values and field names) are decoded in the table's code page
// (CodePage.h): the one its ".cpg" file names, else the one its
// language-driver byte names, else UTF-8; a ".cpg" naming a code page this
// system does not know is read as UTF-8 and noted once.
//
// Values: a null value (shapelib's test: runs of "*", "00000000" dates, "?"
// logicals, empty numbers) is an empty text; CR LF, then LF, then CR become
// one space each. A record flagged deleted is left out (recordLeftOut, with
// empty values) and noted. A header announcing more records than the file
// holds is cut to the records held, and noted.
//
// findColumn: the whole name without regard to case first, then the first
// ten characters (the length of a dBase field name) without regard to case.
#include <memory>
#include <string>

#include "meatparser/CodePage.h"
#include "meatparser/MeatParser.h"
#include "meatparser/ShapelibFiles.h"

namespace meatparser_private {

class DbfParser : public meatparser::MeatParser {
public:
    DbfParser();
    ~DbfParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;
    int32_t findColumn(const std::u16string& name) const override;

    // The files the library reads (to read from memory instead).
    meatparser::ShapelibFiles& files() { return shapelib; }
    // The code page the texts are decoded in.
    const std::string& codePage() const { return decoder->codePage(); }
    int32_t recordsRead() const { return read; }

private:
    bool readColumns();
    void chooseCodePage(const std::string& path);
    void cutToFileSize(const std::string& path);

    meatparser::ShapelibFiles shapelib;
    DBFHandle handle = nullptr;
    std::unique_ptr<meatparser::TextDecoder> decoder;
    int32_t read = 0;
};

}  // namespace meatparser_private
