/*
 * Helpers for end-to-end runs of the console program. A test fills a Config, writes its xml() and
 * any fixtures into a Workspace, then calls run with the configuration's path relative to the
 * workspace root. run starts the program through the shell from that root, with TMPDIR set to the
 * root's tmp subfolder, and returns the exit code with everything written to the standard output
 * and error streams. leftovers then shows what the runs left in tmp. The whole folder is removed
 * when the Workspace is destroyed.
 */
#pragma once
// Whole runs of TobrinConsole on fixtures written into a private folder.
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/DefaultIcon.h"
#include "pictures/PicturePngWriter.h"
#include "zarn/text.h"

namespace e2e {

namespace fs = std::filesystem;

struct ProgramRun {
    // -1000 stands for a run that did not end through a normal exit; run assigns it again whenever
    // WIFEXITED is false.
    int code = -1000;
    std::string out;
    std::string err;
};

// Reads the file as raw bytes; when the file cannot be opened, the stream yields no characters and
// the result is an empty string.
inline std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folders first, so fixtures can be written into subfolders that do not exist
// yet; the temporary stream is flushed and closed at the end of the statement.
inline void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// One column of a configuration.
struct Column {
    std::string name;
    std::string role;  // "", "x", "y", "icon", ...
    bool textOnMap = false;
    bool stored = false;   // table_note
    bool visible = false;  // table_name
    // Index of the source column, written out as original_column; the fixtures number their
    // columns from 0 in file order.
    int original = 0;
};

// One icon style: its distinct value ("" for the default) and source picture.
struct IconModel {
    int index;
    std::string value;
    std::string source;
};

struct Config {
    std::string id = "e2e_sheet";
    std::string name = "End to end";
    std::string driver = "ZARNCSV_DRIVER";
    std::string source;
    std::string recipe = "[Format( 3 )]";
    bool packed = false;
    std::string meaning = "icon";
    std::vector<IconModel> models;
    std::vector<Column> columns;

    // Builds the document by plain concatenation with no escaping, so names, paths and values must
    // not contain XML markup characters. Each model gets an icon drawer naming icon_<index>.png
    // and a fixed text drawer. A model whose value is empty gets no distinct_style element.
    std::string xml() const
    {
        std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings><import>\n";
        x += "<purpose>import</purpose><version>1002</version><lid>0</lid>\n";
        x += "<id>" + id + "</id><name>" + name + "</name><driver>" + driver + "</driver>\n";
        x += "<open_config>" + source + "</open_config>\n";
        x += "<coordinate_recipe>" + recipe + "</coordinate_recipe>\n";
        x += std::string("<packed>") + (packed ? "yes" : "no") + "</packed>";
        x += "<meaning>" + meaning + "</meaning><opacity>255</opacity>\n";
        for (const auto& m : models) {
            x += "<model index=\"" + std::to_string(m.index) + "\">";
            if (!m.value.empty())
                x += "<distinct_style>" + m.value + "</distinct_style>";
            x += "<pixmap_original>" + m.source + "</pixmap_original>";
            x += "<drawer type=\"icon\"><props>34|17|50|icon_" + std::to_string(m.index) +
                 ".png</props></drawer>";
            x += "<drawer type=\"text\"><props>Tahoma|Regular|12|10|0|0|FFFFFF|000000|000000|"
                 "no|no|center|middle|none|50|0|0</props></drawer></model>\n";
        }
        auto yn = [](bool b) { return b ? "yes" : "no"; };
        for (const auto& c : columns) {
            x += "<column><name>" + c.name + "</name>";
            if (!c.role.empty())
                x += "<meaning>" + c.role + "</meaning>";
            x += std::string("<text_on_map>") + yn(c.textOnMap) + "</text_on_map>";
            x += std::string("<table_note>") + yn(c.stored) + "</table_note>";
            x += std::string("<table_name>") + yn(c.visible) + "</table_name>";
            x += "<original_column>" + std::to_string(c.original) + "</original_column></column>\n";
        }
        return x + "</import></settings>\n";
    }
};

// A private folder with its own temporary folder for the program's runs.
class Workspace {
public:
    Workspace()
    {
        // mkdtemp replaces the six X's with a unique suffix and creates the folder; it needs a
        // writable buffer, which pattern.data() provides.
        std::string pattern = (fs::temp_directory_path() / "tobrin-e2e-XXXXXX").string();
        root = mkdtemp(pattern.data());
        // Runs use this subfolder as TMPDIR, so leftovers can show what the program did not clean
        // up.
        fs::create_directories(root / "tmp");
    }
    ~Workspace() { fs::remove_all(root); }

    fs::path path(const std::string& relative) const { return root / relative; }

    void writePng(const std::string& relative) const
    {
        fs::create_directories(path(relative).parent_path());
        // Writes the picture from pictures::defaultIcon() as a PNG, after creating the folders the
        // path needs.
        pictures::PicturePngWriter(zarn::toWide(path(relative).string()), pictures::defaultIcon());
    }

    // Running from the root makes relative paths in args resolve inside the workspace. Both
    // streams are redirected to files, which are read back and then deleted, so each run starts
    // without old output. args are passed to the shell unquoted.
    ProgramRun run(const std::string& args) const
    {
        std::string command = "cd '" + root.string() + "' && TMPDIR='" + (root / "tmp").string() +
                              "' '" TOBRIN_CONSOLE "' " + args + " >stdout.txt 2>stderr.txt";
        int status = std::system(command.c_str());
        ProgramRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
        r.out = readAll(root / "stdout.txt");
        r.err = readAll(root / "stderr.txt");
        fs::remove(root / "stdout.txt");
        fs::remove(root / "stderr.txt");
        return r;
    }

    // Whatever the runs left in their temporary folder.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        // Lists both files and folders at every depth; an empty list means the runs left nothing
        // behind in tmp.
        for (const auto& entry : fs::recursive_directory_iterator(root / "tmp"))
            names.push_back(entry.path().string());
        return names;
    }

    fs::path root;
};

}  // namespace e2e
