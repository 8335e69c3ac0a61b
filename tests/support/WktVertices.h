#pragma once
// The vertices of a reference dump written by ogr2ogr
// (-f CSV -lco GEOMETRY=AS_WKT, WGS 84): every coordinate pair of the WKT
// column of every row, in order, as map positions (thousandths of an arc
// second, rounded half up).
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "magma/model/TmPoint.h"

namespace testing_support {

inline std::vector<magma::TmPoint<int32_t>> wktVertices(const std::string& csvPath)
{
    std::vector<magma::TmPoint<int32_t>> points;
    std::ifstream in(csvPath, std::ios::binary);
    std::string line;
    std::getline(in, line);  // header
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    while (std::getline(in, line)) {
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string wkt = line.substr(open, close - open);
        std::vector<double> values;
        for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), number); it != std::sregex_iterator(); ++it)
            values.push_back(std::stod(it->str()));
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            points.push_back({int32_t(std::floor(values[i] * 3600000.0 + 0.5)),
                              int32_t(std::floor(values[i + 1] * 3600000.0 + 0.5))});
    }
    return points;
}

}  // namespace testing_support
