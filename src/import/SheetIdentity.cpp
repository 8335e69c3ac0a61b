/*
 * Builds the id.tm6 XML document from a SheetIdentity, writes it through a replacing write, and
 * measures its size by saving a scratch copy. It can also read an existing id.tm6 back into
 * archive properties. documentOf is the one builder behind both the writer and the size, so the
 * size is that of the document built from the same identity.
 */
#include "import/SheetIdentity.h"

#include "filedriver/FileOp.h"
#include "filedriver/ReplacingFile.h"
#include "filedriver/TempFolder.h"
#include "zarn/XPathNode.h"
#include "zarn/format.h"
#include "zarn/text.h"
#include "zarn/tuple.h"

namespace import {

namespace {

std::u16string wideFormat(const char* format, auto... args)
{
    return zarn::toWide(zarn::format(format, args...));
}

bool importLike(int32_t purpose)
{
    // Purposes 32, 64 and 128 get data_version 1002 in documentOf. Every other purpose, 0
    // included, gets 46.
    return purpose == 32 || purpose == 64 || purpose == 128;
}

zarn::XPathNode documentOf(const SheetIdentity& identity)
{
    std::tm today{};
    const std::tm* date = identity.date;
    // With no date given, the current local date is used. localtime_r fills the local copy, and
    // date points to it for the rest of the function.
    if (!date) {
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &today);
        date = &today;
    }

    zarn::XPathNode document(u"map_export", zarn::XPathNode::NewDocument);
    zarn::XPathNode root = document.first(u"map_export");
    zarn::XPathNode atlas = root.addChild(u"atlas");
    if (identity.purpose != 0)
        zarn::addTextChild(atlas, u"purpose",
                           zarn::printValueWide(zarn::tuples::purpose, identity.purpose));
    zarn::addTextChild(atlas, u"version",
                       wideFormat("%04d%02d%02d0", date->tm_year + 1900, date->tm_mon + 1,
                                  date->tm_mday));
    zarn::addTextChild(atlas, u"data_version",
                       wideFormat("%u", importLike(identity.purpose) ? 1002u : 46u));
    zarn::addTextChild(atlas, u"data_vendor_id", wideFormat("%d", identity.vendor));
    zarn::XPathNode sheet = atlas.addChild(u"sheet");
    zarn::addTextChild(sheet, u"id", zarn::toWide(identity.id));
    zarn::addTextChild(sheet, u"caption", identity.caption);
    const auto& box = identity.boundary;
    // The boundary element is written only when max is not below min on both axes. A box with minX
    // greater than maxX gets no element.
    if (box.maxX >= box.minX && box.maxY >= box.minY)
        zarn::addTextChild(sheet, u"boundary",
                           wideFormat("%d,%d,%d,%d", box.minX, box.minY, box.maxX, box.maxY));
    return document;
}

}  // namespace

bool writeSheetIdentity(const std::u16string& folder, const SheetIdentity& identity)
{
    zarn::XPathNode document = documentOf(identity);
    // The document is fully built before the write starts. The lambda saves it into the working
    // path that writeReplacing hands over, and its bool result decides the outcome.
    return filedriver::writeReplacing(folder + u"id.tm6", [&](const std::u16string& working) {
        return document.save(working);
    });
}

std::optional<uint64_t> sheetIdentitySize(const SheetIdentity& identity)
{
    // The date is written with fixed widths: the size does not depend on it.
    std::u16string scratch = filedriver::tempFolder() + u"id.tm6.size";
    std::optional<uint64_t> size;
    // If the save fails, size stays empty. The scratch path is removed in either case.
    if (documentOf(identity).save(scratch))
        size = filedriver::fileSize(scratch);
    filedriver::removePath(scratch);
    return size;
}

filedriver::ArchiveProperties archivePropertiesOf(const std::u16string& identityFile)
{
    filedriver::ArchiveProperties properties;
    zarn::XPathNode document(identityFile, zarn::XPathNode::FromFile);
    zarn::XPathNode atlas = document.first(u"/map_export/atlas");
    auto addPresent = [&](const zarn::XPathNode& from, std::u16string_view element,
                          const char16_t* key) {
        zarn::XPathNode node = from.first(element);
        if (!node.isEmpty())
            properties.emplace_back(key, node.text());
    };
    // Unlike addPresent, which leaves out a missing element, this always adds the key, using the
    // fallback text when the element is absent.
    auto addWithDefault = [&](std::u16string_view element, const char16_t* key,
                              std::u16string_view fallback) {
        properties.emplace_back(key, zarn::childText(atlas, element, fallback));
    };
    addPresent(atlas, u"purpose", u"purpose");
    addPresent(atlas, u"version", u"version");
    addWithDefault(u"data_version", u"data_version", u"46");
    addWithDefault(u"data_vendor_id", u"data_vendor_id", u"0");
    // The element data_src is stored under the key data_source. documentOf never writes data_src,
    // so a file written here yields "N/A".
    addWithDefault(u"data_src", u"data_source", u"N/A");
    zarn::XPathNode sheet = atlas.first(u"sheet");
    addPresent(sheet, u"id", u"sheet_id");
    addPresent(sheet, u"caption", u"sheet_caption");
    addPresent(sheet, u"boundary", u"boundary");
    return properties;
}

}  // namespace import
