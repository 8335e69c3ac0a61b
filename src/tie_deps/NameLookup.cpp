#include "tie_deps/NameLookup.h"

#include "tie/base.h"
#include "tie/engine/relation.h"
#include "tie/node.h"
#include "tie/query.h"
#include "tie/scheme.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace tie_deps {

QueryNameLookup::QueryNameLookup(tie::base& database) : db(database) {}

QueryNameLookup::~QueryNameLookup() = default;

bool QueryNameLookup::prepare(const std::string& relationName, const std::vector<std::string>& outputs)
{
    select.reset();
    why.clear();
    try {
        tie_engine::relation* relation = db.findRelation(relationName);
        if (!relation) {
            why = "the relation '" + relationName + "' is not installed";
            return false;
        }
        const tie::attrInfo* name = relation->findAttribute("NAME");
        if (!name || (name->type() != tie::_string && name->type() != tie::_wstring)) {
            why = "the relation '" + relationName + "' has no text column NAME";
            return false;
        }
        std::vector<tie::projItem> projections;
        for (const std::string& output : outputs) {
            if (!relation->findAttribute(output)) {
                why = "the relation '" + relationName + "' has no column " + output;
                return false;
            }
            projections.emplace_back(relationName, output);
        }
        nameType = name->type();
        auto condition = tie::makeCompare(tie::cmpEqual, nameType,
                                          std::make_unique<tie::argNode>(relationName, "NAME"),
                                          std::make_unique<tie::argNode>("_par"));
        select = std::make_unique<tie::query>(
            &db, tie::scheme(tie::opRead, {tie::relItem(relationName)}, std::move(projections),
                             tie::predItem(std::move(condition), {"_par"})));
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        why = "the relation '" + relationName + "' cannot be read: " + ex.what();
        select.reset();
        return false;
    }
}

bool QueryNameLookup::first(std::u16string_view name, std::vector<tie::atom>& row)
{
    if (!select)
        return false;
    parameter.assign(1, nameType == tie::_string ? tie::atom(zarn::toNarrow(name))
                                                 : tie::atom(std::u16string(name)));
    try {
        select->parameters(parameter);
        if (!select->exec() || !select->fetch())
            return false;
        row = select->output();
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return false;
    }
}

}  // namespace tie_deps
