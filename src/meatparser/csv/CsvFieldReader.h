#pragma once
// The field reader: one field by the quoting rules, over any source into any
// sink.
#include <cstdint>

#include "meatparser/csv/CsvDecoding.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace meatparser::csv {

[[noreturn]] inline void strayQuote(int64_t position)
{
    ZARN_THROW("invalid UTF-8 sequence in the input at position %d", static_cast<int>(position));
}

inline bool isTrimmed(char16_t c) { return c == u' ' || c == u'\t' || c == CR || c == LF; }

// A plain field loses its trailing characters from " \t\r\n".

inline void trimPlain(ScratchSink& sink)
{
    while (sink.len > sink.start && isTrimmed(sink.block[sink.len - 1]))
        --sink.len;
}

// The field reader, shared by every source and sink.
template <typename Source, typename Sink>
__attribute__((always_inline)) inline void readFieldFrom(Source& src, const RunTables& tables, bool& more, char16_t delimiter, Sink& sink)
{
    const bool tabIsBlank = delimiter != u'\t';

    // Skip phase: leading blanks, and line ends between records.
    // Bytes given as markers (CsvDecoding.h) within the field's own
    // characters make the field read as Windows-1252.
    char16_t c;
    int64_t markersBefore;
    for (;;) {
        if (src.exhausted()) {
            more = false;
            return;
        }
        markersBefore = src.markers;
        c = src.get();
        if (isLineEnd(c)) {
            if (more) {
                more = false;
                return;
            }
            continue;
        }
        if (c == u' ' || (c == u'\t' && tabIsBlank))
            continue;
        break;
    }

    int64_t markersInField = -1;  // set at the closing quote
    enum State { Plain, Quoted, Closed };
    State state = Plain;
    if (c == Quote) {
        state = Quoted;
        c = src.get();
    }
    for (;;) {
        if (src.exhausted()) {
            c = 0;
            break;
        }
        if (state == Quoted) {
            if (c == Quote) {
                const int64_t atQuote = src.markers;
                c = src.get();
                if (c == Quote) {
                    sink.put(Quote);
                    c = src.get();
                } else {
                    state = Closed;
                    markersInField = atQuote - markersBefore;
                }
                continue;
            }
            sink.put(c);
            src.quotedRun(tables, sink);
            c = src.get();
            continue;
        }
        if (isLineEnd(c) || c == delimiter)
            break;
        if (c == Quote)
            strayQuote(src.position());
        if (state == Plain) {
            sink.put(c);
            src.plainRun(tables, sink);
        } else {
            src.closedRun(tables);
        }
        c = src.get();
    }
    more = !isLineEnd(c);

    if constexpr (Sink::keeps) {
        if (markersInField < 0)
            markersInField = src.markers - markersBefore;
        if (markersInField > 0) {
            recodeWindows1252(sink.block, sink.start, sink.len);
            ++src.recoded;
        }
        if (state == Plain)
            trimPlain(sink);
    }
}

}  // namespace meatparser::csv
