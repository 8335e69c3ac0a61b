#pragma once
// QexParser: the parser of the editable XML format, the system's own
// exchange format for user map data. One document holds the drawing styles
// ("drawers"), the attribute names and the objects:
//   /style/all_drawers/drawer      "id" child: first attribute the drawer type
//                                  ("icon", "line", "area"; others define no
//                                  style), text the distinct name; "props"
//                                  child: the drawer's props text
//   /style/all_attributes/attribute one column each, named by its text
//   /style/all_data/entity         one record each: first attribute the data
//                                  meaning, second the distinct name of its
//                                  style; "shape" child x,y,x,y,... in map
//                                  units; "atset" child the values joined by "#"
// Every record gets a copy (model index 1) of the style its entity names. An
// entity naming no known style gets a style of its own meaning under that
// name. An "atset" without "#" gives empty values, except in a table of one
// column, where it is that column's value.
#include <cstdint>
#include <string>
#include <vector>

#include "meatparser/MeatParser.h"
#include "styles/StyleList.h"
#include "zarn/XPathNode.h"

namespace meatparser_private {

class QexParser : public meatparser::MeatParser {
public:
    QexParser();
    ~QexParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;

    const styles::StyleList& styleList() const { return styleTable; }

private:
    void readStyles();

    zarn::XPathNode document;
    std::vector<zarn::XPathNode> entities;
    size_t cursor = 0;
    styles::StyleList styleTable;
};

// The points of a "shape" text: x,y pairs read while a comma follows the x
// value. False when a number does not fit in 32 bits.
bool parseShape(std::u16string_view text, meatparser::MeatPart& points);

}  // namespace meatparser_private
