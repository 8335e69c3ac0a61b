/*
 * Keeps a base's drivers by name and its index names by owning relation, and wires drivers to the
 * base in both directions. Registering sets the driver's base and calls its setup; unregistering,
 * or destroying the base, detaches the driver and clears its base. Relations are created and found
 * through the drivers, and the base checks names first.
 */
#include "tie/base.h"

#include "tie/engine/driver.h"
#include "tie/engine/relation.h"
#include "tie/tieError.h"

namespace tie {

base::base() : ruleSet(std::make_unique<tie_engine::rewrite>()) {}

base::~base() {
    for (auto& [name, driver] : driverMap) {
        driver->detach();
        driver->setBase(nullptr);
    }
}

void base::registerDriver(tie_engine::driver* driver) {
    // A second driver with the same name replaces the first in the map without detaching it.
    driverMap[driver->name()] = driver;
    driver->setBase(this);
    driver->setup(this);
}

void base::unregisterDriver(tie_engine::driver* driver) {
    for (auto it = indexMap.begin(); it != indexMap.end();) {
        if (it->second->owner() == driver)
            it = indexMap.erase(it);
        else
            ++it;
    }
    auto found = driverMap.find(driver->name());
    // Erased only while the name still maps to this driver, so a driver displaced by a same-named
    // one leaves its successor registered.
    if (found != driverMap.end() && found->second == driver) {
        driver->detach();
        driverMap.erase(found);
    }
    driver->setBase(nullptr);
}

tie_engine::relation* base::createRelation(const std::string& driverName, const std::string& relationName,
                                           const std::vector<attrInfo>& attributes,
                                           const std::u16string* userName) {
    auto found = driverMap.find(driverName);
    if (found == driverMap.end())
        TIE_THROW("base::createRelation cannot find driver name='%s'", driverName.c_str());
    // Pairwise name check: n attributes take n(n-1)/2 comparisons, and the first repeated name
    // throws before the driver is called.
    for (size_t i = 0; i < attributes.size(); ++i) {
        for (size_t j = i + 1; j < attributes.size(); ++j) {
            if (attributes[i].name == attributes[j].name)
                TIE_THROW("base::createRelation attribute '%s' detected twice in relation '%s'",
                          attributes[i].name.c_str(), relationName.c_str());
        }
    }
    return found->second->createRelation(relationName, attributes, userName);
}

tie_engine::relation* base::findRelation(const std::string& name) {
    // Drivers are asked in name order; the first non-null relation wins.
    for (auto& [driverName, driver] : driverMap) {
        if (tie_engine::relation* r = driver->loadRelation(name))
            return r;
    }
    return nullptr;
}

void base::createIndex(tie_engine::relation* owner, const std::string& indexName) {
    if (indexMap.count(indexName) != 0)
        TIE_THROW("base::createIndex index name='%s' already exists", indexName.c_str());
    indexMap[indexName] = owner;
}

void base::forgetIndexes(const tie_engine::relation* owner) {
    for (auto it = indexMap.begin(); it != indexMap.end();) {
        if (it->second == owner)
            it = indexMap.erase(it);
        else
            ++it;
    }
}

}  // namespace tie
