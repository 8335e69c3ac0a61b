#pragma once
// The description of one attribute; a vector of them is a relation's heading.
//
//   std::vector<tie::attrInfo> heading = {
//       tie::attrInfo("ID", tie::_uint).setUniq(),
//       tie::attrInfo("NAME", tie::_wstring),        // length 0: variable
//       tie::attrInfo("NOTE", tie::_wstring),
//   };
#include <string>

#include "tie/atom.h"

namespace tie {

class attrInfo {
public:
    std::string name;         // at most 63 characters in a relation file
    atom value;               // its type is the attribute's type
    bool notNull = true;      // every relation-file attribute must have it
    bool uniq = false;        // the implicit row number: no space in the record
    unsigned declaredLength = 0;  // texts: characters; 0 = variable length
    std::string codec;        // codebook of a variable text, "" = none
    bool userFlag = false;    // carried through the column header
    std::u16string userName;  // display name, at most 127 units

    attrInfo() = default;
    attrInfo(std::string attrName, int type, unsigned length = 0);

    attrInfo& setUniq(bool flag = true) {
        uniq = flag;
        return *this;
    }
    attrInfo& setCodec(std::string spec) {
        codec = std::move(spec);
        return *this;
    }

    int type() const { return value.type; }
    // Declared length of a _string or _wstring; throws
    // "attrInfo::length can be called only for _string or _wstring types".
    unsigned length() const;
    bool isVariable() const {
        return (value.type == _string || value.type == _wstring) && declaredLength == 0;
    }
};

}  // namespace tie
