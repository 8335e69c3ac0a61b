#include "inspect/SheetSurvey.h"

#include <algorithm>
#include <set>

#include "magma/model/MpvBase.h"
#include "zarn/format.h"

namespace inspect {

namespace {

using ObjectKey = std::pair<int, uint16_t>;


std::string objectText(int plot, uint16_t meat)
{
    return zarn::format("object %d/%d", plot, int(meat));
}

// Object to row: exactly one ID, known in the relation, whose row leads back.
void checkObjectLinks(SheetContents& contents, const PlacedObject& placed,
                      const std::map<uint32_t, RelationRow>* rows, ProblemList& problems,
                      SheetSurvey& survey)
{
    std::vector<uint32_t> ids = contents.rowsOf(placed.plot, placed.meat);
    std::string what = objectText(placed.plot, placed.meat);
    auto problem = [&](const std::string& reason, const std::string& line) {
        ++survey.linkProblems;
        problems.add(reason, line);
    };
    if (ids.size() != 1) {
        problem("tie_2_m2d.tth: objects without exactly one row",
                zarn::format("tie_2_m2d.tth: %s has %d rows", what.c_str(), int(ids.size())));
        return;
    }
    if (rows && !rows->count(ids[0]))
        problem("tie_2_m2d.tth: links to missing rows",
                zarn::format("tie_2_m2d.tth: %s links to ID %u, which the relation does not hold",
                             what.c_str(), ids[0]));
    auto back = contents.objectsOf(ids[0]);
    if (back.size() != 1 || back[0] != ObjectKey(placed.plot, placed.meat))
        problem("tie_2_d2m.tth: rows that do not lead back to their object",
                zarn::format("tie_2_d2m.tth: ID %u does not lead back to %s", ids[0], what.c_str()));
}

// Row to object: exactly one object, present in the entity file.
void checkRowLinks(SheetContents& contents, uint32_t id, const std::vector<uint32_t>& present,
                   ProblemList& problems, SheetSurvey& survey)
{
    auto objects = contents.objectsOf(id);
    if (objects.size() != 1) {
        ++survey.linkProblems;
        problems.add("tie_2_d2m.tth: rows without exactly one object",
                     zarn::format("tie_2_d2m.tth: ID %u has %d objects", id, int(objects.size())));
        return;
    }
    if (!std::binary_search(present.begin(), present.end(), objectKey(objects[0].first, objects[0].second))) {
        ++survey.linkProblems;
        problems.add("tie_2_d2m.tth: links to missing objects",
                     zarn::format("tie_2_d2m.tth: ID %u links to %s, which the entity file does not hold",
                                  id, objectText(objects[0].first, objects[0].second).c_str()));
    }
}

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
    const std::map<uint32_t, RelationRow>* rows = nullptr;
    try {
        rows = &contents.rows();
        survey.rows = rows->size();
        survey.rowsRead = true;
    } catch (const std::exception& ex) {
        problems.add("relation", plainMessage(ex.what()));
    }

    bool linksUsable = true;
    auto linkFailure = [&](const std::exception& ex) {
        if (linksUsable)
            problems.add("links", plainMessage(ex.what()));
        linksUsable = false;
    };

    std::vector<uint32_t> present;  // sorted, as plots and objects come in order
    std::set<int> plotsSeen;
    try {
        contents.forEachObject(
            [&](const PlacedObject& placed) {
                ++survey.objects;
                plotsSeen.insert(placed.plot);
                present.push_back(objectKey(placed.plot, placed.meat));
                const auto& object = *placed.object;
                ++survey.byKindAndStyle[{object.base.kind, object.base.style}];
                survey.bounds.join(magma::bounds(object.view()));
                survey.largestShift = std::max(survey.largestShift, placed.shift);
                if (linksUsable) {
                    try {
                        checkObjectLinks(contents, placed, rows, problems, survey);
                    } catch (const std::exception& ex) {
                        linkFailure(ex);
                    }
                }
                return true;
            },
            [&](size_t done, size_t total) {
                if (progress)
                    progress(done, total + (rows ? 1 : 0));
            });
        survey.entitiesRead = true;
    } catch (const std::exception& ex) {
        problems.add("entities", plainMessage(ex.what()));
    }
    survey.plots = plotsSeen.size();
    std::sort(present.begin(), present.end());

    if (rows && survey.entitiesRead && linksUsable) {
        try {
            for (const auto& [id, row] : *rows)
                checkRowLinks(contents, id, present, problems, survey);
        } catch (const std::exception& ex) {
            linkFailure(ex);
        }
    }
    survey.linksRead = linksUsable && rows && survey.entitiesRead;
    return survey;
}

}  // namespace inspect
