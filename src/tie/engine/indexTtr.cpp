#include "tie/engine/indexTtr.h"

namespace tie_engine {

bool IndexUniq::usable(const std::vector<indexCondition>& offered,
                       std::vector<const indexCondition*>& chosen) const {
    for (const indexCondition& c : offered) {
        if (c.column == col && c.kind == conditionKind::equal &&
            (c.code == codeEqualInt || c.code == codeEqualLongLong)) {
            chosen = {&c};
            return true;
        }
    }
    return false;
}

// The row whose number equals the constant. An _int comparison may compare
// only the low 32 bits, so its candidate is the constant's low 32 bits; the
// cursor's re-check decides.
std::unique_ptr<positionTtr> IndexUniq::position(const std::vector<const indexCondition*>& chosen) {
    std::vector<uint32_t> found;
    const tie::atom* value = chosen.empty() ? nullptr : chosen.front()->value;
    if (value != nullptr && !value->isNull && tie::isIntegerType(value->type)) {
        int64_t row = chosen.front()->code == codeEqualInt ? int64_t(uint32_t(value->number)) : value->number;
        if (row >= 0 && row < int64_t(records))
            found.push_back(uint32_t(row));
    }
    return std::make_unique<positionList>(std::move(found));
}

std::string IndexUniq::info() const {
    return "internal IndexUniq specific info for index name=" + name + "\n" + " column_name = '" + columnName +
           "'\n";
}

}  // namespace tie_engine
