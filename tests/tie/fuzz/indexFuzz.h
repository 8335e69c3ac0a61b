/*
 * Checks that an index file of arbitrary bytes, placed beside a fixed 40-row relation "places",
 * never makes a select return a row that scanning would not. folder builds the relation once per
 * process, stamps a fixed instance into its header, records by scanning the IDs each predicate
 * selects, and leaves seed index files in "seeds". run writes the fuzz bytes under the given index
 * file name, reopens the folder and aborts on any ID missing from the scanned set. Scanned sets
 * are matched to predicates by position, so predicates must build the same list in the same order
 * every time.
 */
#pragma once
// Shared by the index fuzz targets: a fixed relation "places" (written once
// per process) beside an index file of arbitrary bytes; the relation is
// loaded with the index and every select must return a subset of the rows
// that the same select returns by scanning.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "filedriver/TempFolder.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

namespace indexFuzz {

// Fourteen predicates: four equalities on K, then for each of three texts an equality, a
// begin-like and a middle-like on NAME, and a direct middle-like node for "lp". K = 7 matches no
// row, since the rows only hold K from -2 to 6.
inline std::vector<std::unique_ptr<tie::predicate>> predicates() {
    using namespace tie;
    std::vector<std::unique_ptr<predicate>> out;
    for (int k : {-2, 0, 3, 7})
        out.push_back(makeCompare(cmpEqual, _int, std::make_unique<argNode>("places", "K"),
                                  std::make_unique<constNode>(atom(k, _int))));
    for (const char16_t* t : {u"Alpha", u"b", u"Cafe x"}) {
        out.push_back(makeCompare(cmpEqual, _wstring, std::make_unique<argNode>("places", "NAME"),
                                  std::make_unique<constNode>(atom(t))));
        out.push_back(makeCompare(cmpBeginLike, _wstring, std::make_unique<argNode>("places", "NAME"),
                                  std::make_unique<constNode>(atom(t))));
        out.push_back(makeCompare(cmpMiddleLike, _wstring, std::make_unique<argNode>("places", "NAME"),
                                  std::make_unique<constNode>(atom(t))));
    }
    out.push_back(std::make_unique<MiddleLikeWstringNode>(std::make_unique<argNode>("places", "NAME"), u"lp"));
    return out;
}

inline std::set<uint32_t> ids(tie::base& db, const tie::predicate& p) {
    // The query's predItem takes ownership, so it gets a clone and the caller's predicate stays
    // usable for later calls. A query that fails to execute yields an empty set.
    tie::query q(&db, tie::scheme(tie::opRead, {tie::relItem("places")}, {tie::projItem("places", "ID")},
                                  tie::predItem(std::unique_ptr<tie::predicate>(static_cast<tie::predicate*>(p.clone().release())))));
    std::set<uint32_t> out;
    if (q.exec()) {
        while (q.fetch())
            out.insert(uint32_t(q.output()[0].number));
    }
    return out;
}

// The folder holding places.ttr, and the rows of every predicate by scanning.
inline const std::u16string& folder(std::vector<std::set<uint32_t>>& scans) {
    // The lambda that initialises dir fills expected as it runs, so both are set exactly once per
    // process.
    static std::vector<std::set<uint32_t>> expected;
    static const std::u16string dir = [] {
        zarn::logger().open(u"/dev/null");
        std::u16string d = filedriver::tempFolder() + u"indexfuzz/";
        tie::base db;
        tie_engine::driverTtr driver({{"", d}}, false, false);
        db.registerDriver(&driver);
        db.createRelation("ttr", "places",
                          {tie::attrInfo("ID", tie::_uint).setUniq(), tie::attrInfo("K", tie::_int),
                           tie::attrInfo("NAME", tie::_wstring)},
                          nullptr);
        tie::query insert(&db, tie::scheme(tie::opInsert,
                                           {tie::projItem("places", "ID"), tie::projItem("places", "K"),
                                            tie::projItem("places", "NAME")},
                                           tie::predItem()));
        insert.exec();
        const char16_t* names[] = {u"Alpha", u"alpine", u"Bäcker", u"Cafe x", u"Zed", u"", u"Alp"};
        // Row i has K = i % 9 - 2 and NAME names[i % 7]; for i = 10 that is K = -1 and "Cafe x",
        // and rows 5, 12, 19 and so on carry the empty name.
        for (uint32_t i = 0; i < 40; ++i)
            insert.input({tie::atom(i, tie::_uint), tie::atom(int64_t(i % 9) - 2, tie::_int),
                          tie::atom(names[i % 7])});
        insert.reset(false, false);
        db.unregisterDriver(&driver);
        // A fixed magic instance, so that seed index files match the relation.
        if (std::FILE* f = std::fopen(zarn::toNarrow(d + u"places.ttr").c_str(), "r+b")) {
            const uint8_t instance[4] = {0x01, 0x00, 0xED, 0x5E};
            // The four bytes at offset 4 are overwritten in place; opening with "r+b" keeps the
            // rest of the file as written.
            std::fseek(f, 4, SEEK_SET);
            std::fwrite(instance, 1, 4, f);
            std::fclose(f);
        }
        tie_engine::driverTtr reader({{"", d}}, true, false);
        db.registerDriver(&reader);
        auto* rel = static_cast<tie_engine::relationTtr2*>(db.findRelation("places"));
        // These sets are computed before any index is built, so they come from scanning.
        for (const auto& p : predicates())
            expected.push_back(ids(db, *p));
        // Seed files (valid indexes of every kind) in the folder "seeds".
        const std::pair<const char*, std::vector<std::string>> seeds[] = {
            {"K", {}}, {"NAME", {"sorted=no", "split=2"}}, {"NAME", {"sorted=yes", "split=3"}},
            {"NAME", {"", "", "op=words"}}, {"NAME", {"sorted=index", "split=2"}},
            {"NAME", {"", "split=2", "op=middle"}}};
        int n = 0;
        for (const auto& [attr, params] : seeds) {
            std::string name = "seed" + std::to_string(n++);
            rel->createIndex(name, {attr}, params);
            // The built file is looked for under the attribute's name, places_K.thn or
            // places_NAME.thf, not under seedN, and is moved out so the relation folder holds no
            // index before the next seed is built.
            std::u16string built = d + u"places_" + zarn::toWide(attr) + (std::string(attr) == "K" ? u".thn" : u".thf");
            std::filesystem::create_directories(zarn::toNarrow(d + u"seeds"));
            std::filesystem::rename(zarn::toNarrow(built), zarn::toNarrow(d + u"seeds/" + zarn::toWide(name)));
            rel->dropIndex(name);
            if (const char* keep = std::getenv("INDEXFUZZ_SEED_DIR"))  // to refresh the committed seeds
                std::filesystem::copy_file(zarn::toNarrow(d + u"seeds/" + zarn::toWide(name)),
                                           std::string(keep) + "/" + name,
                                           std::filesystem::copy_options::overwrite_existing);
        }
        db.unregisterDriver(&reader);
        return d;
    }();
    // Each call gets its own copy of the scanned sets.
    scans = expected;
    return dir;
}

// Writes the bytes as the index file `fileName` beside the relation, loads
// both and checks every select; removes the file again.
inline void run(const uint8_t* data, size_t size, const char16_t* fileName) {
    std::vector<std::set<uint32_t>> scans;
    const std::u16string& dir = folder(scans);
    const std::u16string path = dir + fileName;
    // If the file cannot be created, the run goes on with no index file beside the relation.
    if (std::FILE* f = std::fopen(zarn::toNarrow(path).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        tie::base db;
        tie_engine::driverTtr driver({{"", dir}}, true, false);
        try {
            db.registerDriver(&driver);
            // Selects are checked only when the relation loads; an index file that makes loading
            // fail or throw is a refusal.
            if (db.findRelation("places") != nullptr) {
                auto preds = predicates();
                for (size_t i = 0; i < preds.size(); ++i) {
                    try {
                        // An index may give fewer rows than the scan but never one the scan did
                        // not find; an exception from one select is taken as a refusal and the
                        // next predicate is still tried.
                        for (uint32_t id : ids(db, *preds[i])) {
                            if (scans[i].count(id) == 0)
                                std::abort();  // an index made up a row
                        }
                    } catch (const std::exception&) {
                    }
                }
            }
        } catch (const std::exception&) {
        }
        db.unregisterDriver(&driver);
    }
    // Removing the file leaves the folder with only the relation and the seeds for the next input.
    std::remove(zarn::toNarrow(path).c_str());
}

}  // namespace indexFuzz
