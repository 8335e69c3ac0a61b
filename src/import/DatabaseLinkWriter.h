#pragma once
// Writes the database side of an import into the output folder: the relation
// "import" (ID, NAME, NOTE) and the two link tables between map objects and
// rows, "tie_2_m2d.tth" (CATEGORY, PLOT, MEAT -> UNILABEL) and
// "tie_2_d2m.tth" (UNILABEL, CATEGORY -> PLOT, MEAT).
//
// Driving order: begin; addLinkKey for every written object (key pass);
// createRelation; per object in the same order addLinkData, addNote...,
// setName, endRow (data pass); finish.
// To hold less in memory, the link tables may also be written one at a time,
// each with its own key pass and link-data pass, before the relation:
// begin(..., mapToData); addLinkKey...; addLinkData...; nextLinkTable(dataToMap);
// addLinkKey...; addLinkData...; completeLinks; createRelation; per object
// addNote..., setName, endRow; finish.
//
// Completing a link table (merging its sorted runs and writing its areas)
// reads and writes that table's files alone: it runs aside on the worker
// pool while the next table or the rows are written, and finish() waits for
// it. The files are the same whatever the number of threads.
#include <cstdint>
#include <future>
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
namespace zarn {
class WorkerPool;
}  // namespace zarn

namespace import {

class DatabaseLinkWriter {
public:
    // threads: the worker pool's size (0: one per core; 1: everything on the
    // caller's thread).
    explicit DatabaseLinkWriter(unsigned threads = 0);
    ~DatabaseLinkWriter();
    DatabaseLinkWriter(const DatabaseLinkWriter&) = delete;
    DatabaseLinkWriter& operator=(const DatabaseLinkWriter&) = delete;

    enum class LinkTable { mapToData, dataToMap, both };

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
    // Starts completing the open link table(s) (once every object has its
    // link data); finish() waits until they are complete.
    void completeLinks();
    // NOTE = NOTE + ", " + text; an empty text adds neither itself nor a separator.
    void addNote(const std::u16string& text);
    void setName(const std::u16string& text);
    // Appends the row (ID = row counter) and starts the next one.
    void endRow();
    // Closes the relation and completes both link tables; throws what
    // completing a table threw.
    void finish();

    uint32_t rows() const { return rowCounter; }

private:
    void release();
    void createLinkTables(LinkTable tables);
    void waitForLinks();

    std::u16string folderPath;
    std::unique_ptr<tie::base> database;
    std::unique_ptr<tie_engine::driverTtr> driver;
    std::unique_ptr<tie::query> insert;
    std::unique_ptr<tie_engine::TthFileCreate> mapToData;
    std::unique_ptr<tie_engine::TthFileCreate> dataToMap;
    std::unique_ptr<zarn::WorkerPool> pool;
    std::vector<std::future<void>> completing;  // link tables being completed
    // The row being built: ID, NAME, NOTE; its texts keep their room from
    // row to row.
    std::vector<tie::atom> row;
    uint32_t objectCount = 0;
    uint32_t rowCounter = 0;
    uint32_t linkCounter = 0;
    uint32_t dataCounter = 0;
};

}  // namespace import
