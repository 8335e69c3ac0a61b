#pragma once
// MidParser: the attribute half of a MapInfo interchange data set, the MID
// file. Every line is one record (a blank line is a record of empty values),
// its fields split by the CSV reader (CsvHandler) at the delimiter the MIF
// header names and decoded in the MIF's character set (SourceCharset). With
// a column count set, a record is padded with empty values or cut to it, so
// that records never shift against the MIF's objects.
//
// The delimiter (property 1), character set (4) and column count (5) must be
// set before open: open counts the lines.
#include <memory>
#include <string>
#include <vector>

#include "meatparser/MeatParser.h"
#include "meatparser/SourceCharset.h"

namespace filedriver {
class FileDriver;
}

namespace meatparser {
class TextLines;
}

namespace meatparser_private {

class MidParser : public meatparser::MeatParser {
public:
    MidParser();
    ~MidParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;
    std::string property(int32_t which) const override;
    bool setProperty(int32_t which, const std::string& text) override;

private:
    void splitFields();

    std::unique_ptr<filedriver::FileDriver> stream;
    std::unique_ptr<meatparser::TextLines> lines;
    meatparser::SourceCharset decoder;
    std::string charsetName;
    char16_t delimiter = u'\t';
    int32_t columnCount = -1;
    int32_t read = 0;
    std::u16string line;
    std::vector<uint8_t> lineBreaks;
};

}  // namespace meatparser_private
