/*
 * Looks up the integer columns of a relation's row by its text column NAME, in three ways.
 * QueryNameLookup runs one parameterised select for each name. TableNameLookup reads the whole
 * relation once into memory: an open-addressing hash table for names of up to seven ASCII bytes,
 * whose bits form the key, and a map for other names. ChoosingNameLookup answers by select while
 * the relation has a NAME index and fewer names than its limit have been asked, then reads the
 * table. Without an index, it reads the table during prepare. Each prepare returns false and keeps
 * a reason; a failed or missing prepare makes first() return false.
 */
#include "tie_deps/NameLookup.h"

#include <algorithm>
#include <functional>
#include <type_traits>

#include "tie/base.h"
#include "tie/engine/indexTtr.h"
#include "tie/engine/relation.h"
#include "tie/engine/relationTtr2.h"
#include "tie/node.h"
#include "tie/query.h"
#include "tie/scheme.h"
#include "tie_deps/RelationScan.h"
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
    // Dropping the old select first means that a failed prepare leaves first() returning false.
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
        // The NAME type is kept so that first() builds a parameter atom of the same kind.
        nameType = relation->findAttribute("NAME")->type();
        auto condition = tie::makeCompare(tie::cmpEqual, nameType,
                                          std::make_unique<tie::argNode>(relationName, "NAME"),
                                          std::make_unique<tie::argNode>("_par"));
        // The parameter name "_par" is given explicitly, so the query has exactly one parameter
        // slot.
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
    // Names are converted to narrow text for a narrow NAME column and used as UTF-16 otherwise.
    parameter.assign(1, nameType == tie::_string ? tie::atom(zarn::toNarrow(name))
                                                 : tie::atom(std::u16string(name)));
    try {
        select->parameters(parameter);
        // Only the first row of a name is returned. Each exec closes the previous run.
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

// The relation's integer columns of those names, their types in `types`;
// false with the reason in `why` when one is missing or not an integer.
bool integerColumns(tie_engine::relation& relation, const std::string& relationName,
                    const std::vector<std::string>& names, std::vector<int>& types, std::string& why)
{
    for (const std::string& name : names) {
        const tie::attrInfo* column = relation.findAttribute(name);
        if (!column || !tie::isIntegerType(column->type())) {
            why = "the relation '" + relationName + "' has no integer column " + name;
            return false;
        }
        types.push_back(column->type());
    }
    return true;
}

// A name of up to 7 bytes below 0x80 (a postcode without its space) is its
// own key in the hash table: 7 bits per byte and its length + 1 above them,
// 53 bits (0 is no name: an empty slot). Other names go to a map.
constexpr size_t inlineName = 7;
// Seven characters of 7 bits fill bits 0–48, and the length plus one (at most 8) fills bits 49–52,
// which makes 53 bits. Of the 96 bits reckoned per slot, 43 remain for the value.
constexpr unsigned keyBits = 53;
constexpr unsigned slotValueBits = 96 - keyBits;
// This is the number of short names gathered before flush places them.
constexpr size_t pendingBatch = 16;

template <class Unit>
bool isInline(std::basic_string_view<Unit> name)
{
    if (name.size() > inlineName)
        return false;
    for (Unit unit : name) {
        // The unsigned cast makes bytes at or above 0x80 fail the check instead of turning
        // negative.
        if (uint32_t(std::make_unsigned_t<Unit>(unit)) >= 0x80)
            return false;
    }
    return true;
}

template <class Unit>
uint64_t keyOf(std::basic_string_view<Unit> name)
{
    // Example: "AB" gives 3 << 49 | 0x41 | 0x42 << 7. An empty name gives 1 << 49, never 0, so it
    // differs from an empty slot.
    uint64_t key = uint64_t(name.size() + 1) << (7 * inlineName);
    for (size_t i = 0; i < name.size(); ++i)
        key |= uint64_t(name[i]) << (7 * i);
    return key;
}

// Bits of an integer type's values; whether they are signed.
unsigned widthOf(int type)
{
    switch (type) {
    case tie::_char:
    case tie::_uchar:
        return 8;
    case tie::_short:
    case tie::_ushort:
        return 16;
    case tie::_int3:
    case tie::_uint3:
        return 24;
    case tie::_int:
    case tie::_uint:
        return 32;
    default:
        // This branch covers _longlong and any other type.
        return 64;
    }
}

bool isSigned(int type)
{
    return type == tie::_char || type == tie::_short || type == tie::_int3 || type == tie::_int ||
           type == tie::_longlong;
}

}  // namespace

TableNameLookup::TableNameLookup(tie::base& database) : db(database) {}

TableNameLookup::~TableNameLookup() = default;

void TableNameLookup::clear()
{
    outputTypes.clear();
    outputs.clear();
    packed = false;
    numbers.clear();
    entries = 0;
    longNames.clear();
    slots.clear();
    held = 0;
    pending.clear();
}

// At most three slots in four are taken: a lookup mostly reads one or two
// neighbouring slots.
void TableNameLookup::reserve(size_t rows)
{
    // The table is rebuilt at rows + rows / 3 + 16 slots, for example 4016 slots for 3000 rows,
    // which keeps the load at three in four or less. Each old key moves to its home slot in the
    // new size, or to the next free slot after it.
    std::vector<Slot, HugePageAllocator<Slot>> old;
    old.swap(slots);
    slots.assign(rows + rows / 3 + 16, Slot());
    for (const Slot& slot : old) {
        if (slot.key() == 0)
            continue;
        size_t at = homeOf(slot.key());
        while (slots[at].key() != 0)
            at = nextOf(at);
        slots[at] = slot;
    }
}

uint64_t TableNameLookup::valueOf(const std::vector<tie::atom>& row)
{
    uint64_t value = 0;
    // In packed mode the outputs are laid side by side in the value, starting at bit 0. Example:
    // _ushort 500 and _uchar 7 (24 bits, within 43) give 500 | 7 << 16. Otherwise the value is an
    // entry number into numbers.
    if (packed) {
        unsigned at = 0;
        for (size_t k = 0; k < outputs.size(); ++k) {
            const tie::atom& a = row[outputs[k]];
            const unsigned width = widthOf(outputTypes[k]);
            const uint64_t bits = a.isNull ? 0 : uint64_t(a.number);
            // The mask keeps a negative number within its own field, so it does not overwrite the
            // fields above it.
            value |= (width == 64 ? bits : bits & ((uint64_t(1) << width) - 1)) << at;
            at += width;
        }
        return value;
    }
    for (size_t position : outputs)
        numbers.push_back(row[position].isNull ? 0 : row[position].number);
    // Each unpacked entry adds one number per output; valueOf runs before duplicates are detected.
    return entries++;
}

void TableNameLookup::outputsOf(uint64_t value, std::vector<tie::atom>& row) const
{
    row.clear();
    unsigned at = 0;
    for (size_t k = 0; k < outputTypes.size(); ++k) {
        int64_t number = 0;
        if (packed) {
            const unsigned width = widthOf(outputTypes[k]);
            uint64_t bits = width == 64 ? value : (value >> at) & ((uint64_t(1) << width) - 1);
            // Shifting left and then arithmetically right restores the sign. Example: _char bits
            // 0xFF become -1.
            number = isSigned(outputTypes[k]) && width < 64 ? int64_t(bits << (64 - width)) >> (64 - width)
                                                            : int64_t(bits);
            at += width;
        } else {
            // The entry's numbers lie at value * count + k.
            number = numbers[size_t(value) * outputTypes.size() + k];
        }
        row.emplace_back(number, outputTypes[k]);
    }
}

// Short names are gathered a few at a time: their slots are asked into the
// processor's cache while the next rows are read, then placed in row order.
void TableNameLookup::add(std::string_view name, const std::vector<tie::atom>& row)
{
    if (!isInline(name)) {
        // emplace keeps the first row of a name, and held rises only when the name is new. held
        // also feeds flush's load estimate.
        held += longNames.emplace(name, valueOf(row)).second;  // a later row of a NAME: the first one counts
        return;
    }
    const uint64_t key = keyOf(name);
    const size_t home = homeOf(key);
    // The home slot is fetched into the cache now. Slots are written only in flush, in row order.
    __builtin_prefetch(&slots[home]);
    pending.push_back({key, home, valueOf(row)});
    if (pending.size() == pendingBatch)
        flush();
}

void TableNameLookup::flush()
{
    // The table was sized for the relation's record count; a relation that
    // gives more rows makes it grow.
    const bool grown = 4 * (held + pending.size()) > 3 * slots.size();
    // The table grows when the load after placing this batch would pass three in four, to twice
    // the expected count.
    if (grown)
        reserve(2 * (held + pending.size()));
    for (const Pending& p : pending) {
        // After a rebuild, the stored home belongs to the old size and is computed again.
        size_t at = grown ? homeOf(p.key) : p.home;
        // Probing stops at an empty slot or at the same key.
        while (slots[at].key() != 0 && slots[at].key() != p.key)
            at = nextOf(at);
        if (slots[at].key() != 0)
            continue;  // a later row of a NAME: the first one counts
        slots[at].set(p.key, p.value);
        ++held;
    }
    pending.clear();
}

bool TableNameLookup::prepare(const std::string& relationName, const std::vector<std::string>& outputNames)
{
    why.clear();
    clear();
    try {
        tie_engine::relation* relation = postcodeRelation(db, relationName, why);
        if (!relation || !integerColumns(*relation, relationName, outputNames, outputTypes, why))
            return false;
        unsigned width = 0;
        for (size_t k = 0; k < outputNames.size(); ++k) {
            // Position 0 of every row is NAME in both read paths, so output k sits at k + 1.
            outputs.push_back(k + 1);
            width += widthOf(outputTypes[k]);
        }
        // Packing needs all output widths to fit in the 43 value bits.
        packed = width <= slotValueBits;
        // The table is sized from the record count. flush grows it if more rows arrive.
        reserve(relation->recordCount());
        auto addRow = [this](const std::vector<tie::atom>& row) {
            // Wide names are narrowed the same way first() does. For ASCII names, char16_t units
            // and bytes give the same key.
            if (row[0].type == tie::_wstring)
                add(zarn::toNarrow(row[0].wtext), row);
            else
                add(row[0].text, row);
        };
        auto* file = dynamic_cast<tie_engine::relationTtr2*>(relation);
        const bool wideName = relation->findAttribute("NAME")->type() == tie::_wstring;
        // Wide names of a base with a language are read through a query, so that the query layer
        // picks the language's texts.
        if (file && !(wideName && !db.language().empty())) {
            // Straight from the file (a base with a language gives wide texts
            // by language: the query layer does that).
            std::vector<size_t> wanted = {file->attrIdx("NAME")};
            for (const std::string& output : outputNames)
                wanted.push_back(file->attrIdx(output));
            RelationScan scan(*file, wanted);
            scan.run([&](uint32_t, const std::vector<tie::atom>& row) { addRow(row); });
        } else {
            std::vector<tie::projItem> projections = {{relationName, "NAME"}};
            for (const std::string& output : outputNames)
                projections.emplace_back(relationName, output);
            tie::query all(&db, tie::scheme(tie::opRead, {tie::relItem(relationName)}, std::move(projections),
                                            tie::predItem()));
            if (all.exec()) {
                while (all.fetch())
                    addRow(all.output());
            }
        }
        // The last partial batch of up to 15 names is placed only here.
        flush();
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        why = "the relation '" + relationName + "' cannot be read: " + ex.what();
        // Clearing empties the slots, so first() returns false after a failure.
        clear();
        return false;
    }
}

bool TableNameLookup::first(std::u16string_view name, std::vector<tie::atom>& row)
{
    // Empty slots mean the relation was never read or failed to read.
    if (slots.empty())
        return false;
    if (!isInline(name)) {
        auto found = longNames.find(zarn::toNarrow(name));
        if (found == longNames.end())
            return false;
        outputsOf(found->second, row);
        return true;
    }
    const uint64_t key = keyOf(name);
    // The load stays at three in four or less, so there is always an empty slot to stop this
    // probe.
    for (size_t at = homeOf(key); slots[at].key() != 0; at = nextOf(at)) {
        if (slots[at].key() == key) {
            outputsOf(slots[at].value(), row);
            return true;
        }
    }
    return false;
}

namespace {

// Whether one of the relation's indexes answers "NAME equals a text".
bool hasNameIndex(tie_engine::relation& relation)
{
    auto* file = dynamic_cast<tie_engine::relationTtr2*>(&relation);
    if (!file)
        return false;
    // An equality condition on NAME, holding an empty text of the column's kind, is offered to
    // each index; the first index that accepts it counts.
    const bool narrow = relation.findAttribute("NAME")->type() == tie::_string;
    const tie::atom probe = narrow ? tie::atom(std::string()) : tie::atom(std::u16string());
    tie_engine::indexCondition equal;
    equal.column = file->attrIdx("NAME");
    equal.kind = tie_engine::conditionKind::equal;
    equal.code = narrow ? tie_engine::codeEqualString : tie_engine::codeEqualWstring;
    equal.value = &probe;
    const std::vector<tie_engine::indexCondition> offered = {equal};
    std::vector<const tie_engine::indexCondition*> chosen;
    for (const auto& [name, index] : file->indexList()) {
        if (index->usable(offered, chosen))
            return true;
    }
    return false;
}

}  // namespace

ChoosingNameLookup::ChoosingNameLookup(tie::base& database) : db(database) {}

ChoosingNameLookup::~ChoosingNameLookup() = default;

bool ChoosingNameLookup::prepare(const std::string& relation, const std::vector<std::string>& outputs)
{
    why.clear();
    table.reset();
    asked = 0;
    // A limit of 0 means the table is read during prepare.
    limit = 0;
    readIntoTable = false;
    relationName = relation;
    outputNames = outputs;
    query = std::make_unique<QueryNameLookup>(db);
    std::vector<int> types;
    try {
        tie_engine::relation* found = postcodeRelation(db, relation, why);
        // When only the query's prepare failed, why is still empty and takes the query's reason.
        if (!found || !integerColumns(*found, relation, outputs, types, why) || !query->prepare(relation, outputs)) {
            if (why.empty())
                why = query->problem();
            query.reset();
            return false;
        }
        // Without an index over NAME every select reads the whole relation.
        if (hasNameIndex(*found))
            limit = found->recordCount() / rowsPerSelect;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        why = "the relation '" + relation + "' cannot be read: " + ex.what();
        query.reset();
        return false;
    }
    // A relation that is read at the first name anyway is read now: a
    // relation that cannot be read cannot be prepared.
    if (limit == 0 && !readTable(why)) {
        // A relation that cannot be read drops the query too, so first() returns false.
        query.reset();
        return false;
    }
    return true;
}

bool ChoosingNameLookup::readTable(std::string& reason)
{
    // The flag is set before the attempt, so a failed read is tried once only, and the lookup
    // keeps using selects afterwards.
    readIntoTable = true;
    table = std::make_unique<TableNameLookup>(db);
    if (table->prepare(relationName, outputNames))
        return true;
    reason = table->problem();
    table.reset();
    return false;
}

bool ChoosingNameLookup::first(std::u16string_view name, std::vector<tie::atom>& row)
{
    if (!query)
        return false;
    std::string reason;
    // Example: with a limit of 3, names 1 to 3 go through the select. The 4th call, with asked at
    // 3, reads the table; if that fails, one warning is logged and selects continue.
    if (!readIntoTable && asked >= limit && !readTable(reason))
        zarn::logger().warning("Names of '%s' are looked up one by one: %s", relationName.c_str(), reason.c_str());
    ++asked;
    return table ? table->first(name, row) : query->first(name, row);
}

}  // namespace tie_deps
