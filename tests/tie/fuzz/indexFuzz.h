#pragma once
// Shared by the index fuzz targets: a fixed relation "places" (written once
// per process) beside an index file of arbitrary bytes; the relation is
// loaded with the index and every select must return a subset of the rows
// that the same select returns by scanning.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

inline std::vector<std::unique_ptr<tie::predicate>> predicates() {
    using namespace tie;
    std::vector<std::unique_ptr<predicate>> out;
    for (int k = -3; k < 12; ++k)
        out.push_back(makeCompare(cmpEqual, _int, std::make_unique<argNode>("places", "K"),
                                  std::make_unique<constNode>(atom(k, _int))));
    for (const char16_t* t : {u"A", u"Alpha", u"b", u"Cafe x", u"", u"Z"}) {
        out.push_back(makeCompare(cmpEqual, _wstring, std::make_unique<argNode>("places", "NAME"),
                                  std::make_unique<constNode>(atom(t))));
        out.push_back(makeCompare(cmpBeginLike, _wstring, std::make_unique<argNode>("places", "NAME"),
                                  std::make_unique<constNode>(atom(t))));
    }
    return out;
}

inline std::set<uint32_t> ids(tie::base& db, const tie::predicate& p) {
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
        for (uint32_t i = 0; i < 40; ++i)
            insert.input({tie::atom(i, tie::_uint), tie::atom(int64_t(i % 9) - 2, tie::_int),
                          tie::atom(names[i % 7])});
        insert.reset(false, false);
        for (const auto& p : predicates())
            expected.push_back(ids(db, *p));
        db.unregisterDriver(&driver);
        return d;
    }();
    scans = expected;
    return dir;
}

// Writes the bytes as the index file `fileName` beside the relation, loads
// both and checks every select; removes the file again.
inline void run(const uint8_t* data, size_t size, const char16_t* fileName) {
    std::vector<std::set<uint32_t>> scans;
    const std::u16string& dir = folder(scans);
    const std::u16string path = dir + fileName;
    if (std::FILE* f = std::fopen(zarn::toNarrow(path).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        tie::base db;
        tie_engine::driverTtr driver({{"", dir}}, true, false);
        try {
            db.registerDriver(&driver);
            if (db.findRelation("places") != nullptr) {
                auto preds = predicates();
                for (size_t i = 0; i < preds.size(); ++i) {
                    try {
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
    std::remove(zarn::toNarrow(path).c_str());
}

}  // namespace indexFuzz
