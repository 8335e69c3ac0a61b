#pragma once
// CsvHandler: reads and writes delimited text fields over a UTF-8 file
// stream of the file layer (stream mode) or over a wide string (string mode).
//
// Reading a field (readField):
// - Blanks are space, and TAB unless TAB is the delimiter; line ends are CR,
//   LF and NUL. Leading blanks and, between records, runs of line ends
//   (blank lines) are skipped.
// - A field that starts with a double quote is quoted: delimiters and line
//   ends inside it belong to the value, a doubled double quote stands for
//   one, and whatever follows the closing quote up to the delimiter or line
//   end is dropped. A quoted field keeps its blanks; a plain field loses its
//   trailing blanks.
// - A double quote inside a plain field or after a closing quote throws
//   zarn::exception "invalid UTF-8 sequence in the input at position <n>"
//   (n: the read position just after that quote; bytes in stream mode,
//   characters in string mode).
// - `more` is in/out: on entry true when the previous field of the record
//   ended at a delimiter; on return true when another field of the same
//   record follows. Read a record by calling once with more = false and
//   again while more is true. A record that ends right after a delimiter gets
//   a last, empty field.
//
// UTF-8 decoding (stream mode): a byte below 0x80 is the character; a
// well-formed 2- or 3-byte sequence gives its 16-bit character, a 4-byte one
// '?'. A byte that does not continue a sequence ends it and is read afresh,
// so a delimiter, quote or line end is never part of a character. A field
// holding any byte that is not part of a well-formed sequence is read as
// Windows-1252 as a whole (recodedFields() counts such fields); fields of
// valid UTF-8 are not touched. At the first read from position 0 of a stream larger than 2 bytes a UTF-8
// byte order mark (EF BB BF) is skipped. Reading past the end gives NUL; the
// input counts as exhausted once a read went past the end.
//
// Writing a field (writeField): the value enclosed in double quotes, every
// inner double quote doubled, as UTF-8 in stream mode (one to three bytes per
// 16-bit character) or appended to the string in string mode (NUL
// characters left out). Delimiters and line ends are written by the caller.
//
// Stream mode has two ways of reading. By default every byte is read through
// the stream itself, so the stream's position always follows the fields read
// (the import cache seeks its working files between rows). With read-ahead,
// the handler reads the stream in large blocks and the stream's position runs
// ahead of the fields; finish() (and the destructor) put the stream back at
// the position after the last character read. A read-ahead handler must be
// the only user of its stream until then.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace meatparser {

class CsvHandler {
public:
    // Stream mode over an open file; reading starts at its current position.
    explicit CsvHandler(filedriver::FileDriver& stream, bool readAhead = false);
    // String mode: reads from position 0 of the text; writes append to it.
    explicit CsvHandler(std::u16string text);
    ~CsvHandler();
    CsvHandler(const CsvHandler&) = delete;
    CsvHandler& operator=(const CsvHandler&) = delete;

    // One field (see above).
    std::u16string readField(bool& more, char16_t delimiter);
    // The same into `out` (emptied first), reusing its memory.
    void readField(bool& more, char16_t delimiter, std::u16string& out);
    // Reads one field without keeping it; returns whether it was non-empty.
    // Faults are raised as by readField.
    bool skipField(bool& more, char16_t delimiter);

    // A whole record, as readField would give it field by field: the fields
    // go to values[0..n) (values is resized to n, its strings reused),
    // lineBreaks[i] is 1 when field i holds a CR or LF. Returns n (at least
    // 1; a single empty field is what an exhausted input gives).
    size_t readRecord(char16_t delimiter, std::vector<std::u16string>& values,
                      std::vector<uint8_t>& lineBreaks);
    // Reads a record without keeping it: the number of its fields, and
    // whether its first field was non-empty.
    size_t skipRecord(char16_t delimiter, bool& firstFilled);

    // Counts the records from here to the end of the input, or to the first
    // record that is a single empty field (which is not counted): what
    // calling skipRecord until then would give, in one pass.
    int64_t countRecords(char16_t delimiter);

    void writeField(std::u16string_view value);

    // Stream mode: hands the read position back to the stream (read-ahead)
    // and flushes it. Called when a reader or writer is done with a row.
    void finish();

    // The read position: the byte offset in the stream (it may run past the
    // size once the input is exhausted), or the character index in the text.
    int64_t position() const;
    // A read went past the end of the input.
    bool exhausted() const;
    // Fields read so far (by readField or readRecord) whose bytes were not
    // valid UTF-8 and were read as Windows-1252.
    int64_t recodedFields() const;
    // String mode: the text (with what was written).
    const std::u16string& text() const { return str; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    std::u16string str;
};

}  // namespace meatparser
