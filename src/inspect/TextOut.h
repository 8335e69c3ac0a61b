#pragma once
// Buffered text output for the exporters: appends into a block and hands it
// to the stream when it is full, plus the number and text forms they share
// (degrees from map units in their shortest exact form, JSON strings, CSV
// fields).
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace inspect {

class TextOut {
public:
    explicit TextOut(std::ostream& target) : out(target) { block.reserve(blockSize + 4096); }
    ~TextOut() { flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    TextOut& operator<<(std::string_view text)
    {
        block.append(text);
        if (block.size() >= blockSize)
            flush();
        return *this;
    }
    TextOut& operator<<(char c)
    {
        block.push_back(c);
        return *this;
    }
    // The value in map units written in degrees: the shortest decimal that
    // reads back as units / 3600000.
    void degrees(int32_t units);
    void integer(int64_t value);
    // A JSON string with its quotes (UTF-8, control characters escaped).
    void jsonString(std::u16string_view text);
    // A CSV field: quoted (quotes doubled) when it holds a comma, quote or
    // line break.
    void csvField(std::u16string_view text);
    void flush();

private:
    static constexpr size_t blockSize = 1 << 20;
    std::ostream& out;
    std::string block;
};

}  // namespace inspect
