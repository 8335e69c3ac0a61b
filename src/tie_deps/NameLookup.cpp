#include "tie_deps/NameLookup.h"

#include <algorithm>
#include <functional>

#include "tie/base.h"
#include "tie/engine/relation.h"
#include "tie/node.h"
#include "tie/query.h"
#include "tie/scheme.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace tie_deps {

namespace {

// The installed relation of that name when it has a text column NAME; else
// null, with the reason in `why`.
tie_engine::relation* postcodeRelation(tie::base& db, const std::string& relationName, std::string& why)
{
    tie_engine::relation* relation = db.findRelation(relationName);
    if (!relation) {
        why = "the relation '" + relationName + "' is not installed";
        return nullptr;
    }
    const tie::attrInfo* name = relation->findAttribute("NAME");
    if (!name || (name->type() != tie::_string && name->type() != tie::_wstring)) {
        why = "the relation '" + relationName + "' has no text column NAME";
        return nullptr;
    }
    return relation;
}

}  // namespace

QueryNameLookup::QueryNameLookup(tie::base& database) : db(database) {}

QueryNameLookup::~QueryNameLookup() = default;

bool QueryNameLookup::prepare(const std::string& relationName, const std::vector<std::string>& outputs)
{
    select.reset();
    why.clear();
    try {
        tie_engine::relation* relation = postcodeRelation(db, relationName, why);
        if (!relation)
            return false;
        std::vector<tie::projItem> projections;
        for (const std::string& output : outputs) {
            if (!relation->findAttribute(output)) {
                why = "the relation '" + relationName + "' has no column " + output;
                return false;
            }
            projections.emplace_back(relationName, output);
        }
        nameType = relation->findAttribute("NAME")->type();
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

namespace {

uint64_t hashOf(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

}  // namespace

TableNameLookup::TableNameLookup(tie::base& database) : db(database) {}

TableNameLookup::~TableNameLookup() = default;

void TableNameLookup::clear()
{
    names.clear();
    starts.assign(1, 0);
    numbers.clear();
    hashes.clear();
    slots.clear();
    outputTypes.clear();
}

bool TableNameLookup::prepare(const std::string& relationName, const std::vector<std::string>& outputs)
{
    why.clear();
    clear();
    try {
        tie_engine::relation* relation = postcodeRelation(db, relationName, why);
        if (!relation)
            return false;
        std::vector<tie::projItem> projections = {{relationName, "NAME"}};
        for (const std::string& output : outputs) {
            const tie::attrInfo* column = relation->findAttribute(output);
            if (!column || !tie::isIntegerType(column->type())) {
                why = "the relation '" + relationName + "' has no integer column " + output;
                return false;
            }
            outputTypes.push_back(column->type());
            projections.emplace_back(relationName, output);
        }
        uint32_t count = relation->recordCount();
        starts.reserve(size_t(count) + 1);
        numbers.reserve(size_t(count) * outputs.size());
        hashes.reserve(count);
        tie::query all(&db, tie::scheme(tie::opRead, {tie::relItem(relationName)}, std::move(projections),
                                        tie::predItem()));
        if (all.exec()) {
            while (all.fetch()) {
                const std::vector<tie::atom>& row = all.output();
                std::string text = row[0].type == tie::_wstring ? zarn::toNarrow(row[0].wtext) : row[0].text;
                hashes.push_back(hashOf(text));
                names += text;
                starts.push_back(uint32_t(names.size()));
                for (size_t i = 1; i < row.size(); ++i)
                    numbers.push_back(row[i].isNull ? 0 : row[i].number);
            }
        }
        size_t size = 2;
        while (size < hashes.size() * 2)
            size *= 2;
        slots.assign(size, 0);
        const size_t mask = size - 1;
        for (size_t r = 0; r < hashes.size(); ++r) {
            size_t i = hashes[r] & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = uint32_t(r + 1);
        }
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        why = "the relation '" + relationName + "' cannot be read: " + ex.what();
        clear();
        return false;
    }
}

bool TableNameLookup::first(std::u16string_view name, std::vector<tie::atom>& row)
{
    if (slots.empty())
        return false;
    std::string text = zarn::toNarrow(name);
    uint64_t hash = hashOf(text);
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
        uint32_t r = slots[i] - 1;
        if (hashes[r] != hash ||
            std::string_view(names).substr(starts[r], starts[r + 1] - starts[r]) != text)
            continue;
        row.clear();
        for (size_t k = 0; k < outputTypes.size(); ++k)
            row.emplace_back(numbers[size_t(r) * outputTypes.size() + k], outputTypes[k]);
        return true;
    }
    return false;
}

}  // namespace tie_deps
