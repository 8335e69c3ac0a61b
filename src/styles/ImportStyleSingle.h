#pragma once
// The styles with one drawer: marks, lines, areas (here) and texts
// (ImportStyleText.h). They use their drawer whatever drawer type a caller
// names, except in getProperty and propsText, which answer only for it.
#include <cstddef>

#include "styles/ImportStyle.h"

namespace styles {

// One token of a description: "{<key>:<value of the property code>} ".
struct DescribeToken {
    const char16_t* key;
    int32_t code;
};

// Tokens of a text drawer's description (text and icon styles).
extern const DescribeToken textDrawerTokens[];
extern const size_t textDrawerTokenCount;
// "{<key>:<value>} " for every token, values from the props.
std::u16string describeTokens(const DrawerProps& props, const DescribeToken* tokens, size_t count);

class ImportStyleSingle : public ImportStyle {
public:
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

    int32_t drawerType() const { return drawer; }
    const DrawerProps& props() const { return drawerProps; }
    DrawerProps& props() { return drawerProps; }

protected:
    ImportStyleSingle(int32_t meaning, int32_t drawer, const DescribeToken* tokens, size_t tokenCount);
    ImportStyleSingle(const ImportStyleSingle&) = default;

    // The kind's tokens of the description.
    std::u16string describeDrawer() const;

    DrawerProps drawerProps;
    int32_t scaleMin = scaleDefaultMin;
    int32_t scaleMax = scaleDefaultMax;

private:
    int32_t drawer;
    const DescribeToken* tokens;
    size_t tokenCount;
};

class ImportStyleMark : public ImportStyleSingle {
public:
    ImportStyleMark();
    std::unique_ptr<ImportStyle> clone() const override;

protected:
    ImportStyleMark(const ImportStyleMark&) = default;
};

class ImportStyleLine : public ImportStyleSingle {
public:
    ImportStyleLine();
    std::unique_ptr<ImportStyle> clone() const override;

protected:
    ImportStyleLine(const ImportStyleLine&) = default;
};

class ImportStyleArea : public ImportStyleSingle {
public:
    ImportStyleArea();
    std::unique_ptr<ImportStyle> clone() const override;

protected:
    ImportStyleArea(const ImportStyleArea&) = default;
};

}  // namespace styles
