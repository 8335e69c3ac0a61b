/*
 * Reads back an import's output through the system's own readers, opening each file by the Sheet's
 * filePath. The configuration, the relation rows and the two link tables are loaded on first use
 * and then kept for the life of the object. Map objects are never kept: they are streamed plot by
 * plot to a visitor. Reader exceptions are caught and rethrown as zarn::exception naming the file,
 * with the system's prefix taken out by plainMessage. objectIds joins the rows and the
 * row-to-object table into one index sorted by object key.
 */
#include "inspect/SheetContents.h"

#include <algorithm>
#include <cmath>

#include "magma/reader/MefReader6.h"
#include "styles/ImportStyle.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/query.h"
#include "tie_driver/TthFile.h"
#include "zarn/XPathNode.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/text.h"

namespace inspect {

namespace {

// The category of imported objects in the link tables' keys.
constexpr uint32_t importCategory = 255;

// Accepts only text of exactly four comma-separated decimal integers, each filling its whole part
// and within int32 range, taken in the order minX, minY, maxX, maxY. Anything else gives no
// boundary: "10,20,30,40" becomes that rectangle, while "10,20,30" or "10,20,3x,40" gives nullopt.
std::optional<magma::TmRect<int32_t>> parseBoundary(const std::u16string& text)
{
    std::vector<std::string> parts = zarn::split(zarn::toNarrow(text), ",", true);
    if (parts.size() != 4)
        return std::nullopt;
    int32_t v[4];
    for (size_t i = 0; i < 4; ++i) {
        char* end = nullptr;
        long long value = std::strtoll(parts[i].c_str(), &end, 10);
        if (parts[i].empty() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        v[i] = static_cast<int32_t>(value);
    }
    return magma::TmRect<int32_t>{v[0], v[1], v[2], v[3]};
}

}  // namespace

// Rounds half up to whole thousandths of an arc second. For example, 1.5 degrees gives 5400000,
// and 0.0000002 degrees (0.72 units) gives floor(1.22) = 1.
int32_t toUnits(double degrees)
{
    return static_cast<int32_t>(std::floor(degrees * 3600000.0 + 0.5));
}

std::string plainMessage(const char* text)
{
    static const std::string prefix = "quillmoor exception: ";
    // Every occurrence of the prefix is removed, not only a leading one, so a message wrapped more
    // than once loses each copy: "quillmoor exception: quillmoor exception: bad" becomes "bad".
    std::string message = text;
    for (size_t at = message.find(prefix); at != std::string::npos; at = message.find(prefix))
        message.erase(at, prefix.size());
    return message;
}

SheetContents::SheetContents(const Sheet& sheet) : source(sheet) {}

SheetContents::~SheetContents() = default;

SheetIdentityText SheetContents::identity() const
{
    // Checked before parsing so that a missing file gets its own reason rather than a parser
    // message.
    if (!source.has(identityFile))
        throw zarn::exception("id.tm6: the file is missing");
    zarn::XPathNode document;
    try {
        document = zarn::XPathNode(source.filePath(identityFile), zarn::XPathNode::FromFile);
    } catch (const std::exception& ex) {
        throw zarn::exception("id.tm6: %s", plainMessage(ex.what()).c_str());
    }
    // Only an empty document or one without the atlas element is rejected. The child texts below
    // are read without further checks.
    if (document.isEmpty() || document.first(u"/map_export/atlas").isEmpty())
        throw zarn::exception("id.tm6: not a sheet identity (no readable map_export/atlas)");
    SheetIdentityText id;
    id.purpose = zarn::childText(document, u"/map_export/atlas/purpose");
    id.version = zarn::childText(document, u"/map_export/atlas/version");
    id.dataVersion = zarn::childText(document, u"/map_export/atlas/data_version");
    id.vendor = zarn::childText(document, u"/map_export/atlas/data_vendor_id");
    id.id = zarn::childText(document, u"/map_export/atlas/sheet/id");
    id.caption = zarn::childText(document, u"/map_export/atlas/sheet/caption");
    id.boundaryText = zarn::childText(document, u"/map_export/atlas/sheet/boundary");
    // boundaryText keeps the raw text even when parsing fails, so callers can show what was there.
    id.boundary = parseBoundary(id.boundaryText);
    return id;
}

const import::ImportConfig* SheetContents::configuration()
{
    // configTried is set before loading, so the load is attempted once. A sheet without a usable
    // configuration then keeps returning null without touching its files again.
    if (!configTried) {
        configTried = true;
        import::ImportConfig loaded;
        bool ok = false;
        try {
            // The binary copy wins. The XML copy is tried only when the binary one is absent or
            // fails to load, and an exception from either loader counts as a failure.
            if (source.has(configDcbFile))
                ok = loaded.loadDcb(source.filePath(configDcbFile));
            if (!ok && source.has(configXmlFile))
                ok = loaded.loadXml(source.filePath(configXmlFile));
        } catch (const std::exception&) {
            ok = false;
        }
        // config is filled only from a successful load, so a partly loaded object is never kept.
        if (ok)
            config = std::move(loaded);
    }
    return config ? &*config : nullptr;
}

std::u16string SheetContents::styleName(uint8_t style)
{
    const import::ImportConfig* c = configuration();
    // No configuration, or a style number at or past the style count, gives an empty name.
    if (!c || style >= c->styles().count())
        return {};
    return c->styles().at(style)->distinctName();
}

void SheetContents::forEachObject(const std::function<bool(const PlacedObject&)>& visit,
                                  const std::function<void(size_t, size_t)>& progress)
{
    if (!source.has(entityFile))
        throw zarn::exception("import.mef: the file is missing");
    magma::MefReader6 reader;
    if (!reader.open(source.filePath(entityFile)))
        throw zarn::exception("import.mef: %s", plainMessage(reader.lastError().c_str()).c_str());
    std::vector<int> list = reader.plots();
    // One object is reused for every load and PlacedObject points at it, so a visitor must copy
    // anything it keeps past its call.
    magma::MpvObject<int32_t> object;
    for (size_t i = 0; i < list.size(); ++i) {
        int plot = list[i];
        if (!reader.readPlot(plot))
            throw zarn::exception("import.mef: %s", plainMessage(reader.lastError().c_str()).c_str());
        PlacedObject placed{plot, 0, reader.decoder().info().shift, &object};
        size_t count = reader.decoder().count();
        for (size_t meat = 0; meat < count; ++meat) {
            placed.meat = static_cast<uint16_t>(meat);
            if (!reader.loadObject(plot, placed.meat, object))
                throw zarn::exception("import.mef: %s", plainMessage(reader.lastError().c_str()).c_str());
            // Stopping returns at once, so progress is not reported for the plot being read.
            if (!visit(placed))
                return;
        }
        // Reported once per plot, after all its objects: (3, 10) after the third of ten plots.
        if (progress)
            progress(i + 1, list.size());
    }
}

const std::map<uint32_t, RelationRow>& SheetContents::rows()
{
    // Only a complete read is cached. After a throw, rowsById stays empty and the next call reads
    // again.
    if (rowsById)
        return *rowsById;
    if (!source.has(relationFile))
        throw zarn::exception("import.ttr: the file is missing");
    std::map<uint32_t, RelationRow> found;
    tie::base db;
    tie_engine::driverTtr ttr({{"", source.filePath(u"")}}, true, false);
    db.registerDriver(&ttr);
    std::string failure;
    try {
        if (!db.findRelation("import"))
            failure = "the relation \"import\" cannot be opened";
        else {
            tie::query select(&db, tie::scheme(tie::opRead, {tie::relItem("import")},
                                               {tie::projItem("import", "ID"),
                                                tie::projItem("import", "NAME"),
                                                tie::projItem("import", "NOTE")},
                                               tie::predItem()));
            if (select.exec()) {
                while (select.fetch()) {
                    auto& out = select.output();
                    uint32_t id = static_cast<uint32_t>(out[0].number);
                    // A repeated ID does not stop the read: the later row overwrites the earlier
                    // one in found, but the recorded failure makes the whole call throw.
                    if (found.count(id))
                        failure = zarn::format("ID %u is held by more than one row", id);
                    found[id] = {std::move(out[1].wtext), std::move(out[2].wtext)};
                }
            } else if (select.state() == tie::query::_before_init) {
                failure = "the relation has no columns ID, NAME and NOTE";
            }
        }
    } catch (const std::exception& ex) {
        failure = plainMessage(ex.what());
    }
    // The driver is unregistered before any throw, so db never keeps the address of the local ttr.
    db.unregisterDriver(&ttr);
    if (!failure.empty())
        throw zarn::exception("import.ttr: %s", failure.c_str());
    rowsById = std::move(found);
    return *rowsById;
}

tie_engine::TthFile& SheetContents::table(std::unique_ptr<tie_engine::TthFile>& held, const char16_t* name)
{
    // The table is opened into the caller's pointer on first use. A failed open leaves it null, so
    // a later call tries again.
    if (!held) {
        std::u16string file(name);
        if (!source.has(file))
            throw zarn::exception("%ls: the file is missing", name);
        try {
            held = std::make_unique<tie_engine::TthFile>(source.filePath(file));
        } catch (const std::exception& ex) {
            throw zarn::exception("%ls: %s", name, plainMessage(ex.what()).c_str());
        }
    }
    return *held;
}

std::vector<uint32_t> SheetContents::rowsOf(int plot, uint16_t meat)
{
    tie_engine::TthFile& m2d = table(mapToRow, mapToRowFile);
    std::vector<uint32_t> ids;
    try {
        // Keys here are (import category, plot, object number). Each found row's first value is a
        // row ID, and empty rows are skipped.
        for (const auto& row : m2d.find({importCategory, uint32_t(plot), uint32_t(meat)}))
            if (!row.empty())
                ids.push_back(row[0]);
    } catch (const std::exception& ex) {
        throw zarn::exception("tie_2_m2d.tth: %s", plainMessage(ex.what()).c_str());
    }
    return ids;
}

uint64_t SheetContents::rowsOfOrder(int plot, uint16_t meat)
{
    tie_engine::TthFile& m2d = table(mapToRow, mapToRowFile);
    const uint32_t key[] = {importCategory, uint32_t(plot), uint32_t(meat)};
    // A key layout other than three parts, or a table with no slots, gives 0 for every object.
    if (m2d.parser().keyCount() != 3 || m2d.header().slotCount == 0)
        return 0;
    // The slot is the packed key modulo the slot count: with 1000 slots, a packed key of 123456
    // sits in slot 456.
    return m2d.parser().packKey(key) % m2d.header().slotCount;
}

std::vector<std::pair<int, uint16_t>> SheetContents::objectsOf(uint32_t id)
{
    tie_engine::TthFile& d2m = table(rowToMap, rowToMapFile);
    std::vector<std::pair<int, uint16_t>> objects;
    try {
        // Keys here are (ID, import category). Each row's first two values are the plot and the
        // object number; shorter rows are skipped.
        for (const auto& row : d2m.find({id, importCategory}))
            if (row.size() >= 2)
                objects.emplace_back(int(row[0]), uint16_t(row[1]));
    } catch (const std::exception& ex) {
        throw zarn::exception("tie_2_d2m.tth: %s", plainMessage(ex.what()).c_str());
    }
    return objects;
}

std::vector<std::pair<uint32_t, uint32_t>> SheetContents::objectIds()
{
    std::vector<std::pair<uint32_t, uint32_t>> index;
    const auto& all = rows();
    index.reserve(all.size());
    // std::map iterates in ascending ID, so the table is looked up in ID order, once per row.
    for (const auto& entry : all) {
        auto objects = objectsOf(entry.first);
        if (objects.size() == 1)
            index.emplace_back(objectKey(objects[0].first, objects[0].second), entry.first);
    }
    // The pairs sort by object key and then by ID, so when several rows hold one object, a
    // lower_bound on the key finds the smallest ID first.
    std::sort(index.begin(), index.end());
    return index;
}

}  // namespace inspect
