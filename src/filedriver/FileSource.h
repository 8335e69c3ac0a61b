#pragma once
// A file source: installed files found by their kind instead of by folder.
// Its entries are named places that hold files (for the atlas composer, the
// installed sheets, named by their registry names); a file may lie loose in
// a folder or inside an archive, and is read through FileDriver either way.
//
// The database driver "ttr" of the import core finds its relation files,
// index files and codebooks through one:
//
//   for (const SourceFile& f : source.filesOfKind(SourceRelationFiles)) ...
//   source.folderPath("britain_ta_pcd");    // ".../britain_ta_pcd.mca/"
//   source.formatNumber("britain_ta_pcd");  // the format of its data
//   source.languageList("britain_ta_pcd");  // "en,de"
#include <cstdint>
#include <string>
#include <vector>

namespace filedriver {

// The kinds of file a source lists.
enum SourceFileKind : int32_t {
    SourceRelationFiles = 4,  // ".ttr"
    SourceIndexFiles = 5,     // ".thn", ".thf"
};

struct SourceFile {
    std::string entry;        // name of the entry that holds the file
    std::u16string path;      // full path, possibly inside an archive
    uint16_t sheet = 0xFFFF;  // sheet number the file stands for; 0xFFFF none
};

class FileSource {
public:
    virtual ~FileSource() = default;
    // Every file of the kind below the source's root, entry by entry; an
    // unknown kind lists nothing.
    virtual std::vector<SourceFile> filesOfKind(int32_t kind) = 0;
    // The folder of an entry's files, ending with a separator; "" for an
    // unknown entry.
    virtual std::u16string folderPath(const std::string& entry) = 0;
    // The format number of an entry's data; 0 for an unknown entry.
    virtual uint32_t formatNumber(const std::string& entry) = 0;
    // The ","-separated languages of an entry's databases; "" when it gives
    // none.
    virtual std::string languageList(const std::string& entry) = 0;
    // The name of a sheet number; "" when the number is unknown.
    virtual std::string sheetName(uint16_t number) = 0;
};

}  // namespace filedriver
