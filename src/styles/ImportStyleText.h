#pragma once
// The text style: one text drawer and the label of the current text record.
// The label is set by the parsers (property code 32) and is stored in
// neither the XML nor the compiled form.
#include "styles/ImportStyleSingle.h"

namespace styles {

class ImportStyleText : public ImportStyleSingle {
public:
    ImportStyleText();
    void reset() override;
    std::u16string describe() const override;
    bool setProperty(int32_t drawer, int32_t code, std::u16string_view value) override;
    std::u16string getProperty(int32_t drawer, int32_t code) const override;
    bool equals(const ImportStyle& other) const override;
    std::unique_ptr<ImportStyle> clone() const override;

    const std::u16string& label() const { return labelText; }

protected:
    ImportStyleText(const ImportStyleText&) = default;

private:
    std::u16string labelText;
};

}  // namespace styles
