/*
 * Records which files the run wrote into the output folder, kept by file name, and which files it
 * reads, kept by path. filesOf lists the folder and splits the listing on the written names.
 * Written names are held once each, and a source is recorded only when it exists.
 */
#include "import/RunFiles.h"

#include <algorithm>

#include "filedriver/FileOp.h"
#include "zarn/path.h"

namespace import {

RunFiles::RunFiles(const std::u16string& folder)
    : folderPath(zarn::normalizeFolder(folder, true))
{
}

void RunFiles::written(const std::u16string& path)
{
    std::u16string name = zarn::fileName(path);
    // A duplicate is skipped, so each name sits in names once.
    if (!isWritten(name))
        names.push_back(name);
}

bool RunFiles::isWritten(const std::u16string& path) const
{
    return std::find(names.begin(), names.end(), zarn::fileName(path)) != names.end();
}

void RunFiles::source(const std::u16string& path)
{
    // An empty or missing path is never recorded, so isSource cannot match it.
    if (!path.empty() && filedriver::exists(path, false))
        sources.push_back(path);
}

bool RunFiles::isSource(const std::u16string& path) const
{
    return std::any_of(sources.begin(), sources.end(),
                       [&](const std::u16string& s) { return filedriver::sameFile(s, path); });
}

std::vector<std::u16string> RunFiles::filesOf(bool wanted) const
{
    std::vector<std::u16string> files;
    for (const auto& file : filedriver::listFiles(folderPath, u"*", filedriver::ListFolder))
        if (isWritten(file) == wanted)
            files.push_back(file);
    return files;
}

}  // namespace import
