#pragma once
// Which files of the output folder belong to the run. A run deletes, replaces
// or packs only what it writes itself (the configuration copies, the map,
// relation and link files, id.tm6, the icons it copies); everything else a
// user keeps in the folder (the source data, pictures, notes) stays where it
// is, untouched. Files the run reads (the icons' source pictures, the source
// data) are never deleted, even when they sit at the path of an output.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace import {

// A file the run is still to write into the output folder: its name and the
// size it will have (none when that cannot be told beforehand).
struct UpcomingFile {
    std::u16string name;
    std::optional<uint64_t> size;
};

class RunFiles {
public:
    // folder: the output folder, with or without a trailing separator.
    explicit RunFiles(const std::u16string& folder);

    // A file of the folder that the run wrote or replaced.
    void written(const std::u16string& path);
    bool isWritten(const std::u16string& path) const;

    // A file the run reads; compared as a file, not by its spelling.
    void source(const std::u16string& path);
    bool isSource(const std::u16string& path) const;

    // The files of the folder (not subfolders), in listing order: those the
    // run wrote, and the others.
    std::vector<std::u16string> writtenFiles() const { return filesOf(true); }
    std::vector<std::u16string> otherFiles() const { return filesOf(false); }

    // The icons that the previous import into this folder copied (read from
    // its configuration copy before the run replaced it): the icon step may
    // delete them.
    void setPreviousIcons(std::vector<std::u16string> paths) { previous = std::move(paths); }
    const std::vector<std::u16string>& previousIcons() const { return previous; }

    const std::u16string& folder() const { return folderPath; }

private:
    std::vector<std::u16string> filesOf(bool written) const;

    std::u16string folderPath;  // with a trailing separator
    std::vector<std::u16string> names;    // file names written
    std::vector<std::u16string> sources;  // paths as given
    std::vector<std::u16string> previous;
};

}  // namespace import
