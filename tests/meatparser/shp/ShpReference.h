#pragma once
// The reference readings of the fixtures: CSV dumps written by ogr2ogr
// (fixtures/make_fixtures.sh), read back here without GDAL.
#include <cmath>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace shp_test {

using Row = std::vector<std::string>;

// The rows of a CSV text (quotes doubled inside quoted fields, line breaks
// allowed there); the first row is the header.
inline std::vector<Row> readCsv(const std::string& text)
{
    std::vector<Row> rows;
    Row row;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !field.empty()) {
                row.push_back(field);
                rows.push_back(row);
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// The parts of a WKT geometry as this system reads them: every innermost
// parenthesised list of coordinates is one part (a multipoint's points, a
// polygon's rings); each vertex is its first two numbers, in degrees. An
// empty text (a null geometry) or EMPTY gives no part.
struct Vertex {
    double x, y;
};
inline std::vector<std::vector<Vertex>> wktParts(const std::string& wkt)
{
    std::vector<std::vector<Vertex>> parts;
    size_t open = std::string::npos;
    for (size_t i = 0; i < wkt.size(); ++i) {
        if (wkt[i] == '(') {
            open = i;
        } else if (wkt[i] == ')' && open != std::string::npos) {
            std::vector<Vertex> part;
            std::string body = wkt.substr(open + 1, i - open - 1);
            size_t start = 0;
            while (start <= body.size()) {
                size_t end = body.find(',', start);
                if (end == std::string::npos)
                    end = body.size();
                double x = 0, y = 0;
                if (std::sscanf(body.substr(start, end - start).c_str(), "%lf %lf", &x, &y) == 2)
                    part.push_back({x, y});
                start = end + 1;
            }
            parts.push_back(part);
            open = std::string::npos;
        }
    }
    return parts;
}

inline std::string fixture(const std::string& name)
{
    return std::string(TOBRIN_FIXTURES) + "/" + name;
}

}  // namespace shp_test
