/*
 * Prints the console summary of a sheet and runs its full check, both built on one survey of
 * objects, rows and link tables. printSummary lists the archive, identity and files, then surveys
 * the sheet and prints the object counts, rows and link status, followed by the problems gathered.
 * checkSheet decodes every file, surveys, cross-checks the identity and configuration against the
 * survey, and compares the object and row counts; it prints one line per problem, or one OK line
 * when there are none. checkIdentity and checkConfiguration read the survey's bounds, largest
 * shift and counts, so the survey must run before them. Both entry points return the number of
 * problems.
 */
#include "inspect/SheetReport.h"

#include <cstdlib>

#include "inspect/ProblemList.h"
#include "inspect/SheetSurvey.h"
#include "pictures/PictureReader.h"
#include "styles/ImportStyle.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace inspect {

namespace {

std::string narrow(const std::u16string& text)
{
    return zarn::toNarrow(text);
}

// Two corners in degrees with seven decimals, the lower-left corner first.
std::string degreesBox(const magma::TmRect<int32_t>& box)
{
    return zarn::format("%.7f,%.7f .. %.7f,%.7f degrees", toDegrees(box.minX), toDegrees(box.minY),
                        toDegrees(box.maxX), toDegrees(box.maxY));
}

// Only the number when the sheet gives the style no name; otherwise the number followed by the
// quoted name.
std::string styleLabel(SheetContents& contents, uint8_t style)
{
    std::u16string name = contents.styleName(style);
    return name.empty() ? zarn::format("style %d", int(style))
                        : zarn::format("style %d \"%s\"", int(style), narrow(name).c_str());
}

void printIdentity(SheetContents& contents, std::ostream& out)
{
    // A failing identity read turns the whole block into one line, so the rest of the summary
    // still prints.
    try {
        SheetIdentityText id = contents.identity();
        out << "Identity (id.tm6)\n"
            << "  id            " << narrow(id.id) << "\n"
            << "  caption       " << narrow(id.caption) << "\n"
            << "  purpose       " << narrow(id.purpose) << "\n"
            << "  version       " << narrow(id.version) << "\n"
            << "  data version  " << narrow(id.dataVersion) << "\n"
            << "  vendor        " << narrow(id.vendor) << "\n"
            << "  boundary      " << narrow(id.boundaryText);
        // The boundary text always prints; its corners in degrees follow only when the text could
        // be read as a box.
        if (id.boundary)
            out << " (" << degreesBox(*id.boundary) << ")";
        out << "\n";
    } catch (const std::exception& ex) {
        out << "Identity: " << plainMessage(ex.what()) << "\n";
    }
}

void printArchive(const Sheet& sheet, std::ostream& out)
{
    const filedriver::ArchiveHeader* head = sheet.archiveHeader();
    // No archive header means the sheet is read from a folder, which has no header or properties
    // to show.
    if (!head) {
        out << "Folder: " << narrow(sheet.path()) << " (unpacked)\n";
        return;
    }
    // A compression type of 0 is shown as stored and any other value as zlib.
    out << "Archive: " << narrow(sheet.path()) << "\n"
        << "  " << (head->compressionType == 0 ? "stored" : "zlib") << ", block size "
        << head->blockSize << ", " << head->blockCount << " blocks: " << head->totalSize
        << " bytes of files packed into " << head->archiveLength << "\n";
    for (const auto& [key, value] : sheet.properties())
        out << "  property " << narrow(key) << " = " << narrow(value) << "\n";
}

void printFiles(const Sheet& sheet, std::ostream& out)
{
    out << "Files (" << sheet.files().size() << ")\n";
    for (const SheetFile& file : sheet.files())
        out << zarn::format("  %-22s %10llu\n", narrow(file.name).c_str(),
                            static_cast<unsigned long long>(file.size));
}

// The largest distance between the boundary and the objects' bounds that
// the plots' grids explain: half the coarsest grid step, and one unit.
int64_t gridTolerance(int shift)
{
    // Example: a shift of 4 gives 16 / 2 + 1 = 9 units; a shift of 0 gives 0 + 1 = 1.
    return (int64_t(1) << shift) / 2 + 1;
}

void checkIdentity(SheetContents& contents, const SheetSurvey& survey, ProblemList& problems)
{
    SheetIdentityText id;
    // If the identity cannot be read, that is the only identity problem, since every later test
    // needs its fields.
    try {
        id = contents.identity();
    } catch (const std::exception& ex) {
        problems.add("identity", plainMessage(ex.what()));
        return;
    }
    if (id.id.empty())
        problems.add("identity", "id.tm6: the sheet has no id");
    if (!id.boundary) {
        // A missing boundary is a problem only when the sheet holds objects.
        if (survey.objects > 0)
            problems.add("identity", "id.tm6: no readable boundary (\"" + narrow(id.boundaryText) + "\")");
    } else if (survey.entitiesRead && !survey.bounds.isEmpty()) {
        const auto& b = *id.boundary;
        const auto& o = survey.bounds;
        int64_t tolerance = gridTolerance(survey.largestShift);
        // Each side is compared on its own, in 64 bits, so the differences of extreme int32 values
        // cannot overflow.
        if (std::llabs(int64_t(b.minX) - o.minX) > tolerance || std::llabs(int64_t(b.minY) - o.minY) > tolerance ||
            std::llabs(int64_t(b.maxX) - o.maxX) > tolerance || std::llabs(int64_t(b.maxY) - o.maxY) > tolerance)
            problems.add("identity", zarn::format("id.tm6: the boundary %d,%d,%d,%d does not match the objects' "
                                                  "bounds %d,%d,%d,%d",
                                                  b.minX, b.minY, b.maxX, b.maxY, o.minX, o.minY, o.maxX, o.maxY));
    }
    const import::ImportConfig* config = contents.configuration();
    // Without a configuration nothing is compared. The configuration's id is widened to UTF-16 to
    // match the identity's id.
    if (config && (zarn::toWide(config->id()) != id.id || config->name() != id.caption))
        problems.add("identity", "id.tm6: id and caption differ from the configuration's");
}

void checkFilesDecode(const Sheet& sheet, ProblemList& problems)
{
    // A file that cannot be read is one problem and is skipped; the other files are still decoded.
    for (const SheetFile& file : sheet.files()) {
        std::vector<uint8_t> bytes;
        try {
            bytes = sheet.read(file.name);
        } catch (const std::exception& ex) {
            problems.add("files", plainMessage(ex.what()));
            continue;
        }
        std::u16string ext = zarn::extension(file.name);
        // Only the extensions "png" and "PNG" are decoded as pictures. An empty picture and a
        // throwing reader each give one problem.
        if (ext == u"png" || ext == u"PNG") {
            try {
                pictures::PicturePngReader picture(bytes.data(), bytes.size());
                if (picture.empty())
                    problems.add("pictures", narrow(file.name) + ": not a readable PNG picture");
            } catch (const std::exception& ex) {
                problems.add("pictures", narrow(file.name) + ": " + plainMessage(ex.what()));
            }
        }
    }
}

// The two copies describe the same import.
bool sameImport(const import::ImportConfig& a, const import::ImportConfig& b)
{
    // Every field is compared, with the style lists compared through equals.
    return a.purpose() == b.purpose() && a.version() == b.version() && a.id() == b.id() && a.name() == b.name() &&
           a.driver() == b.driver() && a.openConfig() == b.openConfig() &&
           a.coordinateRecipe() == b.coordinateRecipe() && a.packed() == b.packed() &&
           a.meaning() == b.meaning() && a.opacity() == b.opacity() && a.columns() == b.columns() &&
           a.styles().equals(b.styles());
}

void checkConfiguration(SheetContents& contents, const SheetSurvey& survey, ProblemList& problems)
{
    const Sheet& sheet = contents.sheet();
    std::vector<import::ImportConfig> loaded;
    // The binary copy is loaded first and then the XML copy. A missing or failing file is one
    // problem, and only the copies that load go into loaded.
    for (const char16_t* name : {configDcbFile, configXmlFile}) {
        if (!sheet.has(name)) {
            problems.add("configuration", narrow(name) + ": the file is missing");
            continue;
        }
        import::ImportConfig config;
        bool ok = false;
        try {
            // The loader is chosen by the file name. An exception is swallowed and counted as a
            // failed load, like a false return.
            ok = std::u16string(name) == configDcbFile ? config.loadDcb(sheet.filePath(name))
                                                       : config.loadXml(sheet.filePath(name));
        } catch (const std::exception&) {
        }
        if (ok)
            loaded.push_back(std::move(config));
        else
            problems.add("configuration", narrow(name) + ": the configuration does not load");
    }
    // The copies are compared only when both loaded; otherwise the problems above already report
    // the gap.
    if (loaded.size() == 2 && !sameImport(loaded[0], loaded[1]))
        problems.add("configuration", "tobrin_config.dcb and tobrin_config.xml describe different imports");
    // The style checks use the sheet's own configuration, not the copies loaded here, and are
    // skipped without it.
    const import::ImportConfig* config = contents.configuration();
    if (!config)
        return;
    // Each kind and style group is tested twice: a style number past the configuration's style
    // count, and a kind other than the imported meaning. One group can therefore give two
    // problems.
    for (const auto& [kindStyle, count] : survey.byKindAndStyle) {
        if (kindStyle.second >= config->styles().count())
            problems.add("styles", zarn::format("import.mef: %zu objects of style %d, which the configuration "
                                                "does not have", count, int(kindStyle.second)));
        if (kindStyle.first != config->meaning())
            problems.add("styles", zarn::format("import.mef: %zu objects are %ss; the configuration imports %ss",
                                                count, kindName(kindStyle.first).c_str(),
                                                kindName(uint16_t(config->meaning())).c_str()));
    }
    // Icon files are looked for only when the configuration imports icons.
    if (config->meaning() != styles::MeaningIcon)
        return;
    for (size_t i = 0; i < config->styles().count(); ++i) {
        const styles::ImportStyle& style = *config->styles().at(i);
        if (style.meaning() != styles::MeaningIcon)
            continue;
        // Only the file-name part of the pixmap property is looked up in the sheet. An empty name
        // means the style names no icon and is not a problem.
        std::u16string icon = zarn::fileName(style.getProperty(styles::DrawerIcon, styles::PropPixmap));
        if (!icon.empty() && !sheet.has(icon))
            problems.add("icons", narrow(icon) + ": the icon of style " + std::to_string(i) + " is missing");
    }
}

}  // namespace

size_t printSummary(SheetContents& contents, std::ostream& out, const Progress& progress)
{
    printArchive(contents.sheet(), out);
    printIdentity(contents, out);
    printFiles(contents.sheet(), out);

    // The summary's problems go into a list built with 3; checkSheet uses the default list.
    ProblemList problems(3);
    SheetSurvey survey = surveySheet(contents, problems, progress);
    // The object lines need the entity file; when it fails, its problem is printed at the end
    // instead.
    if (survey.entitiesRead) {
        out << "Objects: " << survey.objects << " in " << survey.plots << " plots";
        if (!survey.bounds.isEmpty())
            out << ", bounds " << degreesBox(survey.bounds);
        out << "\n";
        for (const auto& [kindStyle, count] : survey.byKindAndStyle)
            out << zarn::format("  %-5s %-30s %10zu\n", kindName(kindStyle.first).c_str(),
                                styleLabel(contents, kindStyle.second).c_str(), count);
    }
    if (survey.rowsRead)
        out << "Relation \"import\": " << survey.rows << " rows (ID, NAME, NOTE)\n";
    out << "Link tables: " << narrow(mapToRowFile) << " (object to row), " << narrow(rowToMapFile)
        << " (row to object)\n";
    // When the links could not be checked, no link line is printed at all.
    if (survey.linksRead && survey.linkProblems == 0)
        out << "Links: every object has its row and every row its object, both ways\n";
    else if (survey.linksRead)
        out << "Links: " << survey.linkProblems << " problems (--check lists them)\n";
    for (const std::string& line : problems.lines())
        out << "Problem: " << line << "\n";
    return problems.count();
}

size_t checkSheet(SheetContents& contents, std::ostream& out, const Progress& progress)
{
    ProblemList problems;
    // The decoding problems come first, then the survey's, then the identity and configuration
    // cross-checks that depend on the survey.
    checkFilesDecode(contents.sheet(), problems);
    SheetSurvey survey = surveySheet(contents, problems, progress);
    checkIdentity(contents, survey, problems);
    checkConfiguration(contents, survey, problems);
    // The counts are compared only when both the entity file and the relation were read.
    if (survey.entitiesRead && survey.rowsRead && survey.objects != survey.rows)
        problems.add("counts", zarn::format("import.mef holds %zu objects, import.ttr %zu rows", survey.objects,
                                            survey.rows));
    for (const std::string& line : problems.lines())
        out << line << "\n";
    // The OK line appears only when the list is empty.
    if (problems.empty())
        out << "OK: " << survey.objects << " objects, " << survey.rows << " rows, every file reads and "
            << "every link holds both ways\n";
    return problems.count();
}

}  // namespace inspect
