#pragma once
// The run's private temporary folder: made on first use with mkdtemp under
// $TMPDIR (else /tmp), named "zarn-XXXXXX". Working files of the import cache,
// scratch files of the entity writer and anonymous temporary files (open mode
// 19) go inside it. It is removed with its contents by removeTempFolder(),
// which also runs at normal process exit.
#include <string>

namespace filedriver {

// The folder path, ending with '/'. Creates the folder on the first call;
// throws zarn::exception "can't create temporary folder '<path>'" when that
// fails.
std::u16string tempFolder();
std::string tempFolderNarrow();

// Removes the folder and everything in it (if it was made); a later
// tempFolder() makes a new one.
void removeTempFolder();

}  // namespace filedriver
