#pragma once
// The sheet identity file "id.tm6" of an output folder, and the archive
// properties taken from it when the folder is packed.
//
//   <map_export>
//     <atlas>
//       <purpose>import</purpose>           only when purpose is not 0
//       <version>YYYYMMDD0</version>        the given or the current local date
//       <data_version>1002</data_version>   1002 for purposes 32, 64, 128; else 46
//       <data_vendor_id>255</data_vendor_id>
//       <sheet>
//         <id>...</id> <caption>...</caption>
//         <boundary>minX,minY,maxX,maxY</boundary>   only for a non-empty box
//       </sheet>
//     </atlas>
//   </map_export>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "filedriver/ZarnArchive.h"
#include "magma/model/TmPoint.h"

namespace import {

struct SheetIdentity {
    int32_t vendor = 255;
    std::string id;
    std::u16string caption;
    int32_t purpose = 0;
    magma::TmRect<int32_t> boundary = magma::TmRect<int32_t>::empty();
    const std::tm* date = nullptr;  // null: the current local date
};

// Writes folder + "id.tm6", replacing an old one only once the new one is
// complete; false when it cannot be written (the old one then stays).
bool writeSheetIdentity(const std::u16string& folder, const SheetIdentity& identity);

// The size in bytes of the id.tm6 that writeSheetIdentity would write now;
// none when it cannot be told.
std::optional<uint64_t> sheetIdentitySize(const SheetIdentity& identity);

// The archive properties of a packed sheet, read from its id.tm6.
filedriver::ArchiveProperties archivePropertiesOf(const std::u16string& identityFile);

}  // namespace import
