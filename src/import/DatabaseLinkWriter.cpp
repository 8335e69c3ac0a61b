/*
 * Writes an import's database side into one folder: link tables between map objects and data rows,
 * and an "import" relation of ID, NAME and NOTE rows. begin calls finish, makes the folder and
 * opens the link tables; addLinkKey and addLinkData write to them, and nextLinkTable completes
 * them and opens a fresh pair. createRelation must come before endRow, which feeds the shared row
 * into the insert query; setName and addNote fill that row between calls. closeRelation releases
 * the relation, and finish also completes the link tables.
 */
#include "import/DatabaseLinkWriter.h"

#include "filedriver/FileOp.h"
#include "tie/base.h"
#include "tie/engine/cursorTtr.h"
#include "tie/engine/driverTtr.h"
#include "tie/query.h"
#include "tie_driver/Tth.h"
#include "tie_driver/TthFileCreate.h"

namespace import {

namespace {

// Names and notes kept in memory while the rows go in; the rest waits in a
// temporary file until the relation is closed. A million rows bring some
// 70 MiB of them.
constexpr uint64_t relationTextBudget = 16ull * 1024 * 1024;

// ID is unique; NAME and NOTE carry userFlag.
std::vector<tie::attrInfo> importHeading()
{
    tie::attrInfo id("ID", tie::_uint);
    id.setUniq();
    tie::attrInfo name("NAME", tie::_wstring);
    name.userFlag = true;
    tie::attrInfo note("NOTE", tie::_wstring);
    note.userFlag = true;
    return {id, name, note};
}

}  // namespace

DatabaseLinkWriter::DatabaseLinkWriter()
    : row{tie::atom(0, tie::_uint), tie::atom(u""), tie::atom(u"")}
{
}

DatabaseLinkWriter::~DatabaseLinkWriter()
{
    // An unfinished run leaves its files as they are; only the objects go.
    insert.reset();
    // The query is dropped before the driver leaves the database, the same order as in release.
    if (database && driver)
        database->unregisterDriver(driver.get());
}

void DatabaseLinkWriter::release()
{
    if (insert)
        insert->reset(false, false);
    insert.reset();
    if (database && driver)
        database->unregisterDriver(driver.get());
    driver.reset();
    database.reset();
}

void DatabaseLinkWriter::begin(const std::u16string& folder, uint32_t objects, LinkTable tables)
{
    // Closes whatever an earlier run left open before the folder changes.
    finish();
    folderPath = folder;
    filedriver::makeDirectories(folderPath);
    objectCount = objects;
    rowCounter = 0;
    createLinkTables(tables);
}

void DatabaseLinkWriter::nextLinkTable(LinkTable tables)
{
    completeLinks();
    createLinkTables(tables);
}

void DatabaseLinkWriter::createLinkTables(LinkTable tables)
{
    // Each new pair of link tables numbers its keys and data from 0.
    linkCounter = 0;
    dataCounter = 0;
    // With none both tables stay null, so the add calls only count.
    if (tables == LinkTable::none)
        return;
    if (tables != LinkTable::dataToMap)
        mapToData = std::make_unique<tie_engine::TthFileCreate>(
            folderPath + u"tie_2_m2d.tth", tie_engine::linkM2dColumns(), objectCount);
    if (tables != LinkTable::mapToData)
        dataToMap = std::make_unique<tie_engine::TthFileCreate>(
            folderPath + u"tie_2_d2m.tth", tie_engine::linkD2mColumns(), objectCount);
}

void DatabaseLinkWriter::addLinkKey(const magma::MpvBase<int32_t>& object)
{
    // m2d maps (category, plot, meat) to the link number; d2m maps (link number, category) to
    // (plot, meat).
    if (mapToData)
        mapToData->key({object.category, object.plot, object.meat}, {linkCounter});
    if (dataToMap)
        dataToMap->key({linkCounter, object.category}, {object.plot, object.meat});
    ++linkCounter;
}

void DatabaseLinkWriter::createRelation()
{
    // A static setting of the cursor class, assigned before the relation and its cursors are made.
    tie_engine::cursorTtr2c::memoryBudget = relationTextBudget;
    database = std::make_unique<tie::base>();
    // One directory entry with an empty name points the driver at folderPath.
    driver = std::make_unique<tie_engine::driverTtr>(
        std::vector<tie_engine::directoryEntry>{{"", folderPath}}, false, false);
    database->registerDriver(driver.get());
    database->createRelation("ttr", "import", importHeading(), nullptr);
    insert = std::make_unique<tie::query>(
        database.get(),
        tie::scheme(tie::opInsert, {{"import", "ID"}, {"import", "NAME"}, {"import", "NOTE"}},
                    tie::predItem()));
    // Executed once; endRow then hands each row to the query through input.
    insert->exec();
    // Clears any name or note set before the relation existed.
    row[1].wtext.clear();
    row[2].wtext.clear();
}

void DatabaseLinkWriter::addLinkData(const magma::MpvBase<int32_t>& object)
{
    if (mapToData)
        mapToData->write({object.category, object.plot, object.meat}, {dataCounter});
    if (dataToMap)
        dataToMap->write({dataCounter, object.category}, {object.plot, object.meat});
    ++dataCounter;
}

void DatabaseLinkWriter::completeLinks()
{
    if (mapToData)
        mapToData->complete();
    if (dataToMap)
        dataToMap->complete();
    // Null afterwards, so a later completeLinks or finish leaves them alone.
    mapToData.reset();
    dataToMap.reset();
}

void DatabaseLinkWriter::addNote(const std::u16string& text)
{
    if (text.empty())
        return;
    std::u16string& note = row[2].wtext;
    if (!note.empty())
        note += u", ";
    note += text;
}

void DatabaseLinkWriter::setName(const std::u16string& text)
{
    row[1].wtext = text;
}

void DatabaseLinkWriter::endRow()
{
    // IDs run 0, 1, 2 from begin; createRelation does not reset rowCounter, and insert must exist,
    // so createRelation comes first.
    row[0].setInteger(rowCounter);
    insert->input(row);
    ++rowCounter;
    row[1].wtext.clear();
    row[2].wtext.clear();
}

void DatabaseLinkWriter::closeRelation() { release(); }

void DatabaseLinkWriter::finish()
{
    // The relation is released before the link tables are completed.
    release();
    completeLinks();
}

}  // namespace import
