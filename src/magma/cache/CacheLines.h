#pragma once
// Lines of the import cache's text files ("shape.txt", "texts.txt").
//
// A line is the UTF-8 form of one text, every 16-bit character written on
// its own in one to three bytes (as the file layer's writeUtf8 does), ended by
// a line feed (10). Texts inside a line are quoted with inner double quotes
// doubled, so a line feed inside a quoted text belongs to the line: a line
// ends at the first line feed outside double quotes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "magma/model/MpvObject.h"
#include "magma/model/TmPoint.h"

namespace filedriver {
class FileDriver;
}

namespace magma::cache_lines {

// Appends the UTF-8 form of the text.
void appendUtf8(std::string& out, std::u16string_view text);
// Appends the text as one CSV field in UTF-8, as CsvHandler::writeField
// writes it (one pass; it runs for every value the cache stores): enclosed
// in double quotes, inner double quotes doubled, NUL characters left out.
void appendCsvField(std::string& out, std::u16string_view value);
// Decodes UTF-8 bytes into 16-bit characters: 4- to 6-byte sequences and
// bytes that cannot begin a sequence give '?'.
void decodeUtf8(std::string_view bytes, std::u16string& out);

// Splits an attribute line as the cache writes it (every value enclosed in
// double quotes, inner double quotes doubled, values separated by commas)
// into its values, decoded from UTF-8; the strings of `values` are reused.
// False when the line does not have that form.
bool splitQuotedFields(std::string_view line, std::vector<std::u16string>& values);

// Reads an object's text line as appendObjectLine writes it for icons, lines
// and areas, into a fresh object (as fromText with field mask 0 does). False
// for other kinds or another form; the caller then reads it with fromText.
bool readObjectLine(std::string_view line, MpvObject<int32_t>& object);

// Appends an object's text line with field mask 0 (MpvText.h) in UTF-8, the
// same bytes as appendUtf8(toText(object, 0)), without the line feed: icons,
// lines and areas directly, other kinds through toText.
void appendObjectLine(std::string& out, const MpvView<int32_t>& object);

// Reads the kind and the points of an object's text line (field mask 0)
// without building the object: the point of icons, texts and marks, the
// vertices of lines, areas and links (none for a count below 1). False when
// the line does not have that shape; the caller then reads it in full.
bool scanPoints(std::string_view line, int32_t& kind, std::vector<TmPoint<int32_t>>& points);

// Reads a text file line by line from its start, in large blocks.
class LineReader {
public:
    explicit LineReader(filedriver::FileDriver& file);

    // The next line (without its line feed) and its offset; false at the end.
    bool next(std::string& line, uint32_t& offset);

private:
    bool fill();

    filedriver::FileDriver& file;
    std::vector<char> block;
    size_t begin = 0;       // first unread byte in the block
    size_t end = 0;         // bytes held in the block
    uint32_t blockOffset = 0;  // file offset of block[0]
    bool atEnd = false;
};

// Reads the lines that start at given offsets through one block of the
// file. Lines asked for at rising offsets (a walk through the file in its
// order that may skip lines) cost one read per block; a line outside the
// block reloads the block from its offset. The file must not change while
// the reader is in use.
class LineAtReader {
public:
    static constexpr size_t blockSize = 1 << 16;

    // `fileSize`: the bytes of the file that hold lines.
    LineAtReader(filedriver::FileDriver& file, uint32_t fileSize);
    // Reads through the caller's block (grown for lines longer than it).
    LineAtReader(filedriver::FileDriver& file, uint32_t fileSize, std::vector<char>& block);

    // The line at `offset` (without its line feed), valid until the next
    // call. False when the offset lies at or beyond the file's size or the
    // file gives fewer bytes than its size.
    bool lineAt(uint32_t offset, std::string_view& line);

private:
    bool load(uint32_t offset);

    filedriver::FileDriver& file;
    uint32_t fileSize;
    std::vector<char> ownBlock;
    std::vector<char>& block;
    uint32_t blockOffset = 0;  // file offset of block[0]
    size_t end = 0;            // bytes held in the block
};

}  // namespace magma::cache_lines
