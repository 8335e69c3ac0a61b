#pragma once
// Writing a file that replaces another one without ever losing both: the new
// content goes to a working file of a private name in the same folder
// (".<name>.XXXXXX", the name's dots written as '_'), which takes the final name by one rename only when it
// is complete. A failure at any point leaves the old file as it was and no
// working file behind; an interrupt removes the working file too
// (InterruptCleanup.h).
#include <functional>
#include <string>

namespace filedriver {

// Calls write(workingPath), which writes the whole file there and returns
// whether every write, flush and close succeeded; then renames the working
// file to path. False (nothing changed at path) when the working file cannot
// be made, write returns false or throws zarn::exception (logged), or the
// rename fails. Other exceptions of write pass on, the working file removed.
bool writeReplacing(const std::u16string& path,
                    const std::function<bool(const std::u16string& workingPath)>& write);

}  // namespace filedriver
