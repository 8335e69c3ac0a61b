#pragma once
// Copies the icons of an icon import into the output folder: each icon
// style's source picture becomes its icon file there. PNG files on disk are
// copied as they are; other pictures (ICO, or anything inside an archive) are
// decoded and written as PNG, with the built-in 48 x 48 icon standing in for
// a picture that cannot be read. Copies are made as "<icon>.new" first; then
// the icons of the previous import into the folder are deleted and the
// copies take their final names.
//
// Only icon files are deleted or replaced: the current styles' targets and
// the previous import's icons (RunFiles::previousIcons). A file that is a
// source of this run is never deleted or replaced; a source picture that
// already sits at its own target path is the icon as it stands.
#include <cstdint>
#include <string>
#include <vector>

#include "import/ProgressCallback.h"
#include "import/RunFiles.h"
#include "styles/StyleList.h"

namespace import {

// The icon of an icon style: the icon file it names in the output folder
// (its target) and the picture that file is made from (its source).
struct IconOfStyle {
    std::u16string target;
    std::u16string source;
};

// The icons of the list's icon styles, in list order; other styles carry
// no picture.
std::vector<IconOfStyle> iconsOfStyles(const styles::StyleList& styleList);

// Returns the number of icons copied; each failure (a copy, or the rename
// into place) is reported as "Cannot copy the file '<source>'." and the
// copying goes on. Every icon in place is noted in files.
int copyIcons(const styles::StyleList& styleList, RunFiles& files, ProgressCallback& reporter);

// The icons copyIcons would place: their names and sizes (a converted
// picture is converted here once to learn its size; 0 for an icon that
// cannot be made).
std::vector<UpcomingFile> upcomingIcons(const styles::StyleList& styleList, const RunFiles& files);

// The PNG image copyIcon writes for a picture that is not a plain PNG file
// (the built-in icon for a picture that is missing or empty); false when the
// picture cannot be read.
bool convertedIcon(const std::u16string& source, std::vector<uint8_t>& image);

// Copies (or converts) one picture to target; false when it could not.
bool copyIcon(const std::u16string& source, const std::u16string& target);

// The icon files that the configuration copies in folder (tobrin_config.xml
// and tobrin_config.dcb) name; empty when there are none or they cannot be
// read.
std::vector<std::u16string> iconsOfConfigurationIn(const std::u16string& folder);

}  // namespace import
