#pragma once
// A storage driver of the engine: creates, loads and drops relations for the
// base it is registered with. The one driver is driverTtr ("ttr").
#include <string>
#include <vector>

#include "tie/attrInfo.h"

namespace tie {
class base;
}

namespace tie_engine {

class relation;

class driver {
public:
    virtual ~driver() = default;
    virtual std::string name() const = 0;
    virtual void setup(tie::base* owner) = 0;
    virtual void refresh() {}
    virtual void detach() = 0;
    // userName may be null.
    virtual relation* createRelation(const std::string& name, const std::vector<tie::attrInfo>& attributes,
                                     const std::u16string* userName) = 0;
    virtual void dropRelation(const std::string& name) = 0;
    // The relation, loading it when it is only known; null when unknown.
    virtual relation* loadRelation(const std::string& name) = 0;

    tie::base* base() const { return owner; }
    void setBase(tie::base* b) { owner = b; }

protected:
    tie::base* owner = nullptr;
};

}  // namespace tie_engine
