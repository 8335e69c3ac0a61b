#pragma once
// One typed value of the engine: attribute values, query parameters, inputs
// and outputs.
//
// Type codes (also stored in relation column headers, where 14 to 16 are the
// stored forms of 5, 11 and 12):
//   0 _notype   1 _int       2 _longlong  3 _double   4 _string (narrow)
//   5 _wstring  6 _uint      7 _short     8 _ushort   9 _char
//   10 _uchar   11 _int3     12 _uint3    13 _ulonglong
//   14 _wstringInd, 15 stored _int3, 16 stored _uint3
// Integers of every width are held in `number` (signed types sign-extended,
// unsigned types zero-extended); a double is held bit for bit.
#include <bit>
#include <cstdint>
#include <string>

namespace tie {

enum attrType : int {
    _notype = 0,
    _int = 1,
    _longlong = 2,
    _double = 3,
    _string = 4,
    _wstring = 5,
    _uint = 6,
    _short = 7,
    _ushort = 8,
    _char = 9,
    _uchar = 10,
    _int3 = 11,
    _uint3 = 12,
    _ulonglong = 13,
    _wstringInd = 14,
    _storedInt3 = 15,
    _storedUint3 = 16,
};

// True for the integer types (1, 2, 6 to 13).
bool isIntegerType(int type);

class atom {
public:
    int type = _notype;
    bool isNull = true;
    int64_t number = 0;
    std::string text;
    std::u16string wtext;

    atom() = default;
    // An integer of the given type, not null.
    atom(int64_t value, int valueType) : type(valueType), isNull(false), number(value) {}
    explicit atom(std::string value) : type(_string), isNull(false), text(std::move(value)) {}
    explicit atom(const char* value) : atom(std::string(value)) {}
    explicit atom(std::u16string value) : type(_wstring), isNull(false), wtext(std::move(value)) {}
    explicit atom(const char16_t* value) : atom(std::u16string(value)) {}
    static atom fromDouble(double value);

    // A type different from the current one makes the atom null; 0 keeps the
    // type but still sets null.
    void setType(int newType);
    void setNull() { isNull = true; }
    void setInteger(int64_t value) {
        number = value;
        isNull = false;
    }
    void setDouble(double value) {
        number = std::bit_cast<int64_t>(value);
        isNull = false;
    }
    double real() const { return std::bit_cast<double>(number); }
    // The value as a double whatever its numeric type.
    double asDouble() const;

    // "null", or the value: integers in decimal, doubles "%.1lf", texts
    // between two "'".
    std::u16string print() const;

    bool operator==(const atom& other) const;
};

}  // namespace tie
