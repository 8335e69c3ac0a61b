#pragma once
// One import from a loaded configuration into an output folder:
//   prepare the folder -> connect -> load the records into the cache (split
//   into plots) -> write the graphic entity file -> write the database files
//   -> sheet identity -> icons -> pack.
// Every step reports through the progress interface; run() never lets an
// exception out and returns false when the import failed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/ProgressCallback.h"

namespace magma {
class ImportCache;
}

namespace import {

class DatabaseLinkWriter;
class ImportConfig;
class ImportCore;
class ImportDataConnection;
class RunFiles;
struct SheetIdentity;
struct UpcomingFile;
class SourceWarnings;

class Importer {
public:
    Importer(ImportCore& core, ProgressCallback& reporter);
    virtual ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    bool run(const ImportConfig& config, const std::u16string& outputFolder);

    // The output folder of a run: no trailing separator or blanks, and an
    // archive name X.mca stands for the folder X beside it.
    static std::u16string outputPathOf(const std::u16string& outputFolder);

private:
    void prepareFolder(const ImportConfig& config);
    // Both configuration forms into the output folder, with the open string
    // as the driver lets it be stored.
    void saveConfigCopies(const ImportConfig& config, const std::u16string& folder);
    void loadRecords(ImportDataConnection& connection, const ImportConfig& config);
    void reportWarnings(const SourceWarnings& warnings);
    void writeEntities(const ImportConfig& config);
    // complete: called with the path of each database file once it is
    // complete.
    void writeDatabase(const ImportConfig& config,
                       const std::function<void(const std::u16string&)>& complete);
    SheetIdentity identityOf(const ImportConfig& config) const;
    void writeIdentity(const ImportConfig& config);
    std::vector<UpcomingFile> upcomingFiles(const ImportConfig& config) const;
    void noteSources(const ImportConfig& config);

    ImportCore& core;
    ProgressCallback& reporter;
    std::unique_ptr<DatabaseLinkWriter> linkWriter;
    std::unique_ptr<magma::ImportCache> cache;
    std::unique_ptr<RunFiles> files;  // what this run wrote into the output folder
    std::u16string outputPath;
};

}  // namespace import
