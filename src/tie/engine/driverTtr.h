#pragma once
// The storage driver "ttr": relations in TTR files inside a list of
// directories, each with a name prefix. The import run uses one directory,
// the output folder, with the prefix "" and both flags false:
//
//   tie_engine::driverTtr ttr({{"", outputFolder}}, false, false);
//   db.registerDriver(&ttr);
//   db.createRelation("ttr", "import", heading, nullptr);  // <folder>/import.ttr
//
// With scanning on, setup() lists the directories for ".ttr" files and makes
// every relation known under prefix + file stem; it is loaded when first asked
// for. Index files (".thn", ".thf") are assigned to their relations by name.
//
// The import core builds it over a file source instead (no directories),
// both flags true: its relations are the relation files the source lists,
// named "<entry>/<file stem>" (or "<entry>/<sheet name>" for a file that
// stands for a sheet), and the source tells where an entry's codebooks are,
// its data's format number and its languages:
//
//   tie_engine::driverTtr ttr(&composer, true, true);
//   db.registerDriver(&ttr);
//   db.findRelation("britain_ta_pcd/db_postcode");  // in the sheet's archive
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filedriver/FileSource.h"
#include "tie/engine/compress.h"
#include "tie/engine/driver.h"
#include "tie/engine/relationTtr2.h"

namespace tie_engine {

struct directoryEntry {
    std::string prefix;
    std::u16string directory;
};

class driverTtr : public driver {
public:
    driverTtr(std::vector<directoryEntry> directories, bool scan, bool codebookFlag);
    // Over a file source (not owned; it outlives the driver).
    driverTtr(filedriver::FileSource* source, bool scan, bool codebookFlag);
    ~driverTtr() override;

    std::string name() const override { return "ttr"; }
    void setup(tie::base* owner) override;
    void detach() override;
    relation* createRelation(const std::string& name, const std::vector<tie::attrInfo>& attributes,
                             const std::u16string* userName) override;
    void dropRelation(const std::string& name) override;
    relation* loadRelation(const std::string& name) override;

    // The codec of a column spec ("" = "null_codec"): "name" or "name:magic"
    // (the codebook's magic must then match), the name a plain file stem, or
    // "first/last" (key the name, stem last, or first_last in the codebook
    // directory). The codebook "<stem>.tcb" is read from the folder of the
    // prefix (then the codebook directory) once and kept under its key; the
    // key is prefix + name, or the whole column spec when the file source gives
    // the prefix's entry a format number above 20 (such codebooks are shared
    // by every entry that names them). Throws "driverTtr::codebook cannot
    // find codebook for _prefix='%s' name='%s'" when there is none.
    ACompress* codebook(const std::string& codecSpec, const std::string& prefix);
    // Position of the base's language in the language list that the file
    // source gives for the prefix's entry (the prefix without its last
    // character), counted from 1; 0 without a file source or a list, with an
    // empty language or no match.
    int languageIndex(const std::string& prefix) const;
    // A further folder to look for codebook files in ("" = none).
    void setCodebookDirectory(std::u16string folder) { codebookDirectory = std::move(folder); }
    // The flag handed to every codebook when it is read.
    bool readsCodebooksOnly() const { return codebookFlag; }

    struct indexFile {
        std::string name;
        std::u16string path;
    };
    struct relationFile {
        std::u16string path;
        std::vector<indexFile> indexes;
        std::string prefix;
    };
    const std::map<std::string, relationFile>& relationFiles() const { return files; }
    // True when the name is known (loaded or found by the scan).
    bool knows(const std::string& name) const { return relations.count(name) != 0; }

private:
    struct codecEntry {
        std::unique_ptr<ACompress> codec;
        std::u16string path;
        bool loaded = false;
    };

    // The directory entry for a new relation's file (see createRelation).
    const directoryEntry* directoryFor(const std::string& relationName) const;
    void scanDirectory(const directoryEntry& entry);
    void scanSource();
    // Records a relation file found by the scan under its name.
    void addRelationFile(const std::string& relName, const std::u16string& path, const std::string& prefix);
    // Gives an index file found by the scan to the relation its stem names.
    void addIndexFile(const std::string& prefix, const std::u16string& path);
    // The folder that holds the codebooks of a prefix (ending with a
    // separator unless empty); none when the prefix has no folder.
    std::optional<std::u16string> codebookFolder(const std::string& prefix) const;

    std::map<std::string, std::unique_ptr<relationTtr2>> relations;  // null: known, not loaded
    std::vector<directoryEntry> dirs;
    filedriver::FileSource* fileSource = nullptr;
    bool scanFlag;
    bool codebookFlag;
    std::map<std::string, relationFile> files;
    std::map<std::string, codecEntry> codecs;
    std::u16string codebookDirectory;
};

}  // namespace tie_engine
