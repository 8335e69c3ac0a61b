#pragma once
// Packs a finished output folder into "<folder>.mca" (block size 4096, the
// sheet's properties from its id.tm6), reports the packed size, and removes
// the folder.
#include <string>

#include "import/ProgressCallback.h"

namespace import {

// outputPath is the folder without a trailing separator. Throws
// zarn::exception when the archive cannot be written.
void packFolder(const std::u16string& outputPath, ProgressCallback& reporter);

}  // namespace import
