#pragma once
// convertor::Coordinator: a PlanarProjector with a text path. Source values
// (two numbers or two texts, read as the last step's output kind) run
// backward through the chain to a geographic position, which must lie within
// ±180° longitude and ±85° latitude; the position comes back as two texts of
// integer milliseconds of arc in the converter's text style:
//   plain  (flags & 0x30 == 0x10): "%d"            / "%d"
//   short  (0x20, the initial one): "lon=%d"       / "lat=%d"
//   long   (0x30):                  "lon=%d msec"  / "lat=%d msec"
//
// Typical use by a reader of source records:
//   convertor::Coordinator c;
//   c.setFlags(0x30, 0x10);              // plain numbers
//   c.setRecipe("[TMercator()]");
//   std::u16string lon, lat;
//   if (c.convertTexts(u"200000", u"250000", lon, lat)) ... // parse lon, lat
#include <string>
#include <string_view>

#include "convertor/ConvertorCommon.h"
#include "convertor/PlanarProjector.h"

namespace convertor_private {
class Step;
class TextFormatter;
}

namespace convertor {

class Coordinator : public PlanarProjector, public ConvertorCommon {
public:
    Coordinator();
    ~Coordinator() override;

    int typeCode() const override;   // 3
    void rebuild() override;

    // Two source numbers. When the last step gives geographic values they are
    // milliseconds of arc; planar ones are taken as they are; for a text step
    // they are written as "%.10lf" texts. False (and two empty texts) when the
    // chain is unusable or the result lies outside the world range.
    bool convertValues(double a, double b, std::u16string& textX, std::u16string& textY);
    // Two source texts. Numbers are read after leading spaces and TABs; a
    // text step takes at most 63 characters of each. False (and two empty
    // texts) when a number cannot be read, the chain is unusable or the
    // result lies outside the world range.
    bool convertTexts(std::u16string_view sourceX, std::u16string_view sourceY,
                      std::u16string& textX, std::u16string& textY);
    // convertValues giving the position itself (the numbers its texts would
    // hold, whatever the text style). False, and the point unchanged, where
    // convertValues fails.
    bool convertValues(double a, double b, Point& point);
    // convertTexts giving the position itself (the numbers its texts would
    // hold, whatever the text style). False, and the point unchanged, where
    // convertTexts fails.
    bool convertTexts(std::u16string_view sourceX, std::u16string_view sourceY, Point& point);

    // Whether the chain would fail already at reading these texts (a
    // number that cannot be read); false when the chain is unusable.
    bool unreadable(std::u16string_view sourceX, std::u16string_view sourceY) const;

private:
    bool finish(std::u16string& textX, std::u16string& textY);
    bool runBackward(Point& point, convertor_private::Step* from);

    const convertor_private::TextFormatter* formatter_ = nullptr;
};

}  // namespace convertor
