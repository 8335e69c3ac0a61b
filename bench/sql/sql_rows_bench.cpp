// The SQL connection's row pass: every row of a table read as the importer
// reads it (next, which places the row through "[Format( 3 )]" and builds its
// icon, then values), nothing stored. run_sql_bench.sh times it with
// /usr/bin/time -v beside ogr2ogr and psql.
//
//   bench_sql_rows IDENTIFIER OPEN_STRING   (e.g. QSQLITE "rows.sqlite,,,,,places")
#include <cstdio>
#include <string>

#include "import/ImportDataConnection.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/TobrinCore.h"
#include "zarn/text.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_sql_rows IDENTIFIER OPEN_STRING\n");
        return 2;
    }
    tobrin::TobrinCore core(u"");
    import::ImportDataConnection* connection = core.createConnection(argv[1]);
    if (!connection) {
        std::fprintf(stderr, "no driver serves %s\n", argv[1]);
        return 1;
    }
    int code = 0;
    if (!connection->open(zarn::toWide(argv[2]))) {
        std::fprintf(stderr, "%s\n", connection->lastError().c_str());
        code = 1;
    } else {
        connection->setCoordinateColumns("[Format( 3 )]", {u"lon", u"lat"});
        styles::StyleList list;
        list.addStyle(styles::MeaningIcon, u"");
        list.addStyle(styles::MeaningIcon, u"museum");
        connection->setStyles(list, u"kind");
        connection->setProperty(1, import::PropertyTextColumn);
        int32_t total = connection->count();
        long rows = 0, objects = 0, characters = 0;
        while (connection->next()) {
            ++rows;
            objects += connection->record().count();
            for (const auto& value : connection->values())
                characters += long(value.size());
        }
        if (connection->failed()) {
            std::fprintf(stderr, "%s\n", connection->lastError().c_str());
            code = 1;
        }
        std::printf("%ld rows of %d, %ld objects, %ld characters\n", rows, total, objects, characters);
        connection->close();
    }
    core.releaseConnection(connection);
    return code;
}
