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

#include "magma/model/TmPoint.h"

namespace filedriver {
class FileDriver;
}

namespace magma::cache_lines {

// Appends the UTF-8 form of the text.
void appendUtf8(std::string& out, std::u16string_view text);
// Decodes UTF-8 bytes into 16-bit characters: 4- to 6-byte sequences and
// bytes that cannot begin a sequence give '?'.
void decodeUtf8(std::string_view bytes, std::u16string& out);

// Reads the line that starts at `offset` (without its line feed) into out,
// in small reads: meant for a plain (unbuffered) file read at scattered
// places. False when the offset lies at or beyond `fileSize`.
// The first read takes `firstRead` bytes (1 to 256; the callers pass a little
// more than the file's average line), further ones 256.
bool readLineAt(filedriver::FileDriver& file, uint32_t offset, uint32_t fileSize, std::string& out,
                uint32_t firstRead = 256);
// A first read that covers a line of the average length with room to spare.
uint32_t firstReadFor(uint32_t fileSize, int32_t lines);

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

}  // namespace magma::cache_lines
