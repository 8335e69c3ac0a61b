/*
 * Builds shapelib's hook table for one ShapelibFiles object: the default file hooks, or in-memory
 * ones after useMemory, and in both cases an error hook that gathers messages. The hooks find
 * their object through a thread-local pointer that a Scope sets for its lifetime and restores
 * afterwards, so nested scopes unwind in order. exists, size and readAll open files through the
 * same table, so they see the memory files when those are in use.
 */
#include "meatparser/ShapelibFiles.h"

#include <cstdio>
#include <cstring>

#include "zarn/Logger.h"
#include "zarn/path.h"

namespace meatparser {

namespace {

// Every hook reads this through current(). Outside a Scope it is null, so memory opens fail and
// messages are dropped.
thread_local ShapelibFiles* active = nullptr;

// A file held in memory, as the hooks see it.
struct MemoryFile {
    const std::string* bytes;
    SAOffset position = 0;
};

MemoryFile* memoryFile(SAFile file)
{
    return reinterpret_cast<MemoryFile*>(file);
}

SAFile memoryOpen(const char* name, const char* access)
{
    ShapelibFiles* files = ShapelibFiles::current();
    // Memory files are read-only: any access holding 'w' or '+' is refused, and so is a call made
    // outside a Scope.
    if (!files || !files->memoryFiles() || !access || std::strchr(access, 'w') || std::strchr(access, '+'))
        return nullptr;
    auto it = files->memoryFiles()->find(name);
    if (it == files->memoryFiles()->end())
        return nullptr;
    // The handle points at the map's string, so the map must outlive the open handles; memoryClose
    // frees only the handle.
    return reinterpret_cast<SAFile>(new MemoryFile{&it->second, 0});
}

SAOffset memoryRead(void* p, SAOffset size, SAOffset count, SAFile file)
{
    MemoryFile* f = memoryFile(file);
    if (size == 0)
        return 0;
    const SAOffset length = f->bytes->size();
    const SAOffset left = f->position < length ? length - f->position : 0;
    // Only whole items are copied: size 4, count 10 and 9 bytes left copy 2 items (8 bytes) and
    // return 2. A position past the end leaves 0.
    const SAOffset whole = std::min(count, left / size);
    std::memcpy(p, f->bytes->data() + f->position, whole * size);
    f->position += whole * size;
    return whole;
}

SAOffset memoryWrite(void*, SAOffset, SAOffset, SAFile)
{
    return 0;
}

// Positions are not bounded here; memoryRead treats a position past the end as nothing left.
SAOffset memorySeek(SAFile file, SAOffset offset, int whence)
{
    MemoryFile* f = memoryFile(file);
    switch (whence) {
    case SEEK_SET:
        f->position = offset;
        return 0;
    case SEEK_CUR:
        f->position += offset;
        return 0;
    case SEEK_END:
        f->position = f->bytes->size() + offset;
        return 0;
    default:
        return SAOffset(-1);
    }
}

SAOffset memoryTell(SAFile file)
{
    return memoryFile(file)->position;
}

int memoryFlush(SAFile)
{
    return 0;
}

int memoryClose(SAFile file)
{
    delete memoryFile(file);
    return 0;
}

int memoryRemove(const char*)
{
    return -1;
}

void hookMessage(const char* message)
{
    if (ShapelibFiles* files = ShapelibFiles::current())
        files->addMessage(message);
}

}  // namespace

ShapelibFiles::ShapelibFiles()
{
    SASetupDefaultHooks(&table);
    table.Error = &hookMessage;
}

ShapelibFiles::~ShapelibFiles() = default;

void ShapelibFiles::useMemory(std::map<std::string, std::string> files)
{
    memory = std::make_unique<std::map<std::string, std::string>>(std::move(files));
    table.FOpen = &memoryOpen;
    table.FRead = &memoryRead;
    table.FWrite = &memoryWrite;
    table.FSeek = &memorySeek;
    table.FTell = &memoryTell;
    table.FFlush = &memoryFlush;
    table.FClose = &memoryClose;
    table.Remove = &memoryRemove;
}

ShapelibFiles::Scope::Scope(ShapelibFiles& files) : previous(active)
{
    active = &files;
}

ShapelibFiles::Scope::~Scope()
{
    active = previous;
}

ShapelibFiles* ShapelibFiles::current()
{
    return active;
}

void ShapelibFiles::addMessage(const char* message)
{
    if (!message)
        return;
    zarn::logger().warning("Shapefile library: %s", message);
    // Every message is logged, but gathering stops once the text passes 4096 characters, so it may
    // end somewhat over that.
    if (messages.size() > 4096)
        return;
    if (!messages.empty())
        messages += "; ";
    messages += message;
}

std::string ShapelibFiles::companion(const std::string& path, const char* extension)
{
    std::string ext = zarn::extension(path);
    // The extra 1 removes the dot before the extension: "a/b.shp" with "shx" gives "a/b.shx". With
    // no extension the new one is added.
    std::string base = ext.empty() ? path : path.substr(0, path.size() - ext.size() - 1);
    return base + "." + extension;
}

std::string ShapelibFiles::takeMessages()
{
    std::string text;
    text.swap(messages);
    return text;
}

bool ShapelibFiles::readAll(const std::string& name, std::string& bytes)
{
    Scope scope(*this);
    SAFile file = table.FOpen(name.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[4096];
    SAOffset got;
    // Appending stops once 1 MiB has been gathered, so the text is at most one buffer past that; a
    // file cut short this way still returns true.
    while ((got = table.FRead(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() < (1u << 20))
        bytes.append(buffer, got);
    table.FClose(file);
    return true;
}

bool ShapelibFiles::exists(const std::string& name)
{
    Scope scope(*this);
    SAFile file = table.FOpen(name.c_str(), "rb");
    if (!file)
        return false;
    table.FClose(file);
    return true;
}

long long ShapelibFiles::size(const std::string& name)
{
    Scope scope(*this);
    SAFile file = table.FOpen(name.c_str(), "rb");
    if (!file)
        return -1;
    // The length is the end offset: the file's size, or the string's size for a memory file.
    table.FSeek(file, 0, SEEK_END);
    long long length = static_cast<long long>(table.FTell(file));
    table.FClose(file);
    return length;
}

}  // namespace meatparser
