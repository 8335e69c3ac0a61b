/*
 * Implements the atom's double conversion, printing and equality; every integer, and the bit
 * pattern of a double, is held in the one number field.
 */
#include "tie/atom.h"

#include "zarn/format.h"
#include "zarn/text.h"

namespace tie {

bool isIntegerType(int type) {
    return type == _int || type == _longlong || (type >= _uint && type <= _ulonglong);
}

atom atom::fromDouble(double value) {
    atom a;
    a.type = _double;
    a.setDouble(value);
    return a;
}

void atom::setType(int newType) {
    if (newType != 0 && newType != type)
        type = newType;
    isNull = true;
}

double atom::asDouble() const {
    if (type == _double)
        return real();
    if (type == _ulonglong)
        return double(uint64_t(number));
    return double(number);
}

std::u16string atom::print() const {
    if (isNull)
        return u"null";
    switch (type) {
    case _notype: return u"notype";
    case _longlong: return zarn::toWide(zarn::format("%lld", (long long)number));
    case _ulonglong: return zarn::toWide(zarn::format("%llu", (unsigned long long)number));
    case _uint: return zarn::toWide(zarn::format("%u", unsigned(number)));
    // Prints one decimal, so 3.0 and 3.04 both print as 3.0.
    case _double: return zarn::toWide(zarn::format("%.1lf", real()));
    case _string: return u"'" + zarn::toWide(text) + u"'";
    case _wstring:
    case _wstringInd: return u"'" + wtext + u"'";
    // _int, the short and char types and all 3-byte types print through int.
    default: return zarn::toWide(zarn::format("%d", int(number)));
    }
}

bool atom::operator==(const atom& other) const {
    if (type != other.type || isNull != other.isNull)
        return false;
    if (isNull)
        return true;
    if (type == _string)
        return text == other.text;
    if (type == _wstring || type == _wstringInd)
        return wtext == other.wtext;
    // Numeric values, doubles included, compare by their stored bits, so 0.0 and -0.0 are unequal.
    return number == other.number;
}

}  // namespace tie
