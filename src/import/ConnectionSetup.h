#pragma once
// Hands a configuration to an opened connection the way an import needs it:
// the coordinate recipe and columns (when the source wants them), the styles
// and the column that chooses them, and the text or mark columns of the
// configured meaning. Shared by the importer and the tools that try a
// configuration before an import.
namespace import {

class ImportConfig;
class ImportDataConnection;

void configureConnection(ImportDataConnection& connection, const ImportConfig& config);

}  // namespace import
