#pragma once
// One import: the core, the configuration and the importer, in the order the
// run needs them.
#include <string>

#include "import/ProgressCallback.h"

namespace tobrin {

// Loads the configuration (tobrin_config.dcb by its exact file name, XML
// otherwise) and imports into the configuration's folder. Returns the exit
// code: 0 when the import finished, 1 when loading or importing failed.
int runImport(const std::u16string& configPath, const std::u16string& idcPath,
              import::ProgressCallback& reporter);

// The output folder of a configuration path: its folder with '/' separators.
std::u16string outputFolderOf(const std::u16string& configPath);

}  // namespace tobrin
