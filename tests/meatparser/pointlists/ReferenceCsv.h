#pragma once
// Reading the committed reference dumps of the outside tools (CSV with a
// header row, fields quoted with '"') and the helpers the oracle tests share.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace reference {

using Row = std::map<std::string, std::string>;

inline std::vector<std::string> splitCsvLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

// The rows of a fixture, each a map from column name to text.
inline std::vector<Row> readCsv(const std::string& fixture)
{
    std::string text = testing_support::readAll(std::string(TOBRIN_FIXTURES) + "/" + fixture);
    std::vector<Row> rows;
    std::vector<std::string> header;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        std::vector<std::string> fields = splitCsvLine(line);
        if (header.empty()) {
            header = fields;
            continue;
        }
        Row row;
        for (size_t i = 0; i < header.size() && i < fields.size(); ++i)
            row[header[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

// Degrees to map units (thousandths of an arc second), rounded half up.
inline int32_t mapUnit(double degrees)
{
    return static_cast<int32_t>(std::floor(degrees * 3600000.0 + 0.5));
}

// The parts of a WKT LINESTRING or MULTILINESTRING, each point (lon, lat) in
// map units.
inline std::vector<std::vector<std::pair<int32_t, int32_t>>> wktParts(const std::string& wkt)
{
    std::vector<std::vector<std::pair<int32_t, int32_t>>> parts;
    size_t pos = wkt.find('(');
    bool multi = wkt.rfind("MULTI", 0) == 0;
    if (multi)
        ++pos;
    while (pos != std::string::npos && pos < wkt.size()) {
        pos = wkt.find('(', pos);
        if (pos == std::string::npos)
            break;
        size_t end = wkt.find(')', pos);
        std::string list = wkt.substr(pos + 1, end - pos - 1);
        std::vector<std::pair<int32_t, int32_t>> part;
        size_t p = 0;
        while (p < list.size()) {
            size_t comma = list.find(',', p);
            std::string pair = list.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
            double lon = std::stod(pair);
            double lat = std::stod(pair.substr(pair.find(' ', pair.find_first_not_of(' '))));
            part.emplace_back(mapUnit(lon), mapUnit(lat));
            if (comma == std::string::npos)
                break;
            p = comma + 1;
        }
        parts.push_back(part);
        pos = end + 1;
    }
    return parts;
}

}  // namespace reference
