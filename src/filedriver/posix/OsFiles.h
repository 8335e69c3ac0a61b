#pragma once
// The operating-system calls behind FileOp, TempFolder and FilePlatform: the
// only place (with posix/*.cpp) that talks to the OS file API. Paths here are
// native: UTF-8 with '/' separators (see nativePath).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace filedriver::os {

// UTF-8 with every '\' turned into '/'.
std::string nativePath(std::u16string_view path);

struct FileStatus {
    bool exists = false;
    bool directory = false;
    bool regular = false;  // a plain file: no folder, pipe, device or socket
    uint64_t size = 0;
    uint64_t device = 0;  // device and inode: the same pair is the same file
    uint64_t inode = 0;
};
FileStatus status(const std::string& path);

struct FolderEntry {
    std::string name;
    bool directory = false;
    bool regular = false;
    uint64_t size = 0;
};
// The entries of a folder without "." and "..", sorted by name; empty when the
// folder cannot be read.
std::vector<FolderEntry> listFolder(const std::string& folder);

bool removeFile(const std::string& path);
bool removeFolder(const std::string& path);
// Removes a folder and everything below it, not following symbolic links.
bool removeTree(const std::string& path);
// Renames; across file systems a file is copied and the source removed.
bool rename(const std::string& from, const std::string& to);
// Creates one folder; true also when it exists already as a folder.
bool makeFolder(const std::string& path);
bool copyFile(const std::string& target, const std::string& source, bool failIfExists);

// A test's window on writes: when set, it is called with the native path of
// every file opened for writing (FilePlatform, copyFile's target; the temporary
// folder's path for an anonymous temporary file), and a true
// answer makes every write to that file fail as on a full disk. Null (the
// default) in the program.
using WriteFaultHook = bool (*)(const std::string& nativePath);
void setWriteFaultHook(WriteFaultHook hook);
bool writeFaultWanted(const std::string& nativePath);

// Writes a file named `name` directly inside folder: the name must be a plain
// file name (no '/', not "." or ".."), an existing symbolic link of that name
// is never followed, and an existing regular file is replaced. False on any
// failure, with the reason in `error`.
bool writeFileInFolder(const std::string& folder, const std::string& name, const void* data,
                       size_t size, std::string& error);

// The variable's value, "" when it is not set.
std::string environment(const char* name);
// The running executable (/proc/self/exe resolved), "" when unknown.
std::string executablePath();
// mkdtemp on a template ending with "XXXXXX"; "" on failure.
std::string makeUniqueFolder(const std::string& templatePath);
// mkstemp on a template ending with "XXXXXX": a new empty file (closed
// again, mode 0666 less the umask); its path, "" on failure.
std::string makeUniqueFile(const std::string& templatePath);
// Gives target the permission bits of source (when source exists).
void copyPermissions(const std::string& source, const std::string& target);
// A new file in folder, named prefix + six random characters, opened for
// reading and writing and already unlinked, so it disappears when closed.
// -1 on failure.
int makeAnonymousFile(const std::string& folder, const char* prefix);

}  // namespace filedriver::os
