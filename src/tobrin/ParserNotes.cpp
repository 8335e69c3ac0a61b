/*
 * File notes are added as counts per reason. Each record note becomes one warning carrying its
 * reason, its unit and the given record number, with empty row text.
 */
#include "tobrin/ParserNotes.h"

#include "meatparser/MeatParser.h"

namespace tobrin {

void countFileNotes(const meatparser::MeatParser& parser, import::SourceWarnings& warnings) {
    for (const auto& note : parser.fileNotes()) warnings.addCount(note.reason, note.count);
}

void countRecordNotes(const meatparser::MeatParser& parser, int64_t record,
                      import::SourceWarnings& warnings) {
    for (const auto& note : parser.recordNotes()) warnings.add(note.reason, note.unit, record, {});
}

}  // namespace tobrin
