#pragma once
// TextLines: reads a text file of the file layer line by line through a
// block buffer. A line ends at LF, CR LF or a lone CR (the end is not part of
// the line); the last line needs no end. Lines have no length limit.
// Errors of the file layer are thrown as zarn::exception.
#include <cstdint>
#include <string_view>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace meatparser {

class TextLines {
public:
    explicit TextLines(filedriver::FileDriver& stream);

    // The next line, valid until the next call; false at the end of the file.
    bool next(std::string_view& line);
    // The byte offset just after the line ends of the last line read (where
    // the next line starts).
    int64_t offset() const { return base + int64_t(begin); }
    // The 1-based number of the last line read (counted from the last seek).
    int64_t lineNumber() const { return number; }
    // Continues at a byte offset, counting lines from firstLine on.
    void seek(int64_t position, int64_t firstLine);

private:
    bool fill();

    filedriver::FileDriver& file;
    std::vector<char> buffer;
    size_t begin = 0;   // first unread byte
    size_t end = 0;     // end of the bytes read
    int64_t base = 0;   // file offset of buffer[0]
    int64_t number = 0;
    bool atEnd = false;
};

}  // namespace meatparser
