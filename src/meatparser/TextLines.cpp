/*
 * Splits a file into lines over a growing buffer. fill keeps the unread bytes at the front and
 * reads more behind them, and next searches for the earliest CR or LF, refilling when the buffer
 * holds no line end. base tracks the file offset of buffer[0], so offset() stays right across
 * refills.
 */
#include "meatparser/TextLines.h"

#include <cstring>

#include "filedriver/FileDriver.h"

namespace meatparser {

namespace {
constexpr size_t blockSize = 1 << 16;
}

TextLines::TextLines(filedriver::FileDriver& stream) : file(stream), buffer(blockSize)
{
    seek(0, 0);
}

void TextLines::seek(int64_t position, int64_t firstLine)
{
    file.seek(int32_t(position), filedriver::FromBegin);
    base = position;
    begin = end = 0;
    number = firstLine;
    atEnd = false;
}

// Moves the unread bytes to the front and reads more behind them; false when
// nothing more could be read.
bool TextLines::fill()
{
    if (atEnd)
        return false;
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        base += int64_t(begin);
        end -= begin;
        begin = 0;
    }
    // This happens only when one line fills the whole buffer: the buffer is doubled so the line
    // can grow without limit.
    if (end == buffer.size())
        buffer.resize(buffer.size() * 2);
    uint32_t got = file.read(buffer.data() + end, uint32_t(buffer.size() - end));
    if (got == 0) {
        atEnd = true;
        return false;
    }
    end += got;
    return true;
}

bool TextLines::next(std::string_view& line)
{
    size_t scanned = begin;
    for (;;) {
        const char* from = buffer.data() + scanned;
        size_t left = end - scanned;
        const void* lf = std::memchr(from, '\n', left);
        // CR is searched only before the first LF, so stop is whichever line end comes first.
        const void* cr = std::memchr(from, '\r', lf ? size_t(static_cast<const char*>(lf) - from) : left);
        const char* stop = static_cast<const char*>(cr ? cr : lf);
        if (stop) {
            size_t at = size_t(stop - buffer.data());
            if (*stop == '\r' && at + 1 == end && !atEnd) {
                // A CR at the end of the buffer: a LF may follow.
                size_t done = at - begin;
                if (fill()) {
                    scanned = begin + done;
                    continue;
                }
                at = begin + done;
            }
            line = std::string_view(buffer.data() + begin, at - begin);
            size_t after = at + 1;
            // A CR followed by LF ends the line once: for "ab\r\ncd" the line is "ab" and the next
            // one starts at "c".
            if (buffer[at] == '\r' && after < end && buffer[after] == '\n')
                ++after;
            begin = after;
            ++number;
            return true;
        }
        size_t done = end - begin;
        if (!fill()) {
            if (done == 0)
                return false;
            line = std::string_view(buffer.data() + begin, done);
            begin = end;
            ++number;
            return true;
        }
        // Bytes already searched are not searched again after the refill.
        scanned = begin + done;
    }
}

}  // namespace meatparser
