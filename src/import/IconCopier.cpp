#include "import/IconCopier.h"

#include <algorithm>

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/InterruptCleanup.h"
#include "import/ImportConfig.h"
#include "pictures/DefaultIcon.h"
#include "pictures/PicturePngWriter.h"
#include "pictures/PictureReader.h"
#include "styles/DrawerProps.h"
#include "styles/ImportStyle.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"

namespace import {

namespace {

constexpr std::u16string_view newSuffix = u".new";

// A copy under its working name "<icon>.new" until it takes the icon's
// name. Dropped before that (a failure, or an exception passing through),
// it is removed; an interrupt removes it too.
class PendingIcon {
public:
    PendingIcon(std::u16string sourcePath, std::u16string targetPath)
        : source(std::move(sourcePath)), target(std::move(targetPath)),
          working(target + std::u16string(newSuffix)),
          guard(std::make_unique<filedriver::RemovedOnInterrupt>(working))
    {
    }
    PendingIcon(PendingIcon&&) = default;
    PendingIcon& operator=(PendingIcon&&) = default;
    ~PendingIcon()
    {
        if (guard)
            discard();
    }

    // Gives the copy the icon's name; false (the copy removed) when it cannot.
    bool place()
    {
        if (!filedriver::movePath(working, target)) {
            discard();
            return false;
        }
        guard.reset();
        return true;
    }
    void discard()
    {
        try {
            filedriver::removePath(working);
        } catch (...) {
        }
        guard.reset();
    }

    std::u16string source;
    std::u16string target;
    std::u16string working;

private:
    std::unique_ptr<filedriver::RemovedOnInterrupt> guard;
};

void reportNotCopied(const std::u16string& source, ProgressCallback& reporter)
{
    std::u16string text = u"Cannot copy the file '" + source + u"'.";
    reporter.message(MessageKind::Error, true, "%ls", text.c_str());
}

bool isIconFile(const std::u16string& path)
{
    std::u16string ext = zarn::extension(path);
    return ext == u"png" || ext == u"PNG" || ext == u"ico" || ext == u"ICO";
}

std::vector<std::u16string> iconTargets(const styles::StyleList& styleList)
{
    std::vector<std::u16string> targets;
    for (IconOfStyle& icon : iconsOfStyles(styleList))
        targets.push_back(std::move(icon.target));
    return targets;
}

// Deletes the previous import's icons that no current style replaces and
// that this run does not read.
void removePreviousIcons(const RunFiles& files, const std::vector<std::u16string>& targets)
{
    for (const auto& old : files.previousIcons()) {
        bool current = std::any_of(targets.begin(), targets.end(), [&](const std::u16string& t) {
            return zarn::fileName(t) == zarn::fileName(old);
        });
        if (!current && isIconFile(old) && zarn::folderOf(old) == files.folder() &&
            filedriver::exists(old, false) && !files.isSource(old))
            filedriver::removePath(old);
    }
}

bool isPlainPng(const std::u16string& source)
{
    std::u16string ext = zarn::extension(source);
    return (ext == u"PNG" || ext == u"png") && !filedriver::isArchivePath(source);
}

}  // namespace

std::vector<IconOfStyle> iconsOfStyles(const styles::StyleList& styleList)
{
    std::vector<IconOfStyle> icons;
    for (size_t i = 0; i < styleList.count(); ++i) {
        const styles::ImportStyle& style = *styleList.at(i);
        // Only icon styles carry pictures.
        if (style.meaning() == styles::MeaningIcon)
            icons.push_back({style.getProperty(styles::DrawerIcon, styles::PropPixmap),
                             style.getProperty(styles::DrawerIcon, styles::PropOriginalPixmap)});
    }
    return icons;
}

std::vector<UpcomingFile> upcomingIcons(const styles::StyleList& styleList, const RunFiles& files)
{
    std::vector<UpcomingFile> icons;
    for (const auto& [target, source] : iconsOfStyles(styleList)) {
        UpcomingFile icon{zarn::fileName(target), std::nullopt};
        if (files.isSource(target)) {
            // The picture is its own icon, or none is copied there.
            icon.size = filedriver::sameFile(source, target) ? filedriver::fileSize(source) : 0;
        } else if (isPlainPng(source)) {
            // A picture that is missing leaves no icon.
            icon.size = filedriver::exists(source, false) ? filedriver::fileSize(source) : 0;
        } else {
            // The PNG writer is deterministic: the copy will have the size of
            // this image. A picture that cannot be converted leaves no icon.
            std::vector<uint8_t> image;
            icon.size = convertedIcon(source, image) ? image.size() : 0;
        }
        icons.push_back(std::move(icon));
    }
    return icons;
}

bool convertedIcon(const std::u16string& source, std::vector<uint8_t>& image)
{
    try {
        pictures::PictureReader picture(source);
        image = pictures::PicturePngWriter::encode(picture.empty() ? pictures::defaultIcon()
                                                                   : picture.pixels());
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return false;
    }
}

bool copyIcon(const std::u16string& source, const std::u16string& target)
{
    if (isPlainPng(source))
        return filedriver::copyFile(target, source, false);
    std::vector<uint8_t> image;
    if (!convertedIcon(source, image))
        return false;
    try {
        filedriver::FileDriver file(target, filedriver::OpenWriteCreateBuffered);
        return file.write(image.data(), uint32_t(image.size())) == image.size() && file.close();
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return false;
    }
}

int copyIcons(const styles::StyleList& styleList, RunFiles& files, ProgressCallback& reporter)
{
    int copied = 0;
    std::vector<PendingIcon> pending;
    for (const auto& [target, source] : iconsOfStyles(styleList)) {
        if (files.isSource(target)) {
            // The picture is its own icon already; any other source there
            // must not be overwritten.
            if (filedriver::sameFile(source, target)) {
                ++copied;
                files.written(target);
            } else {
                reportNotCopied(source, reporter);
            }
            continue;
        }
        PendingIcon icon(source, target);
        if (copyIcon(source, icon.working)) {
            pending.push_back(std::move(icon));
        } else {
            icon.discard();
            reportNotCopied(source, reporter);
        }
    }
    removePreviousIcons(files, iconTargets(styleList));
    for (auto& icon : pending) {
        if (icon.place()) {
            ++copied;
            files.written(icon.target);
        } else {
            reportNotCopied(icon.source, reporter);
        }
    }
    return copied;
}

std::vector<std::u16string> iconsOfConfigurationIn(const std::u16string& folder)
{
    // Both copies count: a user may have edited the XML copy in place since,
    // while the binary one still tells what the previous import copied.
    std::vector<std::u16string> icons;
    for (const char16_t* name : {u"tobrin_config.xml", u"tobrin_config.dcb"}) {
        std::u16string path = folder + name;
        if (!filedriver::exists(path, false))
            continue;
        ImportConfig previous;
        bool xml = zarn::extension(path) == u"xml";
        if (!(xml ? previous.loadXml(path) : previous.loadDcb(path)))
            continue;
        for (auto& icon : iconTargets(previous.styles()))
            if (std::find(icons.begin(), icons.end(), icon) == icons.end())
                icons.push_back(std::move(icon));
    }
    return icons;
}

}  // namespace import
