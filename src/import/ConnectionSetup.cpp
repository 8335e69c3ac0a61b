/*
 * Passes an ImportConfig to an opened connection in three independent steps: coordinate columns
 * only when the connection reports a nonzero coordinate mode, styles only for a nonzero style
 * mode, and text or mark columns chosen by the configured meaning.
 */
#include "import/ConnectionSetup.h"

#include "import/CoordinateColumns.h"
#include "import/ImportConfig.h"
#include "import/ImportDataConnection.h"
#include "styles/ImportStyle.h"

namespace import {

void configureConnection(ImportDataConnection& connection, const ImportConfig& config)
{
    if (connection.coordinateMode() != 0)
        connection.setCoordinateColumns(config.coordinateRecipe(),
                                        coordinateColumnNames(config.columns()));
    if (connection.styleMode() != 0) {
        std::u16string styleColumn;
        for (const auto& column : config.columns())
            if (column.flags & 0x08) {
                styleColumn = column.name;
                break;
            }
        connection.setStyles(config.styles(), styleColumn);
    }
    if (config.meaning() == styles::MeaningIcon) {
        // The -1 call comes before any column gets the property, and only columns whose textOnMap
        // is true follow.
        connection.setProperty(-1, PropertyTextColumn);
        for (const auto& column : config.columns())
            if (column.textOnMap())
                connection.setProperty(column.originalColumn, PropertyTextColumn);
    } else if (config.meaning() == styles::MeaningMark) {
        connection.setProperty(-1, PropertyMarkColumn);
        for (const auto& column : config.columns())
            if (column.flags & 0x09)
                connection.setProperty(column.originalColumn, PropertyMarkColumn);
    }
}

}  // namespace import
