#pragma once
// Copies the icons of an icon import into the output folder: each icon
// style's source picture becomes its icon file there. PNG files on disk are
// copied as they are; other pictures (ICO, or anything inside an archive) are
// decoded and written as PNG, with the built-in 48 x 48 icon standing in for
// a picture that cannot be read. Copies are made as "<icon>.new" first, old
// .ico and .png files of the folder are deleted, then the copies take their
// final names.
#include <string>

#include "import/ProgressCallback.h"
#include "styles/StyleList.h"

namespace import {

// Returns the number of icons copied; each failure is reported as
// "Cannot copy the file '<source>'." and the copying goes on.
int copyIcons(const styles::StyleList& styleList, const std::u16string& outputPath,
              ProgressCallback& reporter);

// Copies (or converts) one picture to target; false when it could not.
bool copyIcon(const std::u16string& source, const std::u16string& target);

}  // namespace import
