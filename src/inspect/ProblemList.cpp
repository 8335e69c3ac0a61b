/*
 * Keeps at most limit lines per reason and counts the rest; the cut reasons are listed in the
 * order they first appeared.
 */
#include "inspect/ProblemList.h"

namespace inspect {

void ProblemList::add(const std::string& reason, const std::string& line)
{
    ++total;
    size_t& seen = perReason[reason];
    if (seen == 0)
        reasonOrder.push_back(reason);
    if (++seen <= limit)
        shown.push_back(line);
}

std::vector<std::string> ProblemList::lines() const
{
    std::vector<std::string> all = shown;
    for (const std::string& reason : reasonOrder) {
        // With a limit of 10 and 13 cases, this adds "<reason>: 3 more".
        size_t n = perReason.at(reason);
        if (n > limit)
            all.push_back(reason + ": " + std::to_string(n - limit) + " more");
    }
    return all;
}

}  // namespace inspect
