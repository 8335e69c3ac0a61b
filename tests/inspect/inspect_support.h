/*
 * Builds the fixture for the tobrin-inspect tests and runs the tool against it. The fixture is a
 * small set of places, the CSV text made from them, solid-colour PNG icons and an import
 * configuration. importPlaces writes the CSV and icons under data/ and the configuration into the
 * target folder, then runs the importer on that configuration. The configuration names the data/
 * files by path, so they must be written before the run. Each call overwrites the same data/
 * files. inspect runs the tool from the workspace root and returns its exit code, stdout and
 * stderr.
 */
#pragma once
// Sheets imported by TobrinConsole from a small CSV fixture, and runs of
// tobrin-inspect on them.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "pictures/PicturePngWriter.h"

namespace inspect_test {

using namespace e2e;

struct Place {
    std::string name;
    double lon, lat;
    std::string kind, note;
};

// Names with commas, quotes and characters outside ASCII; one row without a
// position (left out by the import).
inline const std::vector<Place>& places()
{
    static const std::vector<Place> list = {
        {"Bäckerei Süd", 14.4208, 50.0880, "cafe", "fresh bread"},
        {"Smith, John", -0.1276, 51.5072, "pub", "say \"hi\""},
        {"東京 駅", 139.6917, 35.6895, "cafe", "a"},
        {"Plain", 2.3522, 48.8566, "other", ""},
        {"South", -58.3816, -34.6037, "pub", "line one"},
    };
    return list;
}

// Degrees times 3,600,000, rounded half up by flooring after adding 0.5: 14.4208 gives 51914880,
// and -0.1276 gives -459360.
inline int32_t mapUnits(double degrees) { return static_cast<int32_t>(std::floor(degrees * 3600000.0 + 0.5)); }

inline std::string csvQuoted(const std::string& s)
{
    // Only a comma or a double quote makes a field quoted; a line feed or non-ASCII bytes are left
    // bare.
    if (s.find_first_of(",\"") == std::string::npos)
        return s;
    // Inner quotes are doubled inside the surrounding quotes, so say "hi" becomes "say ""hi""".
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

inline std::string placesCsv(const std::vector<Place>& list)
{
    std::string csv = "name,lon,lat,kind,note\n";
    // std::to_string writes six decimals (14.4208 becomes 14.420800), and kind is written
    // unquoted.
    for (const auto& p : list)
        csv += csvQuoted(p.name) + "," + std::to_string(p.lon) + "," + std::to_string(p.lat) + "," + p.kind +
               "," + csvQuoted(p.note) + "\n";
    // The extra row has empty lon and lat, so the source always has one record more than the list,
    // and that last record gets no position.
    return csv + "Nowhere,,,pub,x\n";
}

// A solid square icon of one colour.
inline void writeIcon(const Workspace& ws, const std::string& relative, uint32_t rgb, int32_t side = 9)
{
    pictures::PicturePixels icon;
    icon.width = icon.height = side;
    icon.channels = 4;
    // Each of the side*side pixels is RGBA, with the colour split into bytes: 0xE00000 gives 224,
    // 0, 0, 255.
    for (int32_t i = 0; i < side * side; ++i)
        icon.data.insert(icon.data.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
    // The parent folders are created before the writer is handed the path.
    fs::create_directories(ws.path(relative).parent_path());
    pictures::PicturePngWriter(zarn::toWide(ws.path(relative).string()), icon);
}

inline Config placesConfig(const Workspace& ws, bool packed)
{
    Config c;
    c.id = "inspect_sheet";
    c.name = "Inspected";
    c.source = ws.path("data/places.csv").string();
    c.packed = packed;
    // Model 0 has an empty kind and the default icon, and models 1 and 2 match the kinds cafe and
    // pub.
    c.models = {{0, "", ws.path("data/default.png").string()},
                {1, "cafe", ws.path("data/cafe.png").string()},
                {2, "pub", ws.path("data/pub.png").string()}};
    // The last number of each column is its index in the source, in the order of the CSV header
    // written by placesCsv.
    c.columns = {{"name", "", true, false, true, 0}, {"lon", "x", false, false, false, 1},
                 {"lat", "y", false, false, false, 2}, {"kind", "icon", false, false, false, 3},
                 {"note", "", false, true, false, 4}};
    return c;
}

// Writes the source, the icons (default green, cafe red, pub blue) and the
// configuration into folder/, then imports: "<folder>.mca" when packed,
// else the folder itself.
inline void importPlaces(const Workspace& ws, const std::string& folder, bool packed,
                         const std::vector<Place>& list = places())
{
    writeFile(ws.path("data/places.csv"), placesCsv(list));
    writeIcon(ws, "data/default.png", 0x00A000);
    writeIcon(ws, "data/cafe.png", 0xE00000);
    writeIcon(ws, "data/pub.png", 0x0000E0);
    writeFile(ws.path(folder + "/tobrin_config.xml"), placesConfig(ws, packed).xml());
    ProgramRun run = ws.run(folder + "/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
}

// tobrin-inspect in the workspace's folder.
inline ProgramRun inspect(const Workspace& ws, const std::string& args)
{
    // The shell changes into the root first, so relative paths in args resolve there. TMPDIR
    // points under the root, and args is pasted unquoted, so the shell splits it into words.
    std::string command = "cd '" + ws.root.string() + "' && TMPDIR='" + (ws.root / "tmp").string() + "' '" +
                          TOBRIN_INSPECT "' " + args + " >inspect.out 2>inspect.err";
    int status = std::system(command.c_str());
    ProgramRun r;
    // A run that did not exit normally, such as one killed by a signal, reports -1000.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    r.out = readAll(ws.root / "inspect.out");
    r.err = readAll(ws.root / "inspect.err");
    // The capture files are deleted so they do not remain in the workspace after each run.
    fs::remove(ws.root / "inspect.out");
    fs::remove(ws.root / "inspect.err");
    return r;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> list;
    size_t start = 0;
    // Splits on '\n' only. A final line feed adds no empty entry, an empty text gives an empty
    // list, and "a\n\nb" gives a, an empty line and b.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

}  // namespace inspect_test
