/*
 * Turns a postcode CSV into installable sheets, using the system's relation, entity and link-table
 * writers. read or readText parses the CSV into PostcodeRow values held in input and sets
 * hasAreaColumn. build must follow a successful read, because it writes from input. build calls
 * writePackedSheet and writeAreaSheet for the enabled sheets, then writes the IDC files and,
 * optionally, one archive per sheet. Errors come back as false, with the message kept for error().
 * The write steps throw zarn exceptions, which build catches.
 */
#include "pcdsheet/PostcodeSheetBuilder.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "filedriver/FileOp.h"
#include "filedriver/ZarnArchive.h"
#include "import/SheetIdentity.h"
#include "magma/cache/PlotTree.h"
#include "magma/mef/MefConfig6.h"
#include "magma/mef/MefWriter6.h"
#include "magma/model/MpvObject.h"
#include "meatparser/CsvHandler.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relation.h"
#include "tie/query.h"
#include "tie_deps/PackedPosition.h"
#include "tie_driver/Tth.h"
#include "tie_driver/TthFileCreate.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/text.h"

namespace pcdsheet {

namespace {

// The category of every entity object, and the category key in both link tables.
constexpr uint16_t areaCategory = 33;
// Objects per plot: well below what one box of a plot record holds, and few
// enough that reading one object back decodes a small plot record.
constexpr size_t objectsPerPlot = 2048;
// The purpose written into each sheet's identity file.
constexpr int32_t purposePostcode = 16;

// A decimal number and nothing else (blanks around it allowed).
bool parseDegrees(std::u16string_view text, double& out)
{
    // strtod already skips leading whitespace, so only trailing blanks and tabs are checked here;
    // anything else after the number rejects it.
    std::string narrow = zarn::toNarrow(text);
    const char* begin = narrow.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtod(begin, &end);
    // This rejects an empty field, a result out of range (errno set) and inf or nan.
    if (end == begin || errno != 0 || !std::isfinite(out))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

// Division that rounds toward negative infinity. For example, floorDiv(-7, 2): q is -3, the
// remainder is nonzero and the signs differ, so the result is -4. Callers only pass positive
// divisors.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The database of one sheet folder, for writing its relations.
class SheetDatabase {
public:
    // db is declared before driver, so it is constructed first and destroyed last. The driver is
    // registered only once both exist, and it is unregistered before either is destroyed.
    explicit SheetDatabase(const std::u16string& folder)
        : driver(std::vector<tie_engine::directoryEntry>{{"", folder}}, false, false)
    {
        db.registerDriver(&driver);
    }
    ~SheetDatabase() { db.unregisterDriver(&driver); }

    // Writes the relation (every row of `rows` in order) and its index over
    // NAME, "<name>_NAME.thf".
    void write(const std::string& name, const std::vector<tie::attrInfo>& heading,
               const std::vector<std::vector<tie::atom>>& rows)
    {
        // Each row's atoms must follow the order of heading, because the insert's inputs are built
        // from heading in that order.
        tie_engine::relation* relation = db.createRelation("ttr", name, heading, nullptr);
        std::vector<tie::projItem> inputs;
        for (const tie::attrInfo& attribute : heading)
            inputs.emplace_back(name, attribute.name);
        tie::query insert(&db, tie::scheme(tie::opInsert, inputs, tie::predItem()));
        insert.exec();
        for (const auto& row : rows)
            insert.input(row);
        insert.reset(false, false);
        // The NAME index is created only after every row has been inserted.
        relation->createIndex(name + "_NAME", {"NAME"}, {"sorted=no"});
    }

private:
    tie::base db;
    tie_engine::driverTtr driver;
};

// The choice must match the NAME attribute type, which writePackedSheet and writeAreaSheet pick
// from the same option.
tie::atom nameAtom(const std::u16string& name, bool wide)
{
    return wide ? tie::atom(name) : tie::atom(zarn::toNarrow(name));
}

void writeIdentity(const std::u16string& folder, const std::string& id, magma::TmRect<int32_t> box)
{
    import::SheetIdentity identity;
    identity.id = id;
    // For example, an id "abc" gives the caption "Postcodes abc".
    identity.caption = zarn::toWide("Postcodes " + id);
    identity.purpose = purposePostcode;
    identity.boundary = box;
    if (!import::writeSheetIdentity(folder, identity))
        ZARN_THROW("Cannot write the file '%ls'.", (folder + u"id.tm6").c_str());
}

}  // namespace

int32_t mapUnits(double degrees)
{
    // One degree is 3,600,000 units, rounded half away from zero: 51.5 gives 185,400,000. Callers
    // check |degrees| ≤ 180 first, so the result fits in int32_t.
    return int32_t(std::llround(degrees * 3600000.0));
}

bool encodePack(magma::TmPoint<int32_t> at, int32_t& pack2, int32_t& pack3)
{
    // Adding half a step before the floor division rounds each coordinate to the nearest packStep,
    // negative values included; the offsets then shift it into the packed range.
    int64_t xr = floorDiv(int64_t(at.x) + tie_deps::packStep / 2, tie_deps::packStep) + tie_deps::packOffsetX;
    int64_t yr = floorDiv(int64_t(at.y) + tie_deps::packStep / 2, tie_deps::packStep) - tie_deps::packOffsetY;
    constexpr int64_t limit = int64_t(1) << 19;
    // Each shifted value must fit in 20 signed bits, from -524,288 to 524,287.
    if (xr < -limit || xr >= limit || yr < -limit || yr >= limit)
        return false;
    // PACK2 holds x without its low 4 bits. PACK3 packs 24 bits: 16 bits of y without its low
    // nibble, then x's low nibble, then y's low nibble. For example, xr = -1 gives a PACK2 of -1
    // and an x nibble of 15.
    pack2 = int32_t(floorDiv(xr, 16));
    pack3 = int32_t(((floorDiv(yr, 16) & 0xFFFF) << 8) | ((xr & 0xF) << 4) | (yr & 0xF));
    return true;
}

std::u16string postcodeName(std::u16string_view postcode)
{
    std::u16string name;
    // Only U+0020 is removed and only ASCII a to z is upper-cased, so "sw1a 1aa" becomes
    // "SW1A1AA"; tabs and other letters are kept as they are.
    for (char16_t c : postcode) {
        if (c == u' ')
            continue;
        name += (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
    }
    return name;
}

PostcodeSheetBuilder::PostcodeSheetBuilder(BuildOptions buildOptions) : options(std::move(buildOptions)) {}

// Returns false so that callers can write return fail(...).
bool PostcodeSheetBuilder::fail(const std::string& text)
{
    problem = text;
    return false;
}

bool PostcodeSheetBuilder::read(const std::u16string& csvPath)
{
    std::u16string text;
    try {
        // The existence check comes first, so a missing file is reported as not opening rather
        // than as a read error.
        if (!filedriver::exists(csvPath, false))
            return fail("Cannot open the file '" + zarn::toNarrow(csvPath) + "'.");
        text = filedriver::readTextFile(csvPath);
    } catch (const zarn::exception& ex) {
        return fail("Cannot read the file '" + zarn::toNarrow(csvPath) + "': " + ex.what());
    }
    return readText(text);
}

bool PostcodeSheetBuilder::readText(const std::u16string& text)
{
    // On a later failure, input keeps the rows accepted before the bad record.
    input.clear();
    hasAreaColumn = false;
    try {
        meatparser::CsvHandler csv(text);
        std::vector<std::u16string> values;
        std::vector<uint8_t> breaks;
        csv.readRecord(u',', values, breaks);
        int postcodeColumn = -1, lonColumn = -1, latColumn = -1, areaColumn = -1;
        // Names are matched exactly and case-sensitively. Extra columns are ignored, and a
        // repeated name uses its last column.
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] == u"postcode") postcodeColumn = int(i);
            if (values[i] == u"lon") lonColumn = int(i);
            if (values[i] == u"lat") latColumn = int(i);
            if (values[i] == u"area") areaColumn = int(i);
        }
        if (postcodeColumn < 0 || lonColumn < 0 || latColumn < 0)
            return fail("The header row must name the columns postcode, lon and lat.");
        hasAreaColumn = areaColumn >= 0;
        // A missing column or a record shorter than the header reads as an empty field.
        auto field = [&](int column) -> const std::u16string& {
            static const std::u16string none;
            return column >= 0 && size_t(column) < values.size() ? values[size_t(column)] : none;
        };
        // The header is record 1, so the first data row is reported as record 2.
        int64_t record = 1;
        while (!csv.exhausted()) {
            size_t n = csv.readRecord(u',', values, breaks);
            // Only an empty line at the very end is skipped; an empty line elsewhere fails as an
            // empty postcode.
            if (n == 1 && values[0].empty() && csv.exhausted())
                break;
            ++record;
            auto recordFail = [&](const std::string& why) { return fail(zarn::format("Record %lld: %s.", (long long)record, why.c_str())); };
            PostcodeRow row;
            row.line = record;
            row.postcode = field(postcodeColumn);
            if (postcodeName(row.postcode).empty())
                return recordFail("the postcode is empty");
            const std::u16string& lon = field(lonColumn);
            const std::u16string& lat = field(latColumn);
            // When one of lon and lat is empty and the other is not, parseDegrees fails on the
            // empty one and the record is rejected.
            if (!lon.empty() || !lat.empty()) {
                double x = 0, y = 0;
                if (!parseDegrees(lon, x) || !parseDegrees(lat, y) || std::fabs(x) > 180 || std::fabs(y) > 90)
                    return recordFail("lon and lat must be degrees (-180 to 180, -90 to 90)");
                row.hasPosition = true;
                row.at = {mapUnits(x), mapUnits(y)};
            }
            for (const std::u16string& vertex : zarn::split(field(areaColumn), u";", false)) {
                std::vector<std::u16string> pair = zarn::split(vertex, u" ", false);
                double x = 0, y = 0;
                if (pair.size() != 2 || !parseDegrees(pair[0], x) || !parseDegrees(pair[1], y) ||
                    std::fabs(x) > 180 || std::fabs(y) > 90)
                    return recordFail("an area vertex must be 'lon lat' in degrees");
                row.area.push_back({mapUnits(x), mapUnits(y)});
            }
            // A closing vertex that repeats the first is dropped. For example, "0 0;1 0;0 0" keeps
            // two vertices and then fails the three-vertex check.
            if (row.area.size() > 1 && row.area.back() == row.area.front())
                row.area.pop_back();
            // An empty outline is allowed; it gives a UNID without objects.
            if (!row.area.empty() && row.area.size() < 3)
                return recordFail("an area needs at least three vertices");
            input.push_back(std::move(row));
        }
    } catch (const zarn::exception& ex) {
        return fail(std::string("The CSV cannot be read: ") + ex.what());
    }
    // A CSV with only a header row fails here.
    if (input.empty())
        return fail("The CSV holds no postcode.");
    return true;
}

void PostcodeSheetBuilder::writePackedSheet(const std::u16string& folder)
{
    std::vector<std::vector<tie::atom>> rows;
    std::set<std::u16string> seen;
    magma::TmRect<int32_t> box = magma::TmRect<int32_t>::empty();
    for (const PostcodeRow& row : input) {
        std::u16string name = postcodeName(row.postcode);
        // Only the first row of each postcode is kept, even when a later row has a position and
        // the first has none.
        if (!seen.insert(name).second)
            continue;
        int32_t pack2 = 0, pack3 = 0;
        if (row.hasPosition) {
            // The check comes before the folder is created, so an out-of-range position throws
            // before anything is written for this sheet.
            if (!encodePack(row.at, pack2, pack3))
                ZARN_THROW("Record %lld: the position lies outside what the packed columns can hold.",
                           (long long)row.line);
            // Only positioned rows enlarge the box; with none, the box stays empty.
            box.join(row.at);
        } else {
            // Rows without a position all get the encoding of packNoPosition.
            encodePack(tie_deps::packNoPosition, pack2, pack3);
        }
        rows.push_back({nameAtom(name, options.wideNames), tie::atom(pack2, tie::_short),
                        tie::atom(pack3, tie::_uint3)});
    }
    filedriver::makeDirectories(folder);
    SheetDatabase db(folder);
    db.write("db_postcode",
             {tie::attrInfo("NAME", options.wideNames ? tie::_wstring : tie::_string),
              tie::attrInfo("PACK2", tie::_short), tie::attrInfo("PACK3", tie::_uint3)},
             rows);
    writeIdentity(folder, options.packedId, box);
}

void PostcodeSheetBuilder::writeAreaSheet(const std::u16string& folder)
{
    // UNIDs by first appearance; the relation has one row per postcode.
    std::map<std::u16string, uint32_t> unids;
    std::vector<std::vector<tie::atom>> rows;
    struct Placed {
        magma::MpvObject<int32_t> object;
        uint32_t unid;
        uint16_t plot = 0;
        uint16_t meat = 0;
    };
    std::vector<Placed> objects;
    magma::TmRect<int32_t> box = magma::TmRect<int32_t>::empty();
    for (const PostcodeRow& row : input) {
        std::u16string name = postcodeName(row.postcode);
        // The UNID is the map's size at insertion, so new names get 0, 1, 2, and so on. A repeated
        // name reuses its UNID and adds only another object.
        auto [at, added] = unids.emplace(name, uint32_t(unids.size()));
        if (added)
            rows.push_back({nameAtom(name, options.wideNames), tie::atom(at->second, tie::_uint)});
        magma::MpvObject<int32_t> object;
        // With the area column present, a row's lon and lat are ignored and only its outline gives
        // an object.
        if (hasAreaColumn) {
            if (row.area.empty())
                continue;
            std::vector<magma::TmPoint<int32_t>> outline = row.area;
            outline.push_back(outline.front());  // an area's list repeats its first vertex
            object = magma::MpvObject<int32_t>::shape(magma::KindArea, outline);
        } else {
            if (!row.hasPosition)
                continue;
            object = magma::MpvObject<int32_t>::icon(row.at);
        }
        object.base.category = areaCategory;
        object.base.flags = 0x08;
        // The box covers object bounds, which includes whole outlines.
        box.join(magma::bounds(object.view()));
        objects.push_back({std::move(object), at->second});
    }

    filedriver::makeDirectories(folder);
    SheetDatabase db(folder);
    db.write("pcd_area", {tie::attrInfo("NAME", options.wideNames ? tie::_wstring : tie::_string),
                          tie::attrInfo("UNID", tie::_uint)},
             rows);

    if (!objects.empty()) {
        int kind = hasAreaColumn ? magma::KindArea : magma::KindIcon;
        magma::StyleLimits6 limits;
        limits.kind = kind;
        for (int slot = 1; slot <= 5; ++slot)
            limits.upper[slot] = INT32_MAX;
        magma::MefConfig6 config = magma::buildMefConfig({limits}, 0);
        magma::MefWriter6 writer(config.layerKind, config.floor, config.model);
        // Objects are cut into plots of objectsPerPlot in input order, each bounded by its snapped
        // box; plot numbers count from 0.
        for (size_t first = 0, plot = 0; first < objects.size(); first += objectsPerPlot, ++plot) {
            size_t end = std::min(objects.size(), first + objectsPerPlot);
            magma::TmRect<int32_t> plotBox = magma::TmRect<int32_t>::empty();
            for (size_t i = first; i < end; ++i)
                plotBox.join(magma::bounds(objects[i].object.view()));
            if (!writer.beginPlot(int(plot), magma::snappedBox(plotBox)).valid())
                ZARN_THROW("The graphic entity writer refused the plot %d.", int(plot));
            // The index within the plot, at most 2047, identifies the object when endPlot reports
            // the stored order.
            for (size_t i = first; i < end; ++i)
                if (!writer.addObject(objects[i].object.view(), uint16_t(i - first)))
                    ZARN_THROW("Record of postcode object %d cannot be written.", int(i));
            // written lists the plot-local indices in stored order, so MEAT is an object's stored
            // position, not the order in which it was added.
            std::vector<uint16_t> written = writer.endPlot();
            for (size_t position = 0; position < written.size(); ++position) {
                Placed& placed = objects[first + written[position]];
                placed.plot = uint16_t(plot);
                placed.meat = uint16_t(position);
            }
        }
        writer.finish(folder + u"33.mef");

        // Both link tables, as an import writes them.
        uint32_t count = uint32_t(objects.size());
        tie_engine::TthFileCreate d2m(folder + u"tie_2_d2m.tth", tie_engine::linkD2mColumns(), count);
        tie_engine::TthFileCreate m2d(folder + u"tie_2_m2d.tth", tie_engine::linkM2dColumns(), count);
        // Every key of both tables is given, in the same order, before the first write, and the
        // entry count is fixed at construction.
        for (const Placed& placed : objects) {
            d2m.key({placed.unid, areaCategory}, {placed.plot, placed.meat});
            m2d.key({areaCategory, placed.plot, placed.meat}, {placed.unid});
        }
        for (const Placed& placed : objects) {
            d2m.write({placed.unid, areaCategory}, {placed.plot, placed.meat});
            m2d.write({areaCategory, placed.plot, placed.meat}, {placed.unid});
        }
        d2m.complete();
        m2d.complete();
    }
    // The identity is written even without objects, with an empty box in that case.
    writeIdentity(folder, options.areaId, box);
}

void PostcodeSheetBuilder::writeIdc(const std::u16string& path, const std::u16string& atlasFolder)
{
    // The placeholder is followed by the folder name relative to the IDC file.
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n  <atlas>\n    <sheet>__IDCPATH__/" +
                          atlasFolder + u"</sheet>\n  </atlas>\n</config>\n";
    if (!filedriver::writeTextFile(path, text))
        ZARN_THROW("Cannot write the file '%ls'.", path.c_str());
}

bool PostcodeSheetBuilder::build(const std::u16string& outputFolder)
{
    std::u16string out = outputFolder;
    // Ensures that the folder paths built below are joined with exactly one slash.
    if (out.empty() || out.back() != u'/')
        out += u'/';
    try {
        std::vector<std::pair<std::string, std::u16string>> sheets;
        if (options.packedSheet) {
            std::u16string folder = out + u"folders/" + zarn::toWide(options.packedId) + u"/";
            writePackedSheet(folder);
            sheets.emplace_back(options.packedId, folder);
        }
        if (options.areaSheet) {
            std::u16string folder = out + u"folders/" + zarn::toWide(options.areaId) + u"/";
            writeAreaSheet(folder);
            sheets.emplace_back(options.areaId, folder);
        }
        // folders.idc is written even when neither sheet is enabled.
        writeIdc(out + u"folders.idc", u"folders");
        // Each sheet's archive takes the files of the listed kinds found in its folder, with
        // properties read from its id.tm6.
        if (options.archives) {
            filedriver::makeDirectories(out + u"archives/");
            for (const auto& [id, folder] : sheets) {
                filedriver::ArchiveOptions archiveOptions;
                archiveOptions.set("blockSize", 4096);
                filedriver::ZarnArchive::create(out + u"archives/" + zarn::toWide(id) + u".mca",
                                                filedriver::findFiles(folder, u"tm6,ttr,thn,thf,mef,tth", 1),
                                                archiveOptions, import::archivePropertiesOf(folder + u"id.tm6"));
            }
            writeIdc(out + u"archives.idc", u"archives");
        }
        return true;
    } catch (const zarn::exception& ex) {
        // Files already written stay in place; exceptions other than zarn ones propagate.
        return fail(ex.what());
    }
}

}  // namespace pcdsheet
