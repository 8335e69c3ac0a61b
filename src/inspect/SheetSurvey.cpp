/*
 * Surveys a sheet in one pass. It reads the relation rows, walks every object to count kinds,
 * styles and plots and to gather the bounds and largest shift, then has LinkChecker test both link
 * tables. Object keys are read as a plot in the high 16 bits and a number in the low 16. Each
 * table direction yields sorted (key, ID) pairs, and set differences between the two lists find
 * links stored only one way. A read that throws becomes one problem, leaves its flag false and
 * skips the steps that need it.
 */
#include "inspect/SheetSurvey.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "magma/model/MpvBase.h"
#include "zarn/format.h"

namespace inspect {

namespace {

// (object key, ID) pairs, as one table or the other links them.
using LinkPairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Example: the key 0x00030007 is written as "object 3/7".
std::string objectText(uint32_t key)
{
    return zarn::format("object %u/%u", key >> 16, key & 0xFFFF);
}

// Holds references only. Every problem it reports also raises survey.linkProblems, which the
// summary prints as a count.
struct LinkChecker {
    SheetContents& contents;
    ProblemList& problems;
    SheetSurvey& survey;

    void problem(const std::string& reason, const std::string& line)
    {
        ++survey.linkProblems;
        problems.add(reason, line);
    }

    // Object to row: exactly one ID, which the relation holds.
    LinkPairs objectsToRows(std::vector<uint32_t> objects, const std::map<uint32_t, RelationRow>& rows)
    {
        // Objects are looked up in the order of the value rowsOfOrder gives for each, with the key
        // breaking ties.
        std::vector<std::pair<uint64_t, uint32_t>> order;
        order.reserve(objects.size());
        for (uint32_t key : objects)
            order.emplace_back(contents.rowsOfOrder(int(key >> 16), uint16_t(key)), key);
        std::sort(order.begin(), order.end());
        LinkPairs pairs;
        pairs.reserve(objects.size());
        for (const auto& [slot, key] : order) {
            std::vector<uint32_t> ids = contents.rowsOf(int(key >> 16), uint16_t(key));
            // An object with no row or several rows gets no pair, so compare does not report it a
            // second time.
            if (ids.size() != 1) {
                problem("tie_2_m2d.tth: objects without exactly one row",
                        zarn::format("tie_2_m2d.tth: %s has %d rows", objectText(key).c_str(), int(ids.size())));
                continue;
            }
            // An ID that the relation lacks is reported, but the pair is kept so compare still
            // tests the way back.
            if (!rows.count(ids[0]))
                problem("tie_2_m2d.tth: links to missing rows",
                        zarn::format("tie_2_m2d.tth: %s links to ID %u, which the relation does not hold",
                                     objectText(key).c_str(), ids[0]));
            pairs.emplace_back(key, ids[0]);
        }
        // Sorted by key and then ID, as set_difference in compare needs.
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }

    // Row to object: exactly one object, which the entity file holds. Rows
    // are looked up in ID order, which walks the row-to-object table.
    LinkPairs rowsToObjects(const std::map<uint32_t, RelationRow>& rows, const std::vector<uint32_t>& present)
    {
        LinkPairs pairs;
        pairs.reserve(rows.size());
        // rows is a map, so IDs come in ascending order.
        for (const auto& entry : rows) {
            uint32_t id = entry.first;
            auto objects = contents.objectsOf(id);
            if (objects.size() != 1) {
                problem("tie_2_d2m.tth: rows without exactly one object",
                        zarn::format("tie_2_d2m.tth: ID %u has %d objects", id, int(objects.size())));
                continue;
            }
            uint32_t key = objectKey(objects[0].first, objects[0].second);
            // binary_search needs present to be sorted, which surveySheet does before calling
            // this.
            if (!std::binary_search(present.begin(), present.end(), key))
                problem("tie_2_d2m.tth: links to missing objects",
                        zarn::format("tie_2_d2m.tth: ID %u links to %s, which the entity file does not hold", id,
                                     objectText(key).c_str()));
            pairs.emplace_back(key, id);
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }

    // Each link must be stored both ways.
    void compare(const LinkPairs& forward, const LinkPairs& backward)
    {
        LinkPairs onlyForward, onlyBackward;
        // Example: if the forward list has (k, 5) and the backward list has (j, 5), then (k, 5) is
        // only forward and (j, 5) only backward, giving two problems.
        std::set_difference(forward.begin(), forward.end(), backward.begin(), backward.end(),
                            std::back_inserter(onlyForward));
        std::set_difference(backward.begin(), backward.end(), forward.begin(), forward.end(),
                            std::back_inserter(onlyBackward));
        for (const auto& [key, id] : onlyForward)
            problem("tie_2_d2m.tth: rows that do not lead back to their object",
                    zarn::format("tie_2_d2m.tth: ID %u does not lead back to %s", id, objectText(key).c_str()));
        for (const auto& [key, id] : onlyBackward)
            problem("tie_2_m2d.tth: objects that do not lead back to their row",
                    zarn::format("tie_2_m2d.tth: %s does not lead back to ID %u", objectText(key).c_str(), id));
    }
};

}  // namespace

std::string kindName(uint16_t kind)
{
    switch (kind) {
    case magma::KindIcon: return "icon";
    case magma::KindLine: return "line";
    case magma::KindArea: return "area";
    case magma::KindLink: return "link";
    case magma::KindText: return "text";
    case magma::KindMark: return "mark";
    default: return std::to_string(kind);
    }
}

SheetSurvey surveySheet(SheetContents& contents, ProblemList& problems,
                        const std::function<void(size_t, size_t)>& progress)
{
    SheetSurvey survey;
    // Stays null when the relation cannot be read, which later skips the link check.
    const std::map<uint32_t, RelationRow>* rows = nullptr;
    try {
        rows = &contents.rows();
        survey.rows = rows->size();
        survey.rowsRead = true;
    } catch (const std::exception& ex) {
        problems.add("relation", plainMessage(ex.what()));
    }

    std::vector<uint32_t> present;  // in plot and object order, so sorted
    std::set<int> plotsSeen;
    try {
        contents.forEachObject(
            [&](const PlacedObject& placed) {
                ++survey.objects;
                plotsSeen.insert(placed.plot);
                present.push_back(objectKey(placed.plot, placed.meat));
                const auto& object = *placed.object;
                // Counted by the pair (kind, style), so map order sorts the summary lines by kind
                // and then by style.
                ++survey.byKindAndStyle[{object.base.kind, object.base.style}];
                survey.bounds.join(magma::bounds(object.view()));
                survey.largestShift = std::max(survey.largestShift, placed.shift);
                return true;
            },
            progress);
        // Set only when the walk ends without throwing; counts from a broken walk stay in the
        // survey, but the flag stays false.
        survey.entitiesRead = true;
    } catch (const std::exception& ex) {
        problems.add("entities", plainMessage(ex.what()));
    }
    survey.plots = plotsSeen.size();
    // Sorted so that rowsToObjects can search it with binary_search.
    std::sort(present.begin(), present.end());

    // The links need both the rows and the objects.
    if (rows && survey.entitiesRead) {
        LinkChecker links{contents, problems, survey};
        try {
            LinkPairs forward = links.objectsToRows(present, *rows);
            LinkPairs backward = links.rowsToObjects(*rows, present);
            links.compare(forward, backward);
            // Set only when all three steps finish. Problems that were added before a throw stay
            // counted.
            survey.linksRead = true;
        } catch (const std::exception& ex) {
            problems.add("links", plainMessage(ex.what()));
        }
    }
    return survey;
}

}  // namespace inspect
