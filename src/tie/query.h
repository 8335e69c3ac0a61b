#pragma once
// A query against a base, described by a scheme.
//
// Inserting the import relation:
//
//   std::vector<tie::attrInfo> heading = {tie::attrInfo("ID", tie::_uint).setUniq(),
//                                         tie::attrInfo("NAME", tie::_wstring),
//                                         tie::attrInfo("NOTE", tie::_wstring)};
//   db.createRelation("ttr", "import", heading, nullptr);
//   tie::query insert(&db, tie::scheme(tie::opInsert, {{"import", "ID"}, {"import", "NAME"},
//                                      {"import", "NOTE"}}, tie::predItem()));
//   insert.exec();
//   insert.input({tie::atom(u, tie::_uint), tie::atom(name), tie::atom(note)});  // per row
//   insert.reset(false, false);   // finishes import.ttr
//
// Reading with a parameter:
//
//   tie::query select(&db, selectScheme);     // predicate NAME == _par
//   select.parameters({tie::atom(u"Bäckerei")});
//   if (select.exec())
//       while (select.fetch())
//           use(select.output());           // atoms in the order of the outputs
//
// States: 0 before init (no base or no valid scheme), 1 initialised, 2 first
// row (exec found one, not yet fetched), 3 fetching, 4 finished.
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "tie/atom.h"
#include "tie/scheme.h"

namespace tie_engine {
class executor;
class planner;
}  // namespace tie_engine

namespace tie {

class base;

class query {
public:
    enum State { _before_init = 0, _initialised = 1, _firstRow = 2, _fetching = 3, _finished = 4 };

    query();
    query(base* db, const scheme& description);
    ~query();
    query(const query&) = delete;
    query& operator=(const query&) = delete;

    // reset(true, true), stores the base; "query::init cannot set 0 as base
    // pointer" for null. Returns whether the scheme is valid.
    bool init(base* db);
    // "query::query cannot create query from an invalid scheme".
    void setScheme(const scheme& description);
    std::vector<atom>& parameters(const std::vector<atom>& values);
    bool exec();
    bool fetch();
    void input(std::span<const atom> values);
    void input(const std::vector<atom>& values) { input(std::span<const atom>(values)); }
    // input({a, b, c}) without building a vector.
    void input(std::initializer_list<atom> values) { input(std::span<const atom>(values.begin(), values.size())); }
    std::vector<atom>& output();
    // Closes and deletes the executor; forgets the base and the scheme unless kept.
    void reset(bool keepBase, bool keepScheme);

    int state() const { return st; }
    const scheme& description() const { return sch; }

private:
    void updateState();

    scheme sch;
    bool hasScheme = false;
    std::unique_ptr<tie_engine::executor> exe;
    int st = _before_init;
    base* db = nullptr;
    std::vector<atom> params;
    std::unique_ptr<tie_engine::planner> plan;
};

}  // namespace tie
