#pragma once
// CsvParser: the parser of delimited tables. It serves the CSV connection
// (comma-separated, first row holds the column names); a table without a
// header row is read the same way. (The MID file of the MapInfo connection
// has a parser of its own, MidParser, whose records are lines.) Fields are
// read with CsvHandler (UTF-8, quoting rules there).
//
// open counts the records in one pass over the file (with a header row the
// header is not a record); counting stops at the end of the input or at the
// first record that is nothing but an empty quoted field. A record has as
// many values as fields, whatever the number of columns; line breaks inside
// quoted fields other than the first become spaces.
//
// A comma-separated table with a header row whose header holds no comma
// outside quotes, but ';', TAB or '|' outside quotes, is read with that
// character as its delimiter (the one met most often; on a tie ';' before
// TAB before '|'): what spreadsheets write in countries whose decimal mark is
// the comma. delimiter() is the one in effect for the open file.
#include <memory>
#include <string>
#include <vector>

#include "meatparser/MeatParser.h"

namespace filedriver {
class FileDriver;
}

namespace meatparser {
class CsvHandler;
}

namespace meatparser_private {

class CsvParser : public meatparser::MeatParser {
public:
    CsvParser(char16_t delimiter, bool headerRow);
    ~CsvParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;
    std::string property(int32_t which) const override;
    bool setProperty(int32_t which, const std::string& text) override;

    char16_t delimiter() const { return delim; }
    bool hasHeaderRow() const { return header; }
    int32_t recordsRead() const { return read; }
    int32_t recodedFields() const override { return recoded; }

private:
    void countRecords();
    void chooseDelimiter();
    bool readHeader();

    std::unique_ptr<filedriver::FileDriver> stream;
    std::unique_ptr<meatparser::CsvHandler> handler;
    char16_t configured;  // given at construction or by setProperty
    char16_t delim;       // in effect for the open file
    bool header;
    int32_t recoded = 0;
    std::u16string lastField;
    std::vector<uint8_t> lineBreaks;
    int32_t read = 0;
};

}  // namespace meatparser_private
