#include "import/IconCopier.h"

#include "filedriver/FileOp.h"
#include "pictures/DefaultIcon.h"
#include "pictures/PicturePngWriter.h"
#include "pictures/PictureReader.h"
#include "styles/DrawerProps.h"
#include "styles/ImportStyle.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"

namespace import {

bool copyIcon(const std::u16string& source, const std::u16string& target)
{
    std::u16string ext = zarn::extension(source);
    bool plainPng = (ext == u"PNG" || ext == u"png") && !filedriver::isArchivePath(source);
    if (plainPng)
        return filedriver::copyFile(target, source, false);
    try {
        pictures::PictureReader picture(source);
        pictures::PicturePngWriter(target,
                                   picture.empty() ? pictures::defaultIcon() : picture.pixels());
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return false;
    }
}

int copyIcons(const styles::StyleList& styleList, const std::u16string& outputPath,
              ProgressCallback& reporter)
{
    int copied = 0;
    std::vector<std::u16string> targets;
    for (size_t i = 0; i < styleList.count(); ++i) {
        const styles::ImportStyle& style = *styleList.at(i);
        // Only icon styles carry pictures.
        if (style.meaning() != styles::MeaningIcon)
            continue;
        std::u16string target = style.getProperty(styles::DrawerIcon, styles::PropPixmap) + u".new";
        std::u16string source = style.getProperty(styles::DrawerIcon, styles::PropOriginalPixmap);
        if (copyIcon(source, target)) {
            ++copied;
            targets.push_back(target);
        } else {
            std::u16string text = u"Cannot copy the file '" + source + u"'.";
            reporter.message(MessageKind::Error, true, "%ls", text.c_str());
        }
    }
    for (const auto& old : filedriver::findFiles(outputPath + u"/", u"ico,png", 0))
        filedriver::removePath(old);
    for (const auto& target : targets)
        filedriver::movePath(target, target.substr(0, target.size() - 4));
    return copied;
}

}  // namespace import
