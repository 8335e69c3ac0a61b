#pragma once
// convertor_private::TextFormatter: how the text path of a Coordinator loads
// its input into the context before running the chain backward. The input is
// loaded as the output kind of the chain's last step, so the formatter is
// chosen by that step's name:
//   geographic (Delta)       numbers are milliseconds of arc,
//   planar (the projections, Linear, Null)   numbers are taken as they are,
//   text (Format, OSGrid)    texts are copied, numbers written as "%.10lf".
// The result texts (integer milliseconds of arc in the converter's style) are
// written alike for every formatter.
#include <cstdint>
#include <string>
#include <string_view>

#include "convertor/Context.h"

namespace convertor_private {

class TextFormatter {
public:
    virtual ~TextFormatter() = default;
    // False when the input cannot be read as this kind.
    virtual bool loadValues(Context& context, double a, double b) const = 0;
    virtual bool loadTexts(Context& context, std::u16string_view x, std::u16string_view y) const = 0;
    // Whether these texts can be read as this kind: numbers for the
    // geographic and planar kinds; for a text kind, texts that are blank or
    // hold a digit.
    virtual bool readsTexts(std::u16string_view x, std::u16string_view y) const;

    // The formatter for the step of that recipe name, null when there is none.
    static const TextFormatter* forStep(const char* stepName);

    // Writes the longitude and latitude in milliseconds of arc in the style
    // of flags & 0x30.
    static void writeResult(uint32_t flags, int32_t x, int32_t y, std::u16string& textX,
                            std::u16string& textY);
};

// "%lf" after leading spaces and TABs; false when no number can be read.
bool readNumber(std::u16string_view text, double& value);

}  // namespace convertor_private
