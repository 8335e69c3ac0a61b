/*
 * Thin wrappers over POSIX calls that report failure as false, an empty string, an empty list or
 * -1 instead of throwing. The two helpers at the top serve the rest: writeAll finishes partial
 * writes for copyFile and writeFileInFolder, and removeEntry is the per-entry callback of
 * removeTree's walk. Several functions build on each other: listFolder asks status about each
 * entry, rename falls back to copyFile followed by removeFile, and makeFolder uses status to
 * accept a folder that already exists.
 */
#include "filedriver/posix/OsFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zarn/text.h"

namespace filedriver::os {

namespace {

// Writes the whole buffer, looping because write may store fewer bytes than asked; an interrupted
// call (EINTR) is retried, and a zero result counts as failure so the loop cannot spin forever.
bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Callback of nftw; with FTW_DEPTH a folder arrives as FTW_DP only after its contents, so rmdir
// finds it empty, and every other entry, symbolic links included under FTW_PHYS, is unlinked. A
// nonzero return stops the walk.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

}  // namespace

std::string nativePath(std::u16string_view path)
{
    std::string out = zarn::toNarrow(path);
    // Example: u"a\\b/c" becomes "a/b/c".
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

FileStatus status(const std::string& path)
{
    FileStatus result;
    struct stat st;
    // An empty path or a failed stat gives the all-false status with size 0. stat follows symbolic
    // links, so a link reports what it points to.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return result;
    result.exists = true;
    result.directory = S_ISDIR(st.st_mode);
    result.regular = S_ISREG(st.st_mode);
    result.size = static_cast<uint64_t>(st.st_size);
    return result;
}

std::vector<FolderEntry> listFolder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    // An empty folder name lists the current folder, and each entry is then looked up by its bare
    // relative name.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return entries;
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        FileStatus st = status(base + name);
        if (!st.exists)
            continue;  // a dangling link or an entry removed meanwhile
        entries.push_back({name, st.directory, st.regular, st.size});
    }
    ::closedir(dir);
    // Sorted by byte-wise comparison of the UTF-8 names, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

bool removeFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool removeFolder(const std::string& path) { return !path.empty() && ::rmdir(path.c_str()) == 0; }

bool removeTree(const std::string& path)
{
    if (path.empty())
        return false;
    // 16 is the most file descriptors nftw holds open at a time during the walk.
    return ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool rename(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return false;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only EXDEV (source and target on different file systems) gets the fallback, and only for a
    // non-folder, since copyFile copies a single regular file; any other error gives false.
    if (errno != EXDEV || status(from).directory)
        return false;
    return copyFile(to, from, false) && removeFile(from);
}

bool makeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // Mode 0777 is reduced by the process umask.
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // EEXIST alone is not enough: an existing non-folder of that name gives false.
    return errno == EEXIST && status(path).directory;
}

bool copyFile(const std::string& target, const std::string& source, bool failIfExists)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    // Only regular files are copied; a folder, pipe or device as source gives false.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    struct stat existing;
    // Matching device and inode detects a target that is the source itself under another path or
    // hard link; opening it with O_TRUNC below would empty the source.
    if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
        existing.st_ino == st.st_ino) {
        ::close(in);
        return !failIfExists;  // the same file under another name
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    // A newly created target takes the source's permission bits less the umask; an existing target
    // keeps its own.
    int out = ::open(target.c_str(), flags, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // Copies in 64 KiB chunks; a read of 0 is end of file, and a failed read other than EINTR
    // marks failure and ends the loop.
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // Carries the source's access and modification times over; a failure of futimens does not
        // change the result.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    // A failing close of the target counts as a failed copy, since some write errors are only
    // reported at close.
    if (::close(out) != 0)
        ok = false;
    return ok;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string executablePath()
{
    // realpath with a null buffer allocates the result, hence the free below; /proc/self/exe is a
    // Linux path, and without it the result is "".
    char* resolved = ::realpath("/proc/self/exe", nullptr);
    if (!resolved)
        return {};
    std::string path = resolved;
    std::free(resolved);
    return path;
}

std::string makeUniqueFolder(const std::string& templatePath)
{
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy
    // of the template.
    std::vector<char> name(templatePath.begin(), templatePath.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        return {};
    return std::string(name.data());
}

int makeAnonymousFile(const std::string& folder, const char* prefix)
{
    // Example: folder "/tmp/a" and prefix "img" give the template "/tmp/a/imgXXXXXX".
    std::string name = folder;
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += prefix;
    name += "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::unlink(buffer.data());
    return fd;
}

bool writeFileInFolder(const std::string& folder, const std::string& name, const void* data,
                       size_t size, std::string& error)
{
    // Refusing '/', "." and ".." keeps the file directly inside folder, because openat resolves
    // the name against the folder's descriptor.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        error = "not a plain file name";
        return false;
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = std::strerror(errno);
        return false;
    }
    // O_NOFOLLOW: a symbolic link planted under the name is refused rather
    // than written through.
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Saved before close(dir), which may overwrite errno.
    int openError = errno;
    ::close(dir);
    if (fd < 0) {
        error = openError == ELOOP ? "a symbolic link of that name is in the way" : std::strerror(openError);
        return false;
    }
    struct stat info {};
    // Catches what O_NOFOLLOW does not, such as a pipe or device already present under the name.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        error = "not a regular file";
    else if (!writeAll(fd, static_cast<const char*>(data), size)) {
        error = std::strerror(errno);
        ok = false;
    }
    // A close failure is reported only when nothing failed before, so the first error stays in
    // error.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace filedriver::os
