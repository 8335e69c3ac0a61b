#pragma once
// The icon style: an icon drawer (the picture) and a text drawer (its
// label), each with its own scale range, and the source picture file the
// icon is made from (property code 31, "OriginalPixmap"). Drawer 2 addresses
// the icon drawer, drawer 1 the text drawer.
#include "styles/ImportStyle.h"

namespace styles {

class ImportStyleIcon : public ImportStyle {
public:
    ImportStyleIcon();

    void readBinary(filedriver::FileDriver& stream) override;
    void readXml(const zarn::XPathNode& node) override;
    void writeBinary(filedriver::FileDriver& stream) const override;
    void writeXml(zarn::XPathNode& node) const override;
    bool isValid() const override;
    void reset() override;
    std::u16string describe() const override;
    bool setPropsText(int32_t drawer, std::u16string_view text) override;
    bool setProperty(int32_t drawer, int32_t code, std::u16string_view value) override;
    std::u16string propsText(int32_t drawer) const override;
    std::u16string getProperty(int32_t drawer, int32_t code) const override;
    int32_t minScale(int32_t drawer) const override;
    int32_t maxScale(int32_t drawer) const override;
    void setMinScale(int32_t drawer, int32_t value) override;
    void setMaxScale(int32_t drawer, int32_t value) override;
    bool equals(const ImportStyle& other) const override;
    std::unique_ptr<ImportStyle> clone() const override;

    const DrawerProps& iconProps() const { return icon; }
    const DrawerProps& textProps() const { return text; }
    const std::u16string& originalPixmap() const { return original; }

protected:
    ImportStyleIcon(const ImportStyleIcon&) = default;

private:
    // The props of drawer 1 or 2; null for any other.
    DrawerProps* drawerProps(int32_t drawer);
    const DrawerProps* drawerProps(int32_t drawer) const;

    DrawerProps icon;
    DrawerProps text;
    std::u16string original;
    int32_t iconMin = scaleDefaultMin;
    int32_t iconMax = scaleDefaultMax;
    int32_t textMin = scaleDefaultMin;
    int32_t textMax = scaleDefaultMax;
};

}  // namespace styles
