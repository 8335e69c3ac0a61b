#pragma once
// Packs the files a run wrote into "<folder>.mca" (block size 4096, the
// sheet's properties from its id.tm6), reports the packed size, and deletes
// the packed files. Files of the folder that the run did not write are left
// where they are and not packed, with one warning naming them; the folder is
// removed only when nothing remains in it. A source of the run that sits at
// an output's path is packed but stays on disk.
//
// Packing may begin early: the blocks of a file the run has finished (the map
// file) are compressed on a core of their own while the run writes the next
// files, and packFolder takes them where they fit.
#include <memory>
#include <string>
#include <vector>

#include "filedriver/PrepackedBlocks.h"
#include "import/ProgressCallback.h"
#include "import/RunFiles.h"

namespace import {

// outputPath is the folder without a trailing separator. prepacked: blocks
// of one file begun early (packAhead), or null. Throws zarn::exception when
// the archive cannot be written (no archive is left).
void packFolder(const std::u16string& outputPath, const RunFiles& files, ProgressCallback& reporter,
                filedriver::PrepackedBlocks* prepacked = nullptr);

// Begins packing path, a file of the folder that the run has written and
// will not touch again. Where it will stand in the archive follows from the
// files that sort before it there: those written so far and those still to
// come (upcoming). Null when the machine has no core to spare, when a size
// still to come is not known, or when the file holds no whole block.
std::unique_ptr<filedriver::PrepackedBlocks> packAhead(const RunFiles& files,
                                                       const std::u16string& path,
                                                       const std::vector<UpcomingFile>& upcoming);

}  // namespace import
