#pragma once
// An import style: the drawing definition of one class of imported map
// objects. The data meaning (kind of map object) chooses the class:
//
//   meaning    class              drawers
//   0 (none)   ImportStyle        none
//   1 icon     ImportStyleIcon    icon and text
//   2 line     ImportStyleLine    line
//   4 area     ImportStyleArea    area
//   16 text    ImportStyleText    text
//   32 mark    ImportStyleMark    mark
//   (8 link has no class of its own and gets the plain ImportStyle)
//
// A style carries the value of the distinguishing column that selects it
// (its distinct name, empty for the default style), its model index (its
// number in the style list, the style number of its map objects), one props
// record per drawer and, per drawer, the range of map scales it is drawn in.
//
// XML form, on the element the configuration gives the style:
//   <model index="3">
//     <distinct_style>value</distinct_style>        (only when index is not 0)
//     <pixmap_original>file</pixmap_original>       (icon only)
//     <drawer type="icon" scale_min="10" scale_max="200000">
//       <props>34|17|50|file.png</props>             (one drawer per drawer
//     </drawer>                                      type, icon before text)
//   </model>
// "scale_min" is left out when 0, "scale_max" when 2147483647 (no limit).
//
// Compiled form (strings UTF-8 with a zero byte, integers 32-bit little-endian):
//   all:                    distinct name
//   mark, line, area, text: scale min, scale max, props text
//   icon:                   source picture, icon scale min, icon scale max,
//                           icon props text (file name without folders),
//                           text scale min, text scale max, text props text
// The model index and the text style's label are not stored.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "styles/DrawerProps.h"

namespace zarn {
class XPathNode;
}
namespace filedriver {
class FileDriver;
}

namespace styles {

// Data meanings (the data_meaning tuple).
enum Meaning : int32_t {
    MeaningNone = 0,
    MeaningIcon = 1,
    MeaningLine = 2,
    MeaningArea = 4,
    MeaningLink = 8,
    MeaningText = 16,
    MeaningMark = 32,
};

inline constexpr int32_t scaleDefaultMin = 0;
inline constexpr int32_t scaleDefaultMax = 200000;
inline constexpr int32_t scaleNoLimit = 2147483647;
// The model index argument of cloneImportStyle that keeps the source's index.
inline constexpr uint16_t keepModelIndex = 65535;

class ImportStyle {
public:
    ImportStyle();
    virtual ~ImportStyle() = default;

    // Resets, then reads the kind part of the compiled form (the caller has
    // read the distinct name). The distinct name and the model index stay.
    // Throws zarn::exception on a truncated stream.
    virtual void readBinary(filedriver::FileDriver& stream);
    // Resets, then reads the style from a configuration element. The
    // distinct name stays (the configuration sets it); the model index is
    // read from the element's first attribute when it has one.
    virtual void readXml(const zarn::XPathNode& node);
    // The compiled form, distinct name first.
    virtual void writeBinary(filedriver::FileDriver& stream) const;
    // Fills a configuration element.
    virtual void writeXml(zarn::XPathNode& node) const;
    // Every scale maximum is at least its minimum (icons: the source picture
    // also exists).
    virtual bool isValid() const;
    // The class's meaning, default props, scales 0 and 200000, empty
    // distinct name and label, model index 0, source picture "select_image".
    virtual void reset();
    // "{DataMeaning:..} {DistinctStyle:..} {Model:..} " or "{DefaultStyle} ",
    // then the kind's tokens.
    virtual std::u16string describe() const;
    // Parses a props text into the drawer; false when the style has no such drawer.
    virtual bool setPropsText(int32_t drawer, std::u16string_view text);
    // Code 30 sets the distinct name; 31 the icon's source picture; 32 the
    // text style's label; other codes a drawer value (single-drawer styles
    // use their drawer whatever the argument; icons need drawer 1 or 2).
    virtual bool setProperty(int32_t drawer, int32_t code, std::u16string_view value);
    // The props text of that drawer; "" for a drawer the style does not have.
    virtual std::u16string propsText(int32_t drawer) const;
    // Drawer 0 and code 30: the distinct name; 31 and 32 for any drawer;
    // other codes within the style's own drawer named by the argument.
    virtual std::u16string getProperty(int32_t drawer, int32_t code) const;
    virtual int32_t minScale(int32_t drawer) const;
    virtual int32_t maxScale(int32_t drawer) const;
    virtual void setMinScale(int32_t drawer, int32_t value);
    virtual void setMaxScale(int32_t drawer, int32_t value);
    // Meaning, distinct name, model index, props, scales and the kind's strings.
    virtual bool equals(const ImportStyle& other) const;
    // A copy of the same class.
    virtual std::unique_ptr<ImportStyle> clone() const;

    int32_t meaning() const { return meaningValue; }
    uint16_t modelIndex() const { return index; }
    void setModelIndex(uint16_t value) { index = value; }
    const std::u16string& distinctName() const { return name; }

    // Scale limits for the map's model configuration: 0 and 2147483647 stay,
    // any other v becomes floor(v * 0.29 + 0.5).
    int32_t modelScaleMin(int32_t drawer) const;
    int32_t modelScaleMax(int32_t drawer) const;

protected:
    explicit ImportStyle(int32_t meaning);
    ImportStyle(const ImportStyle&) = default;
    ImportStyle& operator=(const ImportStyle&) = default;

    // "{DataMeaning:..} " and the name or default tokens; "" for meaning 0.
    std::u16string describeBase() const;
    // reset() that keeps the distinct name and the model index.
    void resetKeepingIdentity();
    // The "index" attribute and the "distinct_style" child.
    void writeXmlBase(zarn::XPathNode& node) const;
    // The model index from the element's first attribute, when it has one.
    void readXmlIndex(const zarn::XPathNode& node);
    // Same class, meaning, distinct name and model index.
    bool equalsBase(const ImportStyle& other) const;

    // One "drawer" child: "type", "scale_min" (unless 0), "scale_max" (unless
    // 2147483647) and a "props" child with the props text.
    static void writeDrawerXml(zarn::XPathNode& node, int32_t drawer, int32_t min, int32_t max,
                               const std::u16string& props);
    // The type of a "drawer" child (its first attribute's value, 0 when
    // unknown), its scale range (0 and 2147483647 when missing) and props text.
    static int32_t readDrawerXml(const zarn::XPathNode& drawerNode, int32_t& min, int32_t& max,
                                 std::u16string& props);

    int32_t meaningValue = MeaningNone;
    std::u16string name;
    uint16_t index = 0;

private:
    int32_t ownMeaning;
};

// A reset style of the meaning's class with that distinct name and model
// index; an unknown meaning gives a plain ImportStyle of meaning 0.
std::unique_ptr<ImportStyle> createImportStyle(int32_t meaning, std::u16string_view distinctName,
                                               uint16_t modelIndex);
// A copy with that model index (keepModelIndex keeps the source's).
std::unique_ptr<ImportStyle> cloneImportStyle(const ImportStyle& style,
                                              uint16_t modelIndex = keepModelIndex);

// The shared style of no kind given for records that have none.
const ImportStyle& noKindStyle();

// The value of a scale limit for the model configuration.
int32_t modelScale(int32_t value);

}  // namespace styles
