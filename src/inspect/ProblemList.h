#pragma once
// Problems found in a sheet, one line each. A reason that repeats is shown
// for its first few cases and then counted, so a badly damaged sheet gives a
// readable list rather than a million lines.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace inspect {

class ProblemList {
public:
    explicit ProblemList(size_t shownPerReason = 10) : limit(shownPerReason) {}

    // reason groups the cases; line is what is shown ("<file>: <what>").
    void add(const std::string& reason, const std::string& line);
    bool empty() const { return total == 0; }
    size_t count() const { return total; }
    // The shown lines, then one "<reason>: <n> more" line per cut reason.
    std::vector<std::string> lines() const;

private:
    size_t limit;
    size_t total = 0;
    std::vector<std::string> shown;
    std::map<std::string, size_t> perReason;
    std::vector<std::string> reasonOrder;
};

}  // namespace inspect
