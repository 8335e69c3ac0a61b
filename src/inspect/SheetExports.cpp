/*
 * Writes a sheet as GeoJSON features or as CSV rows through TextOut, drawing on SheetContents for
 * the relation rows, the row-to-object index and the stream of map objects. writeGeoJson loads the
 * rows and the sorted (object key, ID) index first, then writes each object as it is visited and
 * finds its ID by binary search. writeRowsCsv first keeps every object's anchor, sorted by object
 * key. It then walks the rows in ID order and looks up each row's single object among those
 * anchors.
 */
#include "inspect/SheetExports.h"

#include <algorithm>
#include <vector>

#include "inspect/TextOut.h"
#include "magma/model/MpvBase.h"

namespace inspect {

namespace {

using IdIndex = std::vector<std::pair<uint32_t, uint32_t>>;

// The ID linked to an object, or 0 with found false.
bool idOf(const IdIndex& index, uint32_t key, uint32_t& id)
{
    // Searching for (key, 0) lands on the first pair with that key, so when several IDs share an
    // object the smallest is taken. id is left untouched when nothing matches.
    auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(key, uint32_t(0)));
    if (at == index.end() || at->first != key)
        return false;
    id = at->second;
    return true;
}

void position(TextOut& out, const magma::TmPoint<int32_t>& p)
{
    out << '[';
    out.degrees(p.x);
    out << ',';
    out.degrees(p.y);
    out << ']';
}

void positions(TextOut& out, const magma::TmPoint<int32_t>* points, int32_t count, bool reversed)
{
    out << '[';
    for (int32_t i = 0; i < count; ++i) {
        if (i)
            out << ',';
        position(out, points[reversed ? count - 1 - i : i]);
    }
    out << ']';
}

// Twice the signed area of a ring; positive when counter-clockwise.
double ringArea(const magma::TmPoint<int32_t>* points, int32_t count)
{
    double sum = 0;
    // No closing edge from the last point back to the first is added, so this is the full shoelace
    // sum when the ring repeats its first point at the end. For (0,0),(1,0),(1,1),(0,1),(0,0) the
    // terms are 0, 1, 1, 0, giving 2.
    for (int32_t i = 0; i + 1 < count; ++i)
        sum += double(points[i].x) * points[i + 1].y - double(points[i + 1].x) * points[i].y;
    return sum;
}

void geometry(TextOut& out, const magma::MpvObject<int32_t>& object)
{
    const auto& points = object.points;
    // The count is capped by the points actually held, so a vertex count larger than the stored
    // list never reads past it.
    int32_t count = std::min<int32_t>(object.base.vertexCount(), int32_t(points.size()));
    if (object.base.hasPoint()) {
        out << "{\"type\":\"Point\",\"coordinates\":";
        position(out, object.base.point());
    } else if (object.base.kind == magma::KindArea && count >= 4) {
        out << "{\"type\":\"Polygon\",\"coordinates\":[";
        // A clockwise ring (negative area) is written reversed, so the ring comes out
        // counter-clockwise. The extra brackets wrap the single ring.
        positions(out, points.data(), count, ringArea(points.data(), count) < 0);
        out << ']';
    } else if (object.base.hasVertices() && count >= 2) {
        out << "{\"type\":\"LineString\",\"coordinates\":";
        positions(out, points.data(), count, false);
    } else {
        out << "null";
        return;
    }
    out << '}';
}

}  // namespace

void writeGeoJson(SheetContents& contents, std::ostream& stream, const Progress& progress)
{
    // Both the rows and the index are read before the opening bracket, so an unreadable relation
    // or table throws with nothing written.
    const auto& rows = contents.rows();
    IdIndex ids = contents.objectIds();
    TextOut out(stream);
    out << "{\"type\":\"FeatureCollection\",\"features\":[";
    bool first = true;
    contents.forEachObject(
        [&](const PlacedObject& placed) {
            const auto& object = *placed.object;
            out << (first ? "\n" : ",\n");
            first = false;
            out << "{\"type\":\"Feature\",\"geometry\":";
            geometry(out, object);
            out << ",\"properties\":{\"ID\":";
            uint32_t id = 0;
            auto row = idOf(ids, objectKey(placed.plot, placed.meat), id) ? rows.find(id) : rows.end();
            if (row != rows.end()) {
                out.integer(id);
                out << ",\"NAME\":";
                out.jsonString(row->second.name);
                out << ",\"NOTE\":";
                out.jsonString(row->second.note);
            } else {
                out << "null,\"NAME\":null,\"NOTE\":null";
            }
            out << ",\"style\":";
            out.integer(object.base.style);
            out << ",\"style_name\":";
            out.jsonString(contents.styleName(object.base.style));
            out << ",\"plot\":";
            out.integer(placed.plot);
            out << ",\"object\":";
            out.integer(placed.meat);
            out << "}}";
            return true;
        },
        progress);
    out << "\n]}\n";
}

void writeRowsCsv(SheetContents& contents, std::ostream& stream, const Progress& progress)
{
    const auto& rows = contents.rows();
    std::vector<std::pair<uint32_t, magma::TmPoint<int32_t>>> anchors;
    contents.forEachObject(
        [&](const PlacedObject& placed) {
            anchors.emplace_back(objectKey(placed.plot, placed.meat), magma::anchor(placed.object->view()));
            return true;
        },
        progress);
    std::sort(anchors.begin(), anchors.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    TextOut out(stream);
    out << "ID,NAME,NOTE,LON,LAT\n";
    for (const auto& [id, row] : rows) {
        out.integer(id);
        out << ',';
        out.csvField(row.name);
        out << ',';
        out.csvField(row.note);
        out << ',';
        // LON and LAT are filled only when the row leads to exactly one object that was visited
        // and has an anchor. Otherwise an extra comma leaves both fields empty.
        auto objects = contents.objectsOf(id);
        if (objects.size() == 1) {
            uint32_t key = objectKey(objects[0].first, objects[0].second);
            auto at = std::lower_bound(anchors.begin(), anchors.end(), key,
                                       [](const auto& a, uint32_t k) { return a.first < k; });
            if (at != anchors.end() && at->first == key && !at->second.isNone()) {
                out.degrees(at->second.x);
                out << ',';
                out.degrees(at->second.y);
            } else {
                out << ',';
            }
        } else {
            out << ',';
        }
        out << '\n';
    }
}

}  // namespace inspect
