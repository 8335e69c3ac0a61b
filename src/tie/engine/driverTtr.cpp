#include "tie/engine/driverTtr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

namespace {

// A codebook name names a plain file: no folder separator, no "." or "..".
bool plainName(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find('\\') == std::string::npos &&
           part.find('/') == std::string::npos && part.find(':') == std::string::npos;
}

}  // namespace

ACompress* driverTtr::codebook(const std::string& codecSpec, const std::string& prefix) {
    if (codecSpec.empty())
        return codecs.at("null_codec").codec.get();
    std::vector<std::string> parts = zarn::split(codecSpec, ":", true);
    const bool checksMagic = parts.size() == 2;
    const std::string codecName = checksMagic ? parts[0] : codecSpec;
    if (codecName == "null_codec")
        return codecs.at("null_codec").codec.get();
    std::vector<std::string> pieces = zarn::split(codecName, "/", true);
    for (const std::string& piece : pieces) {
        if (!plainName(piece))
            TIE_THROW("driverTtr::codebook codebook name '%s' is not a plain file name", codecName.c_str());
    }
    const std::string key = pieces.size() == 1 ? prefix + codecName : codecName;
    const std::string& stem = pieces.back();
    const std::string secondStem = pieces.size() == 1 ? "" : pieces.front() + "_" + pieces.back();
    uint32_t expected = 0;
    if (checksMagic) {
        char* end = nullptr;
        unsigned long long m = std::strtoull(parts[1].c_str(), &end, 10);
        if (parts[1].empty() || *end != 0 || m > 0xFFFFFFFFull)
            TIE_THROW("driverTtr::codebook codec spec '%s' has no valid magic", codecSpec.c_str());
        expected = uint32_t(m);
    }

    auto found = codecs.find(key);
    if (found != codecs.end())
        return found->second.codec.get();

    const directoryEntry* folder = nullptr;
    for (const directoryEntry& entry : dirs) {
        if (entry.prefix == prefix && folder == nullptr)
            folder = &entry;
    }
    if (folder == nullptr)
        folder = directoryFor(prefix);
    if (folder == nullptr)
        TIE_THROW("driverTtr::codebook cannot find codebook for _prefix='%s' name='%s'", prefix.c_str(),
                  codecName.c_str());
    std::u16string path = withSeparator(folder->directory) + zarn::toWide(stem) + u".tcb";
    if (!codebookDirectory.empty() && !filedriver::exists(path, false)) {
        const std::u16string extra = withSeparator(codebookDirectory);
        path = extra + zarn::toWide(key) + u".tcb";
        if (!filedriver::exists(path, false) && !secondStem.empty())
            path = extra + zarn::toWide(secondStem) + u".tcb";
    }
    if (!filedriver::exists(path, false))
        TIE_THROW("driverTtr::codebook cannot find codebook for _prefix='%s' name='%s'", prefix.c_str(),
                  codecName.c_str());
    auto codec = std::make_unique<CompressCanHuff>();
    codec->init(path, codebookFlag);
    if (checksMagic && expected != codec->magic())
        TIE_THROW("driverTtr::codebook '%ls' not compatible ttr.magic=%u cbk.magic=%u", path.c_str(), expected,
                  codec->magic());
    ACompress* raw = codec.get();
    codecs[key] = {std::move(codec), path, true};
    return raw;
}

int driverTtr::languageIndex(const std::string& prefix) const {
    if (owner == nullptr || owner->language().empty())
        return 0;
    auto found = languageLists.find(prefix);
    if (found == languageLists.end())
        return 0;
    std::vector<std::string> languages = zarn::split(found->second, ",", true);
    for (size_t i = 0; i < languages.size(); ++i) {
        if (languages[i] == owner->language())
            return int(i) + 1;
    }
    return 0;
}

}  // namespace tie_engine
