#include "tie/engine/driverTtr.h"

#include <algorithm>
#include <cstdio>

#include "filedriver/FileOp.h"
#include "tie/base.h"
#include "tie/tieError.h"
#include "zarn/Logger.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tie_engine {

namespace {

std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::u16string withSeparator(const std::u16string& folder) {
    if (folder.empty() || zarn::isSeparator(folder.back()))
        return folder;
    return folder + u"/";
}

}  // namespace

driverTtr::driverTtr(std::vector<directoryEntry> directories, bool scan, bool flag)
    : dirs(std::move(directories)), scanFlag(scan), codebookFlag(flag) {}

// A driver deleted while still registered leaves its base first, so the base
// never holds a deleted driver.
driverTtr::~driverTtr() {
    if (owner != nullptr)
        owner->unregisterDriver(this);
    detach();
}

void driverTtr::setup(tie::base* b) {
    owner = b;
    if (codecs.count("null_codec") == 0)
        codecs["null_codec"] = {std::make_unique<CompressNull>(), u"", true};
    for (const directoryEntry& entry : dirs)
        scanDirectory(entry);
}

void driverTtr::scanDirectory(const directoryEntry& entry) {
    std::vector<std::u16string> found = filedriver::findFiles(withSeparator(entry.directory), u"ttr,thn,thf", 1);
    if (!scanFlag)
        return;
    for (const std::u16string& path : found) {
        std::string ext = toLower(zarn::toNarrow(zarn::extension(path)));
        if (ext != "ttr")
            continue;
        std::string relName = entry.prefix + zarn::toNarrow(zarn::fileName(path, true));
        files[relName] = {path, {}, entry.prefix};
        if (relations.count(relName) == 0)
            relations[relName] = nullptr;
    }
    for (const std::u16string& path : found) {
        std::string ext = toLower(zarn::toNarrow(zarn::extension(path)));
        if (ext != "thn" && ext != "thf")
            continue;
        std::string stem = zarn::toNarrow(zarn::fileName(path, true));
        std::string indexName = entry.prefix + stem;
        std::string guess = stem;
        while (files.count(entry.prefix + guess) == 0) {
            size_t cut = guess.rfind('_');
            if (cut == std::string::npos) {
                guess.clear();
                break;
            }
            guess.erase(cut);
        }
        if (guess.empty()) {
            std::fprintf(stderr, "%s",
                         zarn::format("driverTtr::setup cannot guess corresponding relation name from index filename '%ls'\n",
                                      path.c_str())
                             .c_str());
            continue;
        }
        files[entry.prefix + guess].indexes.push_back({indexName, path});
    }
}

void driverTtr::detach() {
    relations.clear();
    files.clear();
}

const directoryEntry* driverTtr::directoryFor(const std::string& relationName) const {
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
    if (relations.count(relName) != 0)
        TIE_THROW("driverTtr::createRelation relation relname %s already exists.", relName.c_str());
    const directoryEntry* entry = directoryFor(relName);
    std::u16string folder = entry != nullptr ? withSeparator(entry->directory) : u"";
    std::string prefix = entry != nullptr ? entry->prefix : "";
    std::u16string path = folder + zarn::toWide(toLower(relName)) + u".ttr";
    auto rel = std::make_unique<relationTtr2>(this, attributes, relName, path, userName, prefix);
    relationTtr2* raw = rel.get();
    relations[relName] = std::move(rel);
    return raw;
}

void driverTtr::dropRelation(const std::string& relName) {
    auto found = relations.find(relName);
    if (found == relations.end())
        TIE_THROW("driverTtr::dropRelation relation '%s' not found.", relName.c_str());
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
    if (file == files.end())
        return nullptr;
    const std::u16string& path = file->second.path;
    std::string ext = zarn::toNarrow(zarn::extension(path));
    if (ext != "ttr" && ext != "TTR")
        TIE_THROW("driverTtr::loadRelation relation cannot support %ls file extension", path.c_str());
    // The relation is kept only once all its index files are loaded and their
    // names registered with the base.
    auto rel = std::make_unique<relationTtr2>(this, relName, path, file->second.prefix);
    for (const indexFile& index : file->second.indexes) {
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

ACompress* driverTtr::codebook(const std::string& codecSpec, const std::string& prefix) {
    if (codecSpec.empty())
        return codecs.at("null_codec").codec.get();
    std::vector<std::string> parts = zarn::split(codecSpec, ":", true);
    std::string codecName = parts.size() == 2 ? parts[0] : codecSpec;
    std::vector<std::string> pieces = zarn::split(codecName, "/", true);
    std::string key = pieces.size() == 1 ? prefix + codecName : codecName;
    auto found = codecs.find(key);
    if (found == codecs.end() && codecName == "null_codec")
        found = codecs.find("null_codec");
    if (found != codecs.end())
        return found->second.codec.get();
    TIE_THROW("driverTtr::codebook cannot find codebook for _prefix='%s' name='%s'", prefix.c_str(),
              codecName.c_str());
}

int driverTtr::languageIndex(const std::string&) const { return 0; }

}  // namespace tie_engine
