/*
 * Keeps the catalogue of TTR relations for one base in two maps: files holds each relation's path,
 * index files and prefix, and relations maps each name to its loaded relationTtr2, or to null
 * while it is only known. setup() fills both maps, either from directory listings or from a file
 * source. loadRelation turns a known entry into a relation and registers its indexes with the
 * base. createRelation places a new file in the directory its prefix selects, and dropRelation
 * erases both entries. codebook() resolves a column's codec spec to a file, reads it once and
 * caches it in codecs; setup() adds the null codec there, so codecs.at throws std::out_of_range if
 * codebook is used before setup.
 */
#include "tie/engine/driverTtr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "filedriver/FileOp.h"
#include "tie/base.h"
#include "tie/engine/compressCanHuff.h"
#include "tie/tieError.h"
#include "zarn/Logger.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tie_engine {

namespace {

// Lowers ASCII letters only and passes every other byte through unchanged, so "Import" becomes
// "import".
std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// An empty folder stays empty, so a joined path becomes a bare file name. Otherwise a "/" is added
// only when the folder does not already end in a separator: u"out" gives u"out/", and u"out/" is
// unchanged.
std::u16string withSeparator(const std::u16string& folder) {
    if (folder.empty() || zarn::isSeparator(folder.back()))
        return folder;
    return folder + u"/";
}

// The file source's entry of a prefix: the prefix without its last
// character (the "/" that joins entry and relation names).
std::string entryOf(const std::string& prefix) {
    // For example, "db/" gives "db", and an empty prefix stays empty.
    return prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
}

// Codebooks of an entry whose data has a format number above this are
// registered under their whole codec spec, shared by every entry.
constexpr uint32_t sharedCodebookFormat = 20;

}  // namespace

// In directory mode fileSource stays null, so codebook folders come from dirs and there are no
// format numbers or languages.
driverTtr::driverTtr(std::vector<directoryEntry> directories, bool scan, bool flag)
    : dirs(std::move(directories)), scanFlag(scan), codebookFlag(flag) {}

// In source mode dirs is empty, which is the condition that makes setup() scan the source.
driverTtr::driverTtr(filedriver::FileSource* source, bool scan, bool flag)
    : fileSource(source), scanFlag(scan), codebookFlag(flag) {}

// A driver deleted while still registered leaves its base first, so the base
// never holds a deleted driver.
driverTtr::~driverTtr() {
    if (owner != nullptr)
        owner->unregisterDriver(this);
    // detach() clears relations and files; codecs are destroyed with the members.
    detach();
}

// The source scan runs only with no directories and scanning on. The null codec is added only if
// it is missing, so a second setup keeps the existing entry.
void driverTtr::setup(tie::base* b) {
    owner = b;
    if (dirs.empty() && fileSource != nullptr && scanFlag)
        scanSource();
    if (codecs.count("null_codec") == 0)
        codecs["null_codec"] = {std::make_unique<CompressNull>(), u"", true};
    for (const directoryEntry& entry : dirs)
        scanDirectory(entry);
}

void driverTtr::scanDirectory(const directoryEntry& entry) {
    std::vector<std::u16string> found = filedriver::findFiles(withSeparator(entry.directory), u"ttr,thn,thf", 1);
    // With scanning off, nothing from the listing is recorded, and relations come only from
    // createRelation.
    if (!scanFlag)
        return;
    for (const std::u16string& path : found) {
        // The extension is compared case-insensitively, but the stem keeps its case: "IMPORT.TTR"
        // is recorded as prefix + "IMPORT".
        std::string ext = toLower(zarn::toNarrow(zarn::extension(path)));
        if (ext != "ttr")
            continue;
        addRelationFile(entry.prefix + zarn::toNarrow(zarn::fileName(path, true)), path, entry.prefix);
    }
    // This is a second pass over the same list, so every .ttr file of the folder is recorded
    // before any index file looks for its relation.
    for (const std::u16string& path : found) {
        std::string ext = toLower(zarn::toNarrow(zarn::extension(path)));
        if (ext == "thn" || ext == "thf")
            addIndexFile(entry.prefix, path);
    }
}

// Relation files first, so that every index file finds its relation.
void driverTtr::scanSource() {
    for (const filedriver::SourceFile& file : fileSource->filesOfKind(filedriver::SourceRelationFiles)) {
        std::string stem = zarn::toNarrow(zarn::fileName(file.path, true));
        // A file whose sheet number is not 0xFFFF takes its sheet's name instead of its file stem,
        // but only when the source returns a non-empty name.
        if (file.sheet != 0xFFFF) {
            std::string sheet = fileSource->sheetName(file.sheet);
            if (!sheet.empty())
                stem = sheet;
        }
        addRelationFile(file.entry + "/" + stem, file.path, file.entry + "/");
    }
    for (const filedriver::SourceFile& file : fileSource->filesOfKind(filedriver::SourceIndexFiles))
        addIndexFile(file.entry + "/", file.path);
}

void driverTtr::addRelationFile(const std::string& relName, const std::u16string& path, const std::string& prefix) {
    // A repeated name overwrites the path and drops the index files recorded for it so far. An
    // already loaded relation is kept, because only a missing name gets a null entry.
    files[relName] = {path, {}, prefix};
    if (relations.count(relName) == 0)
        relations[relName] = nullptr;
}

// The relation is the longest stem, cut at its "_", that names a relation of
// the prefix: "import_ID_NAME" belongs to "import".
void driverTtr::addIndexFile(const std::string& prefix, const std::u16string& path) {
    std::string stem = zarn::toNarrow(zarn::fileName(path, true));
    std::string indexName = prefix + stem;
    std::string guess = stem;
    // The whole stem is tried first, then it is cut at its last "_" each round: "a_b_c" tries
    // a_b_c, then a_b, then a. A stem without "_" that names no relation ends with guess cleared.
    while (files.count(prefix + guess) == 0) {
        size_t cut = guess.rfind('_');
        if (cut == std::string::npos) {
            guess.clear();
            break;
        }
        guess.erase(cut);
    }
    // An index file with no relation is reported on stderr and skipped rather than thrown, so one
    // stray file does not stop the scan.
    if (guess.empty()) {
        std::fprintf(stderr, "%s",
                     zarn::format("driverTtr::setup cannot guess corresponding relation name from index filename '%ls'\n",
                                  path.c_str())
                         .c_str());
        return;
    }
    files[prefix + guess].indexes.push_back({indexName, path});
}

void driverTtr::detach() {
    // Loaded relations are destroyed here, while codecs and dirs stay, so a later setup() can scan
    // again.
    relations.clear();
    files.clear();
}

const directoryEntry* driverTtr::directoryFor(const std::string& relationName) const {
    // The first entry whose non-empty prefix is a proper prefix of the name wins; otherwise the
    // first empty-prefix entry is used. With entries {"", A} and {"x/", B}, "x/t" goes to B, while
    // "t" and "x/" itself go to A. The result is null when neither kind exists.
    const directoryEntry* fallback = nullptr;
    for (const directoryEntry& entry : dirs) {
        if (entry.prefix.empty()) {
            if (fallback == nullptr)
                fallback = &entry;
        } else if (entry.prefix.size() < relationName.size() &&
                   relationName.compare(0, entry.prefix.size(), entry.prefix) == 0) {
            return &entry;
        }
    }
    return fallback;
}

relation* driverTtr::createRelation(const std::string& relName, const std::vector<tie::attrInfo>& attributes,
                                    const std::u16string* userName) {
    // Any known name blocks creation, even one found by the scan and not yet loaded.
    if (relations.count(relName) != 0)
        TIE_THROW("driverTtr::createRelation relation relname %s already exists.", relName.c_str());
    const directoryEntry* entry = directoryFor(relName);
    std::u16string folder = entry != nullptr ? withSeparator(entry->directory) : u"";
    std::string prefix = entry != nullptr ? entry->prefix : "";
    // The whole name is lowered, prefix included: with entry {"x/", D}, the relation "x/Tab" gets
    // the path D + "x/tab.ttr".
    std::u16string path = folder + zarn::toWide(toLower(relName)) + u".ttr";
    auto rel = std::make_unique<relationTtr2>(this, attributes, relName, path, userName, prefix);
    relationTtr2* raw = rel.get();
    // The relations map owns the new relation; the returned pointer lives until dropRelation or
    // detach erases it.
    relations[relName] = std::move(rel);
    return raw;
}

void driverTtr::dropRelation(const std::string& relName) {
    auto found = relations.find(relName);
    if (found == relations.end())
        TIE_THROW("driverTtr::dropRelation relation '%s' not found.", relName.c_str());
    // The base forgets indexes only for a loaded relation; a name that is known but not loaded
    // just leaves both maps.
    if (owner != nullptr && found->second)
        owner->forgetIndexes(found->second.get());
    relations.erase(found);
    files.erase(relName);
}

relation* driverTtr::loadRelation(const std::string& relName) {
    auto found = relations.find(relName);
    if (found == relations.end())
        return nullptr;
    if (found->second)
        return found->second.get();
    auto file = files.find(relName);
    // A name with no file record yields null rather than an error.
    if (file == files.end())
        return nullptr;
    const std::u16string& path = file->second.path;
    std::string ext = zarn::toNarrow(zarn::extension(path));
    // Only the exact extensions "ttr" and "TTR" are accepted.
    if (ext != "ttr" && ext != "TTR")
        TIE_THROW("driverTtr::loadRelation relation cannot support %ls file extension", path.c_str());
    // The relation is kept only once all its index files are loaded and their
    // names registered with the base.
    auto rel = std::make_unique<relationTtr2>(this, relName, path, file->second.prefix);
    for (const indexFile& index : file->second.indexes) {
        // All index names are checked before any is created. A clash therefore throws with no
        // index registered, the unique_ptr frees the half-built relation, and the relations entry
        // stays null.
        rel->loadIndex(index.name, index.path);
        if (owner != nullptr && owner->indexes().count(index.name) != 0)
            TIE_THROW("base::createIndex index name='%s' already exists", index.name.c_str());
    }
    if (owner != nullptr) {
        for (const indexFile& index : file->second.indexes)
            owner->createIndex(rel.get(), index.name);
    }
    found->second = std::move(rel);
    return found->second.get();
}

namespace {

// A codebook name names a plain file: no folder separator, no "." or "..".
bool plainName(const std::string& part) {
    // For example, "cb" and "a.b" pass, while "../x" and "c:x" fail.
    return !part.empty() && part != "." && part != ".." && part.find('\\') == std::string::npos &&
           part.find('/') == std::string::npos && part.find(':') == std::string::npos;
}

}  // namespace

ACompress* driverTtr::codebook(const std::string& codecSpec, const std::string& prefix) {
    if (codecSpec.empty())
        return codecs.at("null_codec").codec.get();
    std::vector<std::string> parts = zarn::split(codecSpec, ":", true);
    // Only exactly one ":" gives a magic. For "a:b:c" the whole spec stays the name, which then
    // fails the plain-name check because of its colons.
    const bool checksMagic = parts.size() == 2;
    const std::string codecName = checksMagic ? parts[0] : codecSpec;
    if (codecName == "null_codec")
        return codecs.at("null_codec").codec.get();
    std::vector<std::string> pieces = zarn::split(codecName, "/", true);
    for (const std::string& piece : pieces) {
        if (!plainName(piece))
            TIE_THROW("driverTtr::codebook codebook name '%s' is not a plain file name", codecName.c_str());
    }
    // Under prefix "p/", "cb" gets the key "p/cb". The spec "shared/cb" keeps the key "shared/cb",
    // with stem "cb" and second stem "shared_cb".
    const std::string key = pieces.size() == 1 ? prefix + codecName : codecName;
    const std::string& stem = pieces.back();
    const std::string secondStem = pieces.size() == 1 ? "" : pieces.front() + "_" + pieces.back();
    uint32_t expected = 0;
    if (checksMagic) {
        char* end = nullptr;
        // The magic is decimal and must be whole and fit in 32 bits: "cb:42" expects 42, while
        // "cb:4x" and "cb:4294967296" throw.
        unsigned long long m = std::strtoull(parts[1].c_str(), &end, 10);
        if (parts[1].empty() || *end != 0 || m > 0xFFFFFFFFull)
            TIE_THROW("driverTtr::codebook codec spec '%s' has no valid magic", codecSpec.c_str());
        expected = uint32_t(m);
    }

    const std::string registryKey =
        fileSource != nullptr && !prefix.empty() && fileSource->formatNumber(entryOf(prefix)) > sharedCodebookFormat
            ? codecSpec
            : key;
    auto found = codecs.find(registryKey);
    // A cached codec is returned without checking the magic again.
    if (found != codecs.end())
        return found->second.codec.get();

    std::optional<std::u16string> folder = codebookFolder(prefix);
    if (!folder)
        TIE_THROW("driverTtr::codebook cannot find codebook for _prefix='%s' name='%s'", prefix.c_str(),
                  codecName.c_str());
    // Paths inside an archive sheet are asked of the archive.
    std::u16string path = *folder + zarn::toWide(stem) + u".tcb";
    // The codebook directory is tried only when it is set and the prefix folder lacks the file:
    // first key.tcb, then first_last.tcb for two-piece names. The final check is made on the last
    // path tried.
    if (!codebookDirectory.empty() && !filedriver::existsAnywhere(path, false)) {
        const std::u16string extra = withSeparator(codebookDirectory);
        path = extra + zarn::toWide(key) + u".tcb";
        if (!filedriver::existsAnywhere(path, false) && !secondStem.empty())
            path = extra + zarn::toWide(secondStem) + u".tcb";
    }
    if (!filedriver::existsAnywhere(path, false))
        TIE_THROW("driverTtr::codebook cannot find codebook for _prefix='%s' name='%s'", prefix.c_str(),
                  codecName.c_str());
    auto codec = std::make_unique<CompressCanHuff>();
    codec->init(path, codebookFlag);
    if (checksMagic && expected != codec->magic())
        TIE_THROW("driverTtr::codebook '%ls' not compatible ttr.magic=%u cbk.magic=%u", path.c_str(), expected,
                  codec->magic());
    ACompress* raw = codec.get();
    // Codecs are never removed before the driver is destroyed, so callers may keep the returned
    // pointer.
    codecs[registryKey] = {std::move(codec), path, true};
    return raw;
}

// With a file source, the folder it gives for the prefix's entry; without
// one, the directory of the prefix (the first entry of exactly that prefix,
// else the one a new relation of that name would go to).
std::optional<std::u16string> driverTtr::codebookFolder(const std::string& prefix) const {
    if (fileSource != nullptr) {
        std::u16string folder = fileSource->folderPath(entryOf(prefix));
        // An empty folder from the source counts as no folder.
        if (folder.empty())
            return std::nullopt;
        return withSeparator(folder);
    }
    const directoryEntry* folder = nullptr;
    for (const directoryEntry& entry : dirs) {
        if (entry.prefix == prefix && folder == nullptr)
            folder = &entry;
    }
    if (folder == nullptr)
        folder = directoryFor(prefix);
    if (folder == nullptr)
        return std::nullopt;
    return withSeparator(folder->directory);
}

int driverTtr::languageIndex(const std::string& prefix) const {
    if (owner == nullptr || owner->language().empty() || fileSource == nullptr)
        return 0;
    std::vector<std::string> languages = zarn::split(fileSource->languageList(entryOf(prefix)), ",", true);
    // For example, the list "en,fr" with base language "fr" gives 2.
    for (size_t i = 0; i < languages.size(); ++i) {
        if (languages[i] == owner->language())
            return int(i) + 1;
    }
    return 0;
}

}  // namespace tie_engine
