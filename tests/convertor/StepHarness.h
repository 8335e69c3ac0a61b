#pragma once
// Test helpers: one step built from its recipe text and run directly on a
// context, and the reference tables made with PROJ (fixtures/*.txt).
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "convertor/Context.h"
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace coords_test {

constexpr double degree = 0.017453292519943295;
constexpr double earthRadius = 6371000.0;

// One step of a recipe such as "[TMercator()]", working in degrees and
// metres (or degrees on both sides for a geographic output).
struct SingleStep {
    convertor_private::Context context;
    std::unique_ptr<convertor_private::Step> step;

    explicit SingleStep(const std::string& recipe)
    {
        const char* problem = "";
        step = convertor_private::createStep(context, recipe, recipe.find('['), problem);
    }

    void forward(double lonDeg, double latDeg, double& x, double& y)
    {
        context.x = lonDeg * degree;
        context.y = latDeg * degree;
        step->forward();
        x = context.x;
        y = context.y;
    }
    void backward(double x, double y, double& lonDeg, double& latDeg)
    {
        context.x = x;
        context.y = y;
        step->backward();
        lonDeg = context.x / degree;
        latDeg = context.y / degree;
    }
};

// Distance on the ground between two geographic positions in degrees.
inline double groundDistance(double lon1, double lat1, double lon2, double lat2)
{
    const double dy = (lat1 - lat2) * degree * earthRadius;
    const double dx = (lon1 - lon2) * degree * earthRadius * std::cos(lat1 * degree);
    return std::hypot(dx, dy);
}

struct ReferenceRow {
    double lon, lat, x, y;
};

inline std::vector<ReferenceRow> readReference(const std::string& name)
{
    std::vector<ReferenceRow> rows;
    std::ifstream in(std::string(TOBRIN_FIXTURES) + "/" + name + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        ReferenceRow row{};
        if (fields >> row.lon >> row.lat >> row.x >> row.y) {
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace coords_test
