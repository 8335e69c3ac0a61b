/*
 * Tries an import configuration against its source without importing anything. It loads the
 * configuration, makes a connection from its driver, opens the source, compares the source's
 * column names with the configured ones, then reads and converts up to probedRecords records.
 * Probe carries the output stream and the problem count that every step adds to. CapturedRecords
 * sends the system log to a temporary file for the whole run, so load errors and later warnings
 * can be quoted. The run stops after a failed load, a driver that is not served or a source that
 * does not open, because each later step needs the earlier result; the return value is the number
 * of problems.
 */
#include "inspect/ConfigProbe.h"

#include <algorithm>
#include <vector>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "import/ConnectionSetup.h"
#include "import/CoordinateColumns.h"
#include "import/ImportConfig.h"
#include "import/ImportDataConnection.h"
#include "import/ImportDataDriver.h"
#include "inspect/SheetContents.h"
#include "inspect/SheetSurvey.h"
#include "magma/model/MpvObject.h"
#include "tobrin/TobrinCore.h"
#include "zarn/Logger.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace inspect {

namespace {

// The system's error and warning records while the probe runs, kept in a
// file of the private temporary folder and read back for the report.
class CapturedRecords {
public:
    // The log goes to the file from construction on, so records written while the configuration
    // loads are already captured.
    CapturedRecords() : file(filedriver::tempFolder() + u"config-probe.log") { zarn::logger().open(file); }
    ~CapturedRecords() { stop(); }
    void stop()
    {
        // Sends the log nowhere; the destructor and texts() both call this, so the redirection
        // ends when the probe ends or when the records are read.
        zarn::logger().open(nullptr);
    }
    // The texts of the "ERR" and "WRN" records, without tag and time, once each.
    std::vector<std::string> texts()
    {
        // Redirection ends first, so nothing more is appended while the file is read, and records
        // written after this call are not captured.
        stop();
        std::vector<std::string> found;
        std::string all;
        // A file that cannot be read gives an empty list rather than an error.
        try {
            all = zarn::toNarrow(filedriver::readTextFile(file));
        } catch (const std::exception&) {
            return found;
        }
        for (const std::string& line : zarn::split(all, "\n", false)) {
            // Only lines that start with an ERR or WRN tag count; every other line is skipped.
            if (line.rfind("ERR ", 0) != 0 && line.rfind("WRN ", 0) != 0)
                continue;
            // "TAG YYYY/MM/DD HH:MM:SS text"
            std::string text = line.size() > 24 ? line.substr(24) : line;
            // Records whose text begins with "Exception thrown" are left out.
            if (text.rfind("Exception thrown", 0) == 0)
                continue;
            // A text that is already in the list is not added again, so a repeated record appears
            // once.
            if (std::find(found.begin(), found.end(), text) == found.end())
                found.push_back(plainMessage(text.c_str()));
        }
        return found;
    }

private:
    std::u16string file;
};

// Collects the findings: problem() counts one and prints a "Problem:" line, while fine() prints an
// "OK:" line without counting; the count is what probeConfiguration returns.
struct Probe {
    std::ostream& out;
    size_t problems = 0;

    void problem(const std::string& text)
    {
        ++problems;
        out << "Problem: " << text << "\n";
    }
    void fine(const std::string& text) { out << "OK: " << text << "\n"; }
};

// A missing or unloadable file is reported as a problem and gives false; on success one OK line
// sums up the sheet id, driver, kind, column count and style count.
bool loadConfiguration(const std::u16string& path, import::ImportConfig& config, Probe& probe,
                       CapturedRecords& records)
{
    std::string shown = zarn::toNarrow(path);
    if (!filedriver::exists(path, false)) {
        probe.problem("the configuration '" + shown + "' does not exist");
        return false;
    }
    // Only a file named exactly tobrin_config.dcb is read with loadDcb; any other name, including
    // other .dcb names, is read as XML.
    bool ok = zarn::fileName(path) == u"tobrin_config.dcb" ? config.loadDcb(path) : config.loadXml(path);
    if (!ok) {
        // The captured log records explain the failure: with records a and b the line ends "does
        // not load: a; b", and with none it ends at "does not load".
        std::string reason;
        for (const std::string& text : records.texts())
            reason += (reason.empty() ? ": " : "; ") + text;
        probe.problem("the configuration '" + shown + "' does not load" + reason);
        return false;
    }
    probe.fine(zarn::format("configuration '%s' loads: sheet '%s', driver %s, %ss, %zu columns, %zu styles",
                            shown.c_str(), config.id().c_str(), config.driver().c_str(),
                            kindName(uint16_t(config.meaning())).c_str(), config.columns().size(),
                            config.styles().count()));
    return true;
}

// Every identifier of every driver the core holds, sorted and joined with ", ", for the message
// shown when the configured driver is not served.
std::string servedDrivers(import::ImportCore& core)
{
    std::vector<std::string> names;
    for (import::ImportDataDriver* driver : core.drivers())
        for (const std::string& id : driver->identifiers())
            names.push_back(id);
    std::sort(names.begin(), names.end());
    return zarn::join(names, ", ");
}

// Position of the first equal name, or -1 when the name is absent.
int32_t indexOf(const std::vector<std::u16string>& names, const std::u16string& name)
{
    auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : int32_t(at - names.begin());
}

// Each configured column must appear in the source at the position the configuration gives as
// originalColumn; for example, a column at index 3 of the source that the configuration places at
// 2 is a problem.
void checkColumns(const import::ImportConfig& config, const import::ImportDataConnection& connection,
                  Probe& probe)
{
    std::vector<std::u16string> names = connection.columnNames();
    // Problems are counted from here, so the OK line appears only when this check adds none,
    // whatever earlier steps found.
    size_t before = probe.problems;
    for (const auto& column : config.columns()) {
        std::string name = zarn::toNarrow(column.name);
        int32_t at = indexOf(names, column.name);
        if (at < 0)
            probe.problem("the column '" + name + "' is not in the source");
        else if (at != column.originalColumn)
            probe.problem(zarn::format("the column '%s' is column %d of the source, the configuration says %d",
                                       name.c_str(), at, int(column.originalColumn)));
    }
    std::vector<std::u16string> coordinates = import::coordinateColumnNames(config.columns());
    // A missing position role matters only when the connection's coordinate mode is non-zero.
    if (connection.coordinateMode() != 0 && coordinates.empty())
        probe.problem("no column has a position role (x and y, pcd, or country, settlement, street, number)");
    if (probe.problems == before)
        probe.fine(zarn::format("the source has the %zu configured columns (of %zu)", config.columns().size(),
                                names.size()));
}

// Why a record got no position.
std::string failureReason(const import::ImportConfig& config, import::ImportDataConnection& connection)
{
    // Reads the connection's current record, so it must be called right after next() returned that
    // record and before the next call.
    if (connection.coordinateMode() == 0)
        return "the record has no position";
    std::vector<std::u16string> names = connection.columnNames();
    std::vector<std::u16string> values = connection.values();
    std::vector<std::string> shown;
    // Coordinate columns are checked in order, and the first one without a value decides the
    // reason; a name missing from the source, or an index beyond the record's values, counts as no
    // value.
    for (const std::u16string& column : import::coordinateColumnNames(config.columns())) {
        int32_t at = indexOf(names, column);
        std::u16string value = at >= 0 && size_t(at) < values.size() ? values[size_t(at)] : std::u16string();
        if (value.empty())
            return zarn::format("no value in the column '%s'", zarn::toNarrow(column).c_str());
        shown.push_back(zarn::format("'%s'", zarn::toNarrow(value).c_str()));
    }
    // Every coordinate column had a value, so the values are listed and the recipe is blamed, e.g.
    // "'12.5', '48.1' do not convert with the recipe 'R'".
    return zarn::join(shown, ", ") + " do not convert with the recipe '" + config.coordinateRecipe() + "'";
}

// True when the box lies within longitude -180..180 and latitude -90..90, with those limits first
// converted by toUnits.
bool insideWorld(const magma::TmRect<int32_t>& box)
{
    return box.minX >= toUnits(-180) && box.maxX <= toUnits(180) && box.minY >= toUnits(-90) &&
           box.maxY <= toUnits(90);
}

// A record counts as placed when it has at least one geometry and the first one has the configured
// kind. A record whose geometries are of another kind is counted apart. A record with no geometry
// is a failure, and its reason is kept only for the first shownFailures of them.
void convertRecords(const import::ImportConfig& config, import::ImportDataConnection& connection, Probe& probe)
{
    int32_t records = 0, placed = 0, otherKind = 0;
    // Starts empty and grows by the bounds of every geometry of each placed record, including any
    // later geometries of another kind in that record.
    auto box = magma::TmRect<int32_t>::empty();
    std::vector<std::string> failures;
    // At most probedRecords records are read; a source that ends sooner stops the loop early.
    while (records < probedRecords && connection.next()) {
        ++records;
        const auto& record = connection.record();
        if (record.count() > 0 && record[0].kind == config.meaning()) {
            ++placed;
            for (int32_t i = 0; i < record.count(); ++i)
                box.join(record.bounds(i));
        } else if (record.count() > 0) {
            ++otherKind;
        } else if (failures.size() < size_t(shownFailures)) {
            // failureReason must run here, while the connection still holds this record.
            failures.push_back(zarn::format("record %d: %s", records, failureReason(config, connection).c_str()));
        }
    }
    probe.out << zarn::format("%d of the first %d records got a position", placed, records) << "\n";
    if (otherKind)
        probe.out << zarn::format("%d records are of another kind than the configured one", otherKind) << "\n";
    for (const std::string& failure : failures)
        probe.out << "  " << failure << "\n";
    // Source warnings are printed but not counted as problems.
    for (const auto& warning : connection.warnings().entries())
        probe.out << "Warning: " << import::SourceWarnings::describe(warning) << "\n";
    // With no placed record the box is still empty, so it is neither printed nor tested.
    if (placed == 0) {
        probe.problem(records == 0 ? "the source gives no records"
                                   : "no record got a position: the recipe '" + config.coordinateRecipe() +
                                         "' does not fit the source's coordinates, or the coordinate columns "
                                         "are not the right ones");
        return;
    }
    probe.out << zarn::format("bounding box %.7f,%.7f .. %.7f,%.7f degrees", toDegrees(box.minX),
                              toDegrees(box.minY), toDegrees(box.maxX), toDegrees(box.maxY))
              << "\n";
    if (!insideWorld(box))
        probe.problem("positions lie outside longitude -180..180 and latitude -90..90: the recipe '" +
                      config.coordinateRecipe() + "' does not fit the source's coordinates");
}

}  // namespace

size_t probeConfiguration(const std::u16string& configPath, const std::u16string& idcPath, std::ostream& out)
{
    Probe probe{out};
    // Constructed before loading, so load errors land in the captured file.
    CapturedRecords records;
    import::ImportConfig config;
    if (!loadConfiguration(configPath, config, probe, records))
        return probe.problems;

    tobrin::TobrinCore core(idcPath);
    import::ImportDataConnection* connection = core.createConnection(config.driver());
    // A null connection means no driver of the core serves config.driver().
    if (!connection) {
        probe.problem("the driver '" + config.driver() + "' is not served (served: " + servedDrivers(core) + ")");
        return probe.problems;
    }
    // Releases the connection on every return below, including one caused by an exception.
    struct Release {
        import::ImportCore& core;
        import::ImportDataConnection* connection;
        ~Release() { core.releaseConnection(connection); }
    } release{core, connection};
    probe.fine("the driver " + config.driver() + " is served");

    // Shown without a password the open string may hold.
    std::string source = zarn::toNarrow(core.storableOpenConfig(config.driver(), config.openConfig()));
    // open() gets the full open string; only the text shown in messages is the storable form.
    if (!connection->open(config.openConfig())) {
        probe.problem("the source '" + source + "' does not open: " + connection->lastError());
        return probe.problems;
    }
    probe.fine(zarn::format("the source '%s' opens: %d records", source.c_str(), connection->count()));
    // Column names are checked before configureConnection applies the configuration and before any
    // record is read.
    checkColumns(config, *connection, probe);
    import::configureConnection(*connection, config);
    convertRecords(config, *connection, probe);
    connection->close();
    // Records captured during the whole run are printed after the findings; reading them also ends
    // the redirection.
    for (const std::string& text : records.texts())
        out << "Log: " << text << "\n";
    out << (probe.problems == 0 ? "The configuration is ready to import.\n"
                                : zarn::format("%zu problems: the import would not give what it should.\n",
                                               probe.problems));
    return probe.problems;
}

}  // namespace inspect
