#pragma once
// Whole-file and folder operations, and the classification of paths that
// pass through a ".mca" archive. Paths are UTF-16 with '/' or '\' as
// separators; where a path is built here, '/' is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {
class Runner;
}

namespace filedriver {

class FileDriver;

// --- Archive paths. The extension ".mca" is searched first, then ".MCA"
// (the upper-case form only when the lower-case one is absent).

// The path names an entry inside an archive: the extension occurs and does
// not end the path ("out/sheet.mca/import.ttr").
bool isArchivePath(std::u16string_view path);
// The path names the archive file itself: the extension ends the path.
bool isArchiveFile(std::u16string_view path);
// The path up to and including the extension; empty when there is none.
std::u16string archivePart(std::u16string_view path);

// --- Text files.

// The whole file as text (mode 9, archive paths allowed): an optional UTF-8
// byte order mark, then UTF-8 characters. An empty file gives "". Throws when
// the file cannot be opened.
std::u16string readTextFile(const std::u16string& path);
// Writes EF BB BF and the text as UTF-8 (mode 14). False on failure (the
// exception is logged).
bool writeTextFile(const std::u16string& path, std::u16string_view text);

// Copies the whole source to the end of the target in 4096-byte chunks.
// progress (may be null) gets start(total), the running count after each
// chunk and -1 at the end. Returns the target's new size.
int32_t appendFile(FileDriver& target, FileDriver& source, zarn::Runner* progress = nullptr);

// --- Folders.

enum ListScope : int32_t {
    ListFolder = 0,         // files of the folder
    ListFolderOrArchive = 1,// the same, or the entries when the folder is an archive
    ListTree = 2,           // files of the folder and of every subfolder, depth first
};

// Files (not folders) of the folder whose names match the wildcard mask
// ('*' any run, '?' one character; "*.*" and "" match every name). Full paths:
// the folder, a separator, the name. An unknown scope gives an empty list.
// Listing an archive that is missing or damaged throws its zarn::exception
// (as findFiles does).
std::vector<std::u16string> listFiles(const std::u16string& folder, std::u16string_view mask,
                                      int32_t scope);

// Files whose extension is one of a comma-separated list ("ttr,thn,thf"),
// in the case given or in upper case. Mode 1 with a folder inside an archive
// filters the archive's entries; mode 2 also searches subfolders depth first,
// skipping any named "Windows" or "WINDOWS". Full paths as for listFiles.
std::vector<std::u16string> findFiles(const std::u16string& folder, std::u16string_view extensions,
                                      int32_t mode);

// Regular files (no folders, pipes, devices or sockets) of the folder itself
// whose extension is one of a comma-separated list ("jpg,jpeg"), compared
// without regard to ASCII letter case. Full paths as for listFiles, in the
// order of the folder listing.
std::vector<std::u16string> findRegularFiles(const std::u16string& folder,
                                             std::u16string_view extensions);

// A path ending with a separator removes that (empty) folder; otherwise the
// file is deleted.
bool removePath(const std::u16string& path);
// Renames an existing file or folder.
bool movePath(const std::u16string& from, const std::u16string& to);
// Size of the file (the first match when the name has wildcards); 0 when
// there is none.
uint32_t fileSize(const std::u16string& path);
// True when the path exists on disk and its being a folder agrees with the flag.
bool exists(const std::u16string& path, bool directory);
// exists(), or for a path inside an archive: whether the archive file exists
// and (for a file) holds an entry of the path's file name. Errors of the
// archive are logged and give false.
bool existsAnywhere(const std::u16string& path, bool directory);
// Creates the folder and its missing parents (a trailing separator is
// ignored); true when the folder exists afterwards.
bool makeDirectories(const std::u16string& path);
// Copies a file, creating the target's folder; with failIfExists an existing
// target is not replaced. True at once when both paths are equal.
bool copyFile(const std::u16string& target, const std::u16string& source, bool failIfExists);

// Writes bytes as the file `name` directly inside an existing folder on
// disk. The name must be a plain file name (no separator, not "." or ".."); a
// symbolic link of that name is refused, never followed; an existing regular
// file is replaced. False with the reason in `error`.
bool writeFileInFolder(const std::u16string& folder, std::u16string_view name,
                       const std::vector<uint8_t>& bytes, std::string& error);

// --- Well-known folders (folders end with '/').

enum AppFolderKind : int32_t {
    UserProductFolder = 1,     // user data folder + "Waykeeper/<major>.<minor>/", created
    AllUsersProductFolder = 2, // all-users data folder + "Waykeeper/<major>.<minor>/", created
    UserDataFolder = 3,        // $XDG_DATA_HOME, else ~/.local/share (else the executable's folder)
    SystemFolder = 4,          // /usr/lib/
    FontsFolder = 5,           // /usr/share/fonts/
    TemporaryFolder = 6,       // the run's private temporary folder (TempFolder.h)
    ExecutableFile = 7,        // full path of the running executable
};

// The folder of the kind; kinds outside 1 to 7 give "". The product version
// comes from /etc/waykeeper/version.conf (lines "major_ver=", "minor_ver=");
// missing values give "x" and "y".
std::u16string appFolder(int32_t kind);

}  // namespace filedriver
