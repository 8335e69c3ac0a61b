// Reads a shapefile through the shapefile connection as an import does:
// every record stepped in lockstep over .shp and .dbf, its vertices
// converted with the recipe and its values decoded. Prints the records,
// elements, vertices and characters read, and the wall time.
//   bench_shapefile_read PATH_WITHOUT_EXTENSION [RECIPE] [MEANING]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/ImportDataConnection.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/TobrinCore.h"
#include "zarn/text.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH_WITHOUT_EXTENSION [RECIPE] [MEANING]\n", argv[0]);
        return 2;
    }
    const std::string recipe = argc > 2 ? argv[2] : "[Format( 3 )]";
    const int32_t meaning = argc > 3 ? std::atoi(argv[3]) : styles::MeaningIcon;
    const auto start = std::chrono::steady_clock::now();
    tobrin::TobrinCore core(u"");
    import::ImportDataConnection* c = core.createConnection("ZARNGIS_ARCINFO");
    if (!c->open(zarn::toWide(argv[1]))) {
        std::fprintf(stderr, "%s\n", c->lastError().c_str());
        return 1;
    }
    c->setCoordinateColumns(recipe, {});
    styles::StyleList list;
    list.addStyle(meaning, u"");
    c->setStyles(list, u"");
    long long records = 0, elements = 0, vertices = 0, characters = 0;
    while (c->next()) {
        ++records;
        elements += c->record().count();
        vertices += c->record().vertexPool().count();
        for (const std::u16string& value : c->values())
            characters += static_cast<long long>(value.size());
    }
    c->close();
    core.releaseConnection(c);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld records, %lld elements, %lld vertices, %lld characters, %.3f s\n", records, elements,
                vertices, characters, seconds);
    return 0;
}
