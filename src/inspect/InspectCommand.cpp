/*
 * Runs the tobrin-inspect command. The arguments are parsed into Options and checked against each
 * other. Then the usage text is printed, an import configuration is probed, or a sheet is opened
 * and one action runs on it. A wrong command line is thrown as UsageError and becomes exit code 2
 * with the usage text, and any other exception becomes a one-line error with exit code 1. Progress
 * is drawn on err through one ProgressBar per run, while results go to out or to a named file.
 */
#include "inspect/InspectCommand.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "filedriver/FileOp.h"
#include "inspect/ConfigProbe.h"
#include "inspect/ProgressBar.h"
#include "inspect/Sheet.h"
#include "inspect/SheetContents.h"
#include "inspect/SheetExports.h"
#include "inspect/SheetPicture.h"
#include "inspect/SheetReport.h"
#include "pictures/PicturePngWriter.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace inspect {

namespace {

const char usageText[] =
    "Usage: tobrin-inspect SHEET [ACTION]\n"
    "       tobrin-inspect --config tobrin_config.xml [idc_path]\n"
    "\n"
    "SHEET is what an import wrote: the archive <folder>.mca or the unpacked output folder.\n"
    "Without an action, a summary: identity, archive properties, files with sizes, objects\n"
    "by kind and style, plots, relation rows, link tables and whether the links hold.\n"
    "\n"
    "Actions:\n"
    "  --geojson FILE     every map object as a GeoJSON feature (degrees); - for standard output\n"
    "  --csv FILE         every row of the relation: ID, NAME, NOTE, LON, LAT; - for standard output\n"
    "  --png FILE         a picture of the sheet, with\n"
    "    --size WxH         its size in pixels (default 1024x1024)\n"
    "    --bbox lon1,lat1,lon2,lat2   the part to draw, in degrees (default: the whole sheet)\n"
    "  --extract DIR      the sheet's files written into DIR (created when missing)\n"
    "  --check            every file decoded and cross-checked; one line per problem\n"
    "  --config FILE [IDC]  try an import configuration before importing: it loads, the\n"
    "                     driver is served, the source opens, the named columns exist and\n"
    "                     the first 1000 records convert. Nothing is written.\n"
    "  --help             this text\n"
    "\n"
    "Exit codes: 0 done, 1 a problem (bad input, a failed check or configuration),\n"
    "2 a wrong command line.\n";

// Raw command-line values; size and bbox stay text until pictureOptions checks them.
struct Options {
    std::string sheet;
    std::string action;  // "", "geojson", "csv", "png", "extract", "check", "config", "help"
    std::string target;  // FILE or DIR of the action
    // Optional IDC path of --config; left empty when none follows.
    std::string idc;
    std::string size;
    std::string bbox;
};

// Thrown for a wrong command line; runInspect prints its text with the usage and exits with
// inspectUsage.
struct UsageError {
    std::string text;
};

Options parse(int argc, const char* const* argv)
{
    Options o;
    // A second action is refused, even when it repeats the first.
    auto setAction = [&](const std::string& action) {
        if (!o.action.empty())
            throw UsageError{"only one action at a time (--" + o.action + " and --" + action + ")"};
        o.action = action;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the value of arg and moves i past it, or throws when arg is
        // the last argument.
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs " + what};
            return argv[++i];
        };
        // --help wins at once: later arguments are not read and the checks after the loop are
        // skipped, though an error in an earlier argument has already been thrown.
        if (arg == "--help" || arg == "-h") {
            o.action = "help";
            return o;
        } else if (arg == "--geojson" || arg == "--csv" || arg == "--png" || arg == "--extract") {
            setAction(arg.substr(2));
            o.target = value(arg == "--extract" ? "a folder" : "a file");
        } else if (arg == "--check") {
            setAction("check");
        } else if (arg == "--config") {
            setAction("config");
            o.target = value("a configuration file");
            // The IDC path is optional and is taken only when the next argument does not start
            // with "--". So "--config a.xml b" sets idc to b, while "--config a.xml --check"
            // leaves it empty and then fails as a second action.
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                o.idc = argv[++i];
        } else if (arg == "--size") {
            o.size = value("WxH");
        } else if (arg == "--bbox") {
            o.bbox = value("lon1,lat1,lon2,lat2");
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            throw UsageError{"unknown option " + arg};
        } else if (o.sheet.empty()) {
            o.sheet = arg;
        } else {
            throw UsageError{"more than one sheet given ('" + o.sheet + "', '" + arg + "')"};
        }
    }
    // These checks run after all arguments are read, so the order of options on the command line
    // does not matter to them.
    if (o.action == "config" && !o.sheet.empty())
        throw UsageError{"--config takes no sheet"};
    if (o.action != "config" && o.sheet.empty())
        throw UsageError{"no sheet given"};
    if ((!o.size.empty() || !o.bbox.empty()) && o.action != "png")
        throw UsageError{"--size and --bbox go with --png"};
    return o;
}

// Splits text at separator and requires every part to parse completely with from_chars; an empty
// part or trailing characters fail. For example "1024x768" gives {1024, 768}, while "10,,20"
// fails.
bool parseNumbers(const std::string& text, char separator, std::vector<double>& values)
{
    values.clear();
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        double v = 0;
        auto result = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || result.ec != std::errc() || result.ptr != part.data() + part.size())
            return false;
        values.push_back(v);
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

PictureOptions pictureOptions(const Options& o)
{
    PictureOptions p;
    std::vector<double> v;
    if (!o.size.empty()) {
        // The range is tested before the cast, so int32_t(v) only sees values that fit; comparing
        // the cast with v rejects fractions such as 100.5.
        if (!parseNumbers(o.size, 'x', v) || v.size() != 2 || v[0] < 16 || v[1] < 16 ||
            v[0] > maxPictureSide || v[1] > maxPictureSide || v[0] != int32_t(v[0]) || v[1] != int32_t(v[1]))
            throw UsageError{"--size wants WxH, whole numbers from 16 to " + std::to_string(maxPictureSide)};
        p.width = int32_t(v[0]);
        p.height = int32_t(v[1]);
    }
    if (!o.bbox.empty()) {
        // The corners must be ordered and lie inside -180..180 and -90..90; an option that is not
        // given keeps the default of PictureOptions.
        if (!parseNumbers(o.bbox, ',', v) || v.size() != 4 || v[0] >= v[2] || v[1] >= v[3] || v[0] < -180 ||
            v[2] > 180 || v[1] < -90 || v[3] > 90)
            throw UsageError{"--bbox wants lon1,lat1,lon2,lat2 in degrees with lon1 < lon2 and lat1 < lat2"};
        p.box = magma::TmRect<int32_t>{toUnits(v[0]), toUnits(v[1]), toUnits(v[2]), toUnits(v[3])};
    }
    return p;
}

// Runs write into the named file, or into out for "-".
template <typename Write>
void toFileOrOut(const std::string& target, std::ostream& out, Write write)
{
    // "-" writes to out and flushes, so the data is complete before any later message.
    if (target == "-") {
        write(out);
        out.flush();
        return;
    }
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file)
        throw zarn::exception("cannot create '%s'", target.c_str());
    write(file);
    // Closing flushes the file, and the state is tested after that, so a failed final write is
    // reported too.
    file.close();
    if (!file)
        throw zarn::exception("cannot write '%s'", target.c_str());
}

// Writes every sheet file into folder and stops with an exception at the first one that cannot be
// written; files written before it stay in place.
void extract(const Sheet& sheet, const std::string& folder, ProgressBar& bar, std::ostream& out)
{
    std::u16string dir = zarn::toWide(folder);
    if (!filedriver::makeDirectories(dir))
        throw zarn::exception("cannot create the folder '%s'", folder.c_str());
    size_t done = 0;
    uint64_t bytesWritten = 0;
    for (const SheetFile& file : sheet.files()) {
        std::vector<uint8_t> bytes = sheet.read(file.name);
        std::string error;
        if (!filedriver::writeFileInFolder(dir, file.name, bytes, error))
            throw zarn::exception("'%ls' not written into '%s': %s", file.name.c_str(), folder.c_str(),
                                  error.c_str());
        bytesWritten += bytes.size();
        bar.update(++done, sheet.files().size());
    }
    bar.finish();
    out << done << " files (" << bytesWritten << " bytes) written into " << folder << "\n";
}

int runSheetAction(const Options& o, std::ostream& out, std::ostream& err, bool progress)
{
    Sheet sheet(zarn::toWide(o.sheet));
    SheetContents contents(sheet);
    // The bar is labelled with the action, or "reading" for the summary.
    ProgressBar bar(err, progress, o.action.empty() ? "reading" : o.action);
    Progress update = [&](size_t done, size_t total) { bar.update(done, total); };
    // Only the summary and --check turn their problem count into the exit code; the other actions
    // return inspectOk unless they throw.
    if (o.action.empty()) {
        return printSummary(contents, out, update) == 0 ? inspectOk : inspectProblem;
    } else if (o.action == "geojson") {
        toFileOrOut(o.target, out, [&](std::ostream& s) { writeGeoJson(contents, s, update); });
    } else if (o.action == "csv") {
        toFileOrOut(o.target, out, [&](std::ostream& s) { writeRowsCsv(contents, s, update); });
    } else if (o.action == "png") {
        // The sheet is already open at this point, so a bad --size or --bbox is reported only
        // after the sheet has been opened.
        PictureOptions picture = pictureOptions(o);
        pictures::PicturePixels pixels = drawSheet(contents, picture, update);
        // Ends the bar once drawing is done, before the PNG writer runs.
        bar.finish();
        pictures::PicturePngWriter(zarn::toWide(o.target), pixels);
    } else if (o.action == "extract") {
        extract(sheet, o.target, bar, out);
    } else if (o.action == "check") {
        size_t problems = checkSheet(contents, out, update);
        return problems == 0 ? inspectOk : inspectProblem;
    }
    return inspectOk;
}

}  // namespace

const char* inspectUsageText()
{
    return usageText;
}

int runInspect(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool progress)
{
    // The readers' own records would only repeat the one error line below.
    zarn::logger().open(nullptr);
    Options options;
    try {
        options = parse(argc, argv);
        if (options.action == "help") {
            out << usageText;
            return inspectOk;
        }
        // The configuration probe needs no sheet; zero problems gives exit 0 and any other count
        // gives 1.
        if (options.action == "config")
            return probeConfiguration(zarn::toWide(options.target), zarn::toWide(options.idc), out) == 0
                       ? inspectOk
                       : inspectProblem;
        return runSheetAction(options, out, err, progress);
    } catch (const UsageError& usage) {
        err << "tobrin-inspect: " << usage.text << "\n" << usageText;
        return inspectUsage;
    } catch (const std::exception& ex) {
        // Flushes out first, so output already produced appears before the error line.
        out.flush();
        err << "tobrin-inspect: " << plainMessage(ex.what()) << "\n";
        return inspectProblem;
    } catch (...) {
        err << "tobrin-inspect: an unknown error\n";
        return inspectProblem;
    }
}

}  // namespace inspect
