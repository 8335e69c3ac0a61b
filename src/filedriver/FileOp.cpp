/*
 * Resolves and lists paths for the file layer. Archive paths are recognised by searching the text
 * for ".mca", then ".MCA". Text files are read and written through FileDriver as UTF-8 with a byte
 * order mark. Folder listings come from os::listFolder and are filtered either by a wildcard mask
 * (matchesMask) or by a reversed-extension pattern (extensionPattern, matchesPattern). Folders
 * inside an archive are listed through the ArchiveManager singleton instead. Well-known folders
 * are built from environment variables, the executable path and a version file, and the product
 * folders are created on demand.
 */
#include "filedriver/FileOp.h"

#include <algorithm>
#include <memory>

#include "filedriver/ArchiveManager.h"
#include "filedriver/FileDriver.h"
#include "filedriver/TempFolder.h"
#include "filedriver/posix/OsFiles.h"
#include "zarn/Logger.h"
#include "zarn/Runner.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace filedriver {

namespace {

constexpr std::u16string_view archiveExtension = u".mca";
constexpr std::u16string_view archiveExtensionUpper = u".MCA";

// Index just past the archive extension; npos when there is none.
size_t archiveExtensionEnd(std::u16string_view path)
{
    // find returns the first occurrence, so in "a.mca/b.mca/c" the first archive wins. ".MCA" is
    // tried only when no lower-case form occurs, so a mixed case such as ".Mca" is never
    // recognised.
    size_t at = path.find(archiveExtension);
    if (at == path.npos)
        at = path.find(archiveExtensionUpper);
    // For "out/sheet.mca/import.ttr", at is 9 and the result is 13, which is less than the length
    // 24, so the path counts as an archive entry.
    return at == path.npos ? at : at + archiveExtension.size();
}

bool endsWithSeparator(std::u16string_view path)
{
    return !path.empty() && zarn::isSeparator(path.back());
}

std::u16string withSeparator(std::u16string_view folder)
{
    std::u16string out(folder);
    if (!endsWithSeparator(out))
        out += zarn::pathSeparator;
    return out;
}

// Windows-style wildcards: '*' any run, '?' one character.
bool matchesMask(std::u16string_view name, std::u16string_view mask)
{
    // "*.*" is a shortcut, so it also matches names without a dot, which the loop below would
    // reject. The comparison is case-sensitive.
    if (mask.empty() || mask == u"*" || mask == u"*.*")
        return true;
    // starMask and starName remember the last '*' seen and the name index it began at. On a
    // mismatch the star absorbs one more character and matching resumes after it. For "ab.ttr"
    // against "*.ttr", the '.' fails at n=0 and n=1, then matches at n=2, and "ttr" follows.
    size_t n = 0, m = 0, starMask = mask.npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != mask.npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars may match an empty rest, so "abc" matches "abc*".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

void listFolderFiles(const std::u16string& folder, std::u16string_view mask, bool recurse,
                     std::vector<std::u16string>& out)
{
    std::u16string base = withSeparator(folder);
    std::vector<os::FolderEntry> entries = os::listFolder(os::nativePath(folder));
    // Directories are never matched against the mask. The second loop below recurses into every
    // subfolder whatever its name, so a folder's own files come before those of its subfolders.
    for (const auto& e : entries) {
        std::u16string name = zarn::toWide(e.name);
        if (!e.directory && matchesMask(name, mask))
            out.push_back(base + name);
    }
    if (!recurse)
        return;
    for (const auto& e : entries)
        if (e.directory)
            listFolderFiles(base + zarn::toWide(e.name), mask, true, out);
}

// "mef,ttr" -> "fem.|rtt.|" followed by the same of "MEF,TTR": every entry
// is an extension with its dot, reversed, ended by '|'.
std::u16string extensionPattern(std::u16string_view extensions)
{
    // Only ASCII letters are raised, so the pattern holds the list once as given and once in ASCII
    // upper case.
    std::u16string upper(extensions);
    for (auto& c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    std::u16string pattern;
    // Each list is walked from its end, so extensions are reversed character by character and
    // appear last one first. For example, "mef,ttr" gives "rtt.|fem.|". matchesPattern does not
    // depend on that order.
    for (std::u16string_view list : {extensions, std::u16string_view(upper)}) {
        for (size_t i = list.size(); i > 0; --i) {
            if (list[i - 1] == u',')
                pattern += u".|";
            else
                pattern += list[i - 1];
        }
        pattern += u".|";
    }
    return pattern;
}

bool matchesPattern(std::u16string_view name, std::u16string_view pattern)
{
    size_t start = 0;
    while (start < pattern.size()) {
        size_t bar = pattern.find(u'|', start);
        if (bar == pattern.npos)
            bar = pattern.size();
        std::u16string_view entry = pattern.substr(start, bar - start);
        start = bar + 1;
        // An entry must be strictly shorter than the name, so ".ttr" alone matches nothing while
        // "a.ttr" does. An empty entry, such as one from a doubled comma, is skipped.
        if (entry.empty() || name.size() <= entry.size())
            continue;
        bool equal = true;
        for (size_t i = 0; i < entry.size() && equal; ++i)
            equal = name[name.size() - 1 - i] == entry[i];
        if (equal)
            return true;
    }
    return false;
}

void findInFolder(const std::u16string& folder, std::u16string_view pattern, bool recurse,
                  std::vector<std::u16string>& out)
{
    std::u16string base = withSeparator(folder);
    std::vector<os::FolderEntry> entries = os::listFolder(os::nativePath(folder));
    for (const auto& e : entries) {
        std::u16string name = zarn::toWide(e.name);
        // Subfolders are searched when they are met in the listing, so their files are interleaved
        // with this folder's files in listing order.
        if (e.directory) {
            if (recurse && name != u"Windows" && name != u"WINDOWS")
                findInFolder(base + name, pattern, true, out);
        } else if (matchesPattern(name, pattern)) {
            out.push_back(base + name);
        }
    }
}

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The name's extension (after its last '.') is one of the comma-separated
// list, without regard to ASCII letter case.
bool hasExtensionAnyCase(std::u16string_view name, std::u16string_view extensions)
{
    // Only the text after the last dot counts, so "x.tar.gz" gives "gz". A name ending in '.' has
    // an empty extension and matches nothing.
    size_t dot = name.rfind(u'.');
    if (dot == name.npos)
        return false;
    std::u16string_view ext = name.substr(dot + 1);
    size_t start = 0;
    // The <= lets the entry after the last comma be examined, with std::min mapping npos to the
    // end. For "jpg,jpeg" this tests "jpg", then "jpeg", then stops at start 9.
    while (start <= extensions.size()) {
        size_t comma = std::min(extensions.find(u',', start), extensions.size());
        std::u16string_view wanted = extensions.substr(start, comma - start);
        start = comma + 1;
        if (wanted.empty() || wanted.size() != ext.size())
            continue;
        if (std::equal(ext.begin(), ext.end(), wanted.begin(),
                       [](char16_t a, char16_t b) { return lowerAscii(a) == lowerAscii(b); }))
            return true;
    }
    return false;
}

std::u16string withoutTrailingSeparator(std::u16string_view path)
{
    std::u16string out(path);
    // The size check keeps a lone "/" as it is.
    if (endsWithSeparator(out) && out.size() > 1)
        out.pop_back();
    return out;
}

std::string trim(std::string text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    // Text made only of blanks gives "".
    if (first == text.npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// "major.minor" from the version file; "x" / "y" for missing values.
std::u16string productVersion()
{
    std::string major, minor;
    std::u16string file = u"/etc/waykeeper/version.conf";
    // The version file must exist as a file rather than a folder. An open or read error is logged
    // and leaves the defaults. When a key repeats, the later line wins.
    if (exists(file, false)) {
        try {
            std::u16string text = readTextFile(file);
            for (const auto& line : zarn::split(zarn::toNarrow(text), "\r\n", false)) {
                size_t eq = line.find('=');
                if (eq == line.npos)
                    continue;
                std::string key = trim(line.substr(0, eq));
                if (key == "major_ver")
                    major = trim(line.substr(eq + 1));
                else if (key == "minor_ver")
                    minor = trim(line.substr(eq + 1));
            }
        } catch (const zarn::exception& ex) {
            ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        }
    }
    std::u16string version = major.empty() ? std::u16string(u"x") : zarn::toWide(major);
    version += u'.';
    version += minor.empty() ? std::u16string(u"y") : zarn::toWide(minor);
    return version;
}

std::u16string executableFolder()
{
    std::string exe = os::executablePath();
    // When the executable path is unknown, "./" is used.
    return exe.empty() ? std::u16string(u"./") : zarn::folderOf(zarn::toWide(exe));
}

std::u16string userDataFolder()
{
    // The order is $XDG_DATA_HOME, then $HOME plus "/.local/share", then the executable's folder.
    // An empty variable counts as unset.
    std::string base = os::environment("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = os::environment("HOME");
        if (!home.empty())
            base = home.append("/.local/share");
    }
    if (base.empty())
        return executableFolder();
    return withSeparator(zarn::toWide(base));
}

std::u16string productFolder(std::u16string base)
{
    // Each call reads the version file again and creates the folder and its parents if they are
    // missing.
    std::u16string folder = withSeparator(base) + u"Waykeeper/" + productVersion() + u"/";
    makeDirectories(folder);
    return folder;
}

}  // namespace

bool isArchivePath(std::u16string_view path)
{
    size_t end = archiveExtensionEnd(path);
    return end != path.npos && end < path.size();
}

bool isArchiveFile(std::u16string_view path)
{
    size_t end = archiveExtensionEnd(path);
    return end != path.npos && end == path.size();
}

std::u16string archivePart(std::u16string_view path)
{
    size_t end = archiveExtensionEnd(path);
    return end == path.npos ? std::u16string() : std::u16string(path.substr(0, end));
}

std::u16string readTextFile(const std::u16string& path)
{
    // The file opens in mode 9 and open errors propagate. The size is taken once, and the loop
    // below reads until the position reaches it.
    FileDriver file(path, OpenReadBuffered);
    int32_t size = file.size();
    std::u16string text;
    if (size <= 0)
        return text;
    uint8_t bom[3] = {};
    // Without a complete EF BB BF prefix the position is rewound, so the first bytes are decoded
    // as text.
    if (file.read(bom, 3) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF)
        file.seek(0, FromBegin);
    // Each decoded character uses at least one byte, so the byte count bounds the character count.
    text.reserve(static_cast<size_t>(size));
    while (file.tell() < size)
        text += file.readUtf8Char();
    return text;
}

bool writeTextFile(const std::u16string& path, std::u16string_view text)
{
    try {
        FileDriver file(path, OpenWriteCreateBuffered);
        static const uint8_t bom[3] = {0xEF, 0xBB, 0xBF};
        // The byte order mark is written even for empty text. Success needs that write to be
        // complete, the flush to succeed and at least the three mark bytes to be in the file.
        // Writes of single characters are not checked one by one.
        bool ok = file.write(bom, 3) == 3;
        for (char16_t c : text)
            file.writeUtf8Char(c);
        return file.flush() && ok && file.size() >= 3;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return false;
    }
}

int32_t appendFile(FileDriver& target, FileDriver& source, zarn::Runner* progress)
{
    // The source is rewound and the target moved to its end before copying, whatever positions the
    // caller left.
    source.seek(0, FromBegin);
    target.seek(0, FromEnd);
    if (progress)
        progress->start(source.size());
    constexpr uint32_t chunk = 4096;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[chunk]);
    int32_t copied = 0;
    for (;;) {
        uint32_t n = source.read(buffer.get(), chunk);
        if (n == 0)
            break;
        // A short write ends the copy, so the target may hold only part of the source.
        if (target.write(buffer.get(), n) != n)
            break;
        copied += int32_t(n);
        if (progress)
            progress->setPosition(copied);
    }
    if (progress)
        progress->setPosition(-1);
    // The target's whole size is returned, not the count copied. A 100-byte target plus a
    // 5000-byte source (chunks of 4096 and 904) gives 5100.
    return target.size();
}

std::vector<std::u16string> listFiles(const std::u16string& folder, std::u16string_view mask,
                                      int32_t scope)
{
    std::vector<std::u16string> out;
    switch (scope) {
    case ListFolder:
        listFolderFiles(folder, mask, false, out);
        break;
    case ListFolderOrArchive:
        // A folder with ".mca" anywhere in it, whether it is the archive file or a folder inside
        // it, is listed from the archive's entry names. Errors there propagate.
        if (!archivePart(folder).empty()) {
            std::u16string base = withSeparator(folder);
            for (const auto& name : ArchiveManager::instance().entryNames(folder))
                if (matchesMask(name, mask))
                    out.push_back(base + name);
        } else {
            listFolderFiles(folder, mask, false, out);
        }
        break;
    case ListTree:
        listFolderFiles(folder, mask, true, out);
        break;
    default:
        break;
    }
    return out;
}

std::vector<std::u16string> findFiles(const std::u16string& folder, std::u16string_view extensions,
                                      int32_t mode)
{
    std::vector<std::u16string> out;
    std::u16string pattern = extensionPattern(extensions);
    // Mode 2 on an archive path, and every mode other than 1 and 2, goes to the disk. Only mode 2
    // recurses.
    if (mode == 1 && !archivePart(folder).empty()) {
        std::u16string base = withSeparator(folder);
        for (const auto& name : ArchiveManager::instance().entryNames(folder))
            if (matchesPattern(name, pattern))
                out.push_back(base + name);
        return out;
    }
    findInFolder(folder, pattern, mode == 2, out);
    return out;
}

std::vector<std::u16string> findRegularFiles(const std::u16string& folder,
                                             std::u16string_view extensions)
{
    std::vector<std::u16string> out;
    std::u16string base = withSeparator(folder);
    for (const auto& e : os::listFolder(os::nativePath(folder))) {
        if (!e.regular)
            continue;
        std::u16string name = zarn::toWide(e.name);
        if (hasExtensionAnyCase(name, extensions))
            out.push_back(base + name);
    }
    return out;
}

bool removePath(const std::u16string& path)
{
    // The separator is dropped before the call, so "tmp/x/" removes the folder "tmp/x".
    if (endsWithSeparator(path))
        return os::removeFolder(os::nativePath(withoutTrailingSeparator(path)));
    return os::removeFile(os::nativePath(path));
}

bool movePath(const std::u16string& from, const std::u16string& to)
{
    // existsAnywhere is asked with directory false, so only a path found as a file reaches the
    // rename.
    if (!existsAnywhere(from, false))
        return false;
    return os::rename(os::nativePath(from), os::nativePath(to));
}

uint32_t fileSize(const std::u16string& path)
{
    std::u16string name = zarn::fileName(path);
    // Wildcards count only in the file-name part. The first listing entry that matches, folder or
    // file, gives the size.
    if (name.find_first_of(u"*?") == name.npos)
        return static_cast<uint32_t>(os::status(os::nativePath(path)).size);
    std::u16string folder = zarn::folderOf(path);
    for (const auto& e : os::listFolder(os::nativePath(folder)))
        if (matchesMask(zarn::toWide(e.name), name))
            return static_cast<uint32_t>(e.size);
    return 0;
}

bool exists(const std::u16string& path, bool directory)
{
    os::FileStatus st = os::status(os::nativePath(path));
    // The flag must agree with the kind found, so exists("a", false) is false when "a" is a
    // folder.
    return st.exists && st.directory == directory;
}

bool existsAnywhere(const std::u16string& path, bool directory)
{
    if (!isArchivePath(path))
        return exists(path, directory);
    if (!exists(archivePart(path), false))
        return false;
    // A directory query ending in a separator succeeds once the archive file exists, without
    // opening the archive.
    if (directory && endsWithSeparator(path))
        return true;
    try {
        return ArchiveManager::instance().hasEntry(path);
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return false;
    }
}

bool makeDirectories(const std::u16string& path)
{
    std::u16string folder = withoutTrailingSeparator(path);
    if (folder.empty())
        return false;
    if (exists(folder, true))
        return true;
    // Parents are created first by recursion. For "a/b/c/", "a" is made, then "a/b", then "a/b/c".
    // sep > 0 stops at a leading "/".
    size_t sep = folder.find_last_of(u"/\\");
    if (sep != folder.npos && sep > 0 && !makeDirectories(folder.substr(0, sep)))
        return false;
    return os::makeFolder(os::nativePath(folder));
}

bool copyFile(const std::u16string& target, const std::u16string& source, bool failIfExists)
{
    // Equal strings return true without touching the disk, even when the source is missing.
    if (target == source)
        return true;
    std::u16string folder = zarn::folderOf(target);
    if (folder != u"./" && !makeDirectories(folder))
        return false;
    return os::copyFile(os::nativePath(target), os::nativePath(source), failIfExists);
}

bool writeFileInFolder(const std::u16string& folder, std::u16string_view name,
                       const std::vector<uint8_t>& bytes, std::string& error)
{
    // Only a backslash is checked here. The name is then converted to narrow text and passed with
    // the folder to os::writeFileInFolder, which reports failures through error.
    if (name.find(u'\\') != std::u16string_view::npos) {
        error = "not a plain file name";
        return false;
    }
    return os::writeFileInFolder(os::nativePath(folder), zarn::toNarrow(name), bytes.data(),
                                 bytes.size(), error);
}

std::u16string appFolder(int32_t kind)
{
    switch (kind) {
    case UserProductFolder:
        return productFolder(userDataFolder());
    case AllUsersProductFolder:
        return productFolder(u"/var/lib/");
    case UserDataFolder:
        return userDataFolder();
    case SystemFolder:
        return u"/usr/lib/";
    case FontsFolder:
        return u"/usr/share/fonts/";
    // A failure to make the temporary folder is logged and gives "".
    case TemporaryFolder:
        try {
            return tempFolder();
        } catch (const zarn::exception& ex) {
            ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
            return {};
        }
    case ExecutableFile:
        return zarn::toWide(os::executablePath());
    default:
        return {};
    }
}

}  // namespace filedriver
