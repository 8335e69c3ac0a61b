#pragma once
// The problems a parser notes while reading (MeatParser::recordNotes and
// fileNotes) become counted warnings of the connection that reads through it.
#include <cstdint>

#include "import/SourceWarnings.h"

namespace meatparser {
class MeatParser;
}

namespace tobrin {

// The notes of the parser's file, found by open.
void countFileNotes(const meatparser::MeatParser& parser, import::SourceWarnings& warnings);
// The notes of the parser's current record, the record-th of the source.
void countRecordNotes(const meatparser::MeatParser& parser, int64_t record,
                      import::SourceWarnings& warnings);

}  // namespace tobrin
