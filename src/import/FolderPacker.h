#pragma once
// Packs the files a run wrote into "<folder>.mca" (block size 4096, the
// sheet's properties from its id.tm6), reports the packed size, and deletes
// the packed files. Files of the folder that the run did not write are left
// where they are and not packed, with one warning naming them; the folder is
// removed only when nothing remains in it. A source of the run that sits at
// an output's path is packed but stays on disk.
#include <string>

#include "import/ProgressCallback.h"
#include "import/RunFiles.h"

namespace import {

// outputPath is the folder without a trailing separator. Throws
// zarn::exception when the archive cannot be written (no archive is left).
void packFolder(const std::u16string& outputPath, const RunFiles& files, ProgressCallback& reporter);

}  // namespace import
