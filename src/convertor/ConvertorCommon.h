#pragma once
// The common base of the converters that the import run owns through a
// pointer of this type; it carries nothing but the virtual destructor.

namespace convertor {

class ConvertorCommon {
public:
    virtual ~ConvertorCommon() = default;
};

}  // namespace convertor
