#pragma once
// Writes the database side of an import into the output folder: the relation
// "import" (ID, NAME, NOTE) and the two link tables between map objects and
// rows, "tie_2_m2d.tth" (CATEGORY, PLOT, MEAT -> UNILABEL) and
// "tie_2_d2m.tth" (UNILABEL, CATEGORY -> PLOT, MEAT).
//
// Driving order: begin; addLinkKey for every written object (key pass);
// createRelation; per object in the same order addLinkData, addNote...,
// setName, endRow (data pass); finish.
// To hold less in memory, the relation and the link tables may also be
// written one at a time, each link table with its own key pass and link-data
// pass, and each file complete before the next begins:
// begin(..., none); createRelation; per object addNote..., setName, endRow;
// closeRelation; nextLinkTable(dataToMap); addLinkKey...; addLinkData...;
// nextLinkTable(mapToData); addLinkKey...; addLinkData...; finish.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "magma/model/MpvBase.h"

namespace tie {
class atom;
class base;
class query;
}  // namespace tie
namespace tie_engine {
class driverTtr;
class TthFileCreate;
}  // namespace tie_engine

namespace import {

class DatabaseLinkWriter {
public:
    DatabaseLinkWriter();
    ~DatabaseLinkWriter();
    DatabaseLinkWriter(const DatabaseLinkWriter&) = delete;
    DatabaseLinkWriter& operator=(const DatabaseLinkWriter&) = delete;

    enum class LinkTable { mapToData, dataToMap, both, none };

    // Finishes any previous work, creates the folder (ending with a
    // separator) and the link table(s) for objectCount keys.
    void begin(const std::u16string& folder, uint32_t objectCount,
               LinkTable tables = LinkTable::both);
    // Completes the open link table(s) and creates the next, for another key
    // pass and link-data pass over the same objects.
    void nextLinkTable(LinkTable tables);
    void addLinkKey(const magma::MpvBase<int32_t>& object);
    // Creates the relation "import" and its insert cursor.
    void createRelation();
    // Links the next object, in key-pass order, to the row of the same number.
    void addLinkData(const magma::MpvBase<int32_t>& object);
    // Completes the open link table(s) (once every object has its link data).
    void completeLinks();
    // NOTE = NOTE + ", " + text; an empty text adds neither itself nor a separator.
    void addNote(const std::u16string& text);
    void setName(const std::u16string& text);
    // Appends the row (ID = row counter) and starts the next one.
    void endRow();
    // Closes the relation: its file is complete.
    void closeRelation();
    // Closes the relation and completes both link tables.
    void finish();

    uint32_t rows() const { return rowCounter; }

private:
    void release();
    void createLinkTables(LinkTable tables);

    std::u16string folderPath;
    std::unique_ptr<tie::base> database;
    std::unique_ptr<tie_engine::driverTtr> driver;
    std::unique_ptr<tie::query> insert;
    std::unique_ptr<tie_engine::TthFileCreate> mapToData;
    std::unique_ptr<tie_engine::TthFileCreate> dataToMap;
    // The row being built: ID, NAME, NOTE; its texts keep their room from
    // row to row.
    std::vector<tie::atom> row;
    uint32_t objectCount = 0;
    uint32_t rowCounter = 0;
    uint32_t linkCounter = 0;
    uint32_t dataCounter = 0;
};

}  // namespace import
