#pragma once
// Packs the files a run wrote into "<folder>.mca" (block size 4096, the
// sheet's properties from its id.tm6), reports the packed size, and deletes
// the packed files. Files of the folder that the run did not write are left
// where they are and not packed, with one warning naming them; the folder is
// removed only when nothing remains in it. A source of the run that sits at
// an output's path is packed but stays on disk.
//
// Packing may begin early: the blocks of the files the run has finished (the
// map file, then the database files) are compressed on a core of their own,
// one file after the other, while the run writes the next files, and
// packFolder takes them where they fit.
#include <memory>
#include <string>
#include <vector>

#include "filedriver/PrepackedBlocks.h"
#include "import/ProgressCallback.h"
#include "import/RunFiles.h"

namespace import {

// outputPath is the folder without a trailing separator. prepacked: blocks
// of files begun early (packAhead). Throws zarn::exception when the archive
// cannot be written (no archive is left).
void packFolder(const std::u16string& outputPath, const RunFiles& files, ProgressCallback& reporter,
                const std::vector<filedriver::PrepackedBlocks*>& prepacked = {});

// Begins packing path, a file of the folder that the run has written and
// will not touch again, after the work of after (or at once when null).
// Where it will stand in the archive follows from the files that sort
// before it there: those written so far and those still to come (upcoming).
// Null when the machine has no core to spare, when a size still to come is
// not known, or when the file holds no whole block.
std::unique_ptr<filedriver::PrepackedBlocks> packAhead(const RunFiles& files,
                                                       const std::u16string& path,
                                                       const std::vector<UpcomingFile>& upcoming,
                                                       const filedriver::PrepackedBlocks* after = nullptr);

// The files of a run packed early, in the order they were finished.
class PackingAhead {
public:
    PackingAhead(const RunFiles& files, std::vector<UpcomingFile> upcoming)
        : runFiles(files), upcoming(std::move(upcoming))
    {
    }
    // Begins packing path once the files before it are done (packAhead).
    void add(const std::u16string& path);
    std::vector<filedriver::PrepackedBlocks*> blocks() const;

private:
    const RunFiles& runFiles;
    std::vector<UpcomingFile> upcoming;
    std::vector<std::unique_ptr<filedriver::PrepackedBlocks>> files;
};

}  // namespace import
