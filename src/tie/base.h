#pragma once
// One database of the engine per host: the registered storage drivers, the
// index names, the predicate rewrite rules and the text collation.
//
//   tie::base db;
//   tie_engine::driverTtr ttr({{"", outputFolder}}, false, false);
//   db.registerDriver(&ttr);
//   db.createRelation("ttr", "import", heading, nullptr);
//   ... queries (tie/query.h) ...
//   db.unregisterDriver(&ttr);   // the host deletes queries, then drivers, then the base
//
// A driver deleted while registered unregisters itself; a base deleted first
// detaches its drivers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tie/attrInfo.h"
#include "tie/collate.h"
#include "tie/engine/rewrite.h"

namespace tie_engine {
class driver;
class relation;
}  // namespace tie_engine

namespace tie {

class base {
public:
    base();
    ~base();
    base(const base&) = delete;
    base& operator=(const base&) = delete;

    // drivers[name()] = driver; sets its base and calls setup.
    void registerDriver(tie_engine::driver* driver);
    // Forgets the driver's indexes, detaches and forgets it; never deletes it.
    void unregisterDriver(tie_engine::driver* driver);
    tie_engine::relation* createRelation(const std::string& driverName, const std::string& relationName,
                                         const std::vector<attrInfo>& attributes,
                                         const std::u16string* userName);
    // The first driver (by name) that knows the relation; null when none.
    tie_engine::relation* findRelation(const std::string& name);
    void createIndex(tie_engine::relation* owner, const std::string& indexName);
    // Forgets the index names of a relation that goes away.
    void forgetIndexes(const tie_engine::relation* owner);

    const std::map<std::string, tie_engine::driver*>& drivers() const { return driverMap; }
    const std::map<std::string, tie_engine::relation*>& indexes() const { return indexMap; }
    tie_engine::rewrite& rules() { return *ruleSet; }
    Collate& collation() { return collate; }
    const std::string& language() const { return lang; }
    void setLanguage(std::string language) { lang = std::move(language); }

private:
    std::map<std::string, tie_engine::driver*> driverMap;
    std::map<std::string, tie_engine::relation*> indexMap;
    std::unique_ptr<tie_engine::rewrite> ruleSet;
    Collate collate;
    std::string lang;
};

}  // namespace tie

