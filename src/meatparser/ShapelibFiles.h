#pragma once
// The file hooks the shapefile and dBase parsers hand to shapelib. Files are
// the system's files, or files held in memory by name (tests and fuzzing);
// the library's own messages are gathered into a text that the parser
// reports (error text and log) instead of going to standard error.
//
// The hooks carry no context of their own, so a parser enters a Scope around
// every call into the library; the scope points the hooks at this object.
// Parsers are used on one thread at a time.
#include <map>
#include <memory>
#include <string>

#include <shapefil.h>

namespace meatparser {

class ShapelibFiles {
public:
    ShapelibFiles();
    ~ShapelibFiles();
    ShapelibFiles(const ShapelibFiles&) = delete;
    ShapelibFiles& operator=(const ShapelibFiles&) = delete;

    // From now on the files are these, by name, instead of the system's.
    void useMemory(std::map<std::string, std::string> files);

    // While a scope lives, the hooks work on this object.
    class Scope {
    public:
        explicit Scope(ShapelibFiles& files);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ShapelibFiles* previous;
    };

    SAHooks* hooks() { return &table; }
    // Whether a file of that name can be opened for reading.
    bool exists(const std::string& name);
    // The whole file, or false.
    bool readAll(const std::string& name, std::string& bytes);
    // The size of a file, -1 when it cannot be opened.
    long long size(const std::string& name);
    // The library's messages since the last call, joined with "; ".
    std::string takeMessages();
    // The path of a companion file: the extension replaced (or added).
    static std::string companion(const std::string& path, const char* extension);

    // Hook entry points (used by the hook table).
    static ShapelibFiles* current();
    void addMessage(const char* message);
    const std::map<std::string, std::string>* memoryFiles() const { return memory.get(); }

private:
    SAHooks table{};
    std::unique_ptr<std::map<std::string, std::string>> memory;
    std::string messages;
};

}  // namespace meatparser
