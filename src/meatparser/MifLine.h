#pragma once
// MifLine: the tokens of one line of a MIF file.
//
// A token: skip spaces, then one of ",", ";" or TAB, then spaces; a token
// that starts with a double quote runs to the next double quote (the quotes
// are not part of it); any other runs to the next of "(", ")", ",", ";",
// space, TAB, CR or LF. Reading a token fails when it is empty at the end of
// the line. Numbers are C-locale numbers and take the whole token ("5e-05"
// is one number; "12abc" is none).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace meatparser_private {

class MifLine {
public:
    explicit MifLine(std::string_view text = {}) : line(text) {}

    bool atEnd() const { return at >= line.size(); }
    std::string_view rest() const { return line.substr(at < line.size() ? at : line.size()); }

    bool token(std::string_view& out)
    {
        skipSpaces();
        if (at < line.size() && (line[at] == ',' || line[at] == ';' || line[at] == '\t'))
            ++at;
        skipSpaces();
        if (at >= line.size())
            return false;
        if (line[at] == '"') {
            size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos)
                close = line.size();
            out = line.substr(at + 1, close - at - 1);
            at = close < line.size() ? close + 1 : close;
            return true;
        }
        size_t from = at;
        while (at < line.size() && !stops(line[at]))
            ++at;
        out = line.substr(from, at - from);
        return !out.empty() || at < line.size();
    }
    // Skips one token.
    bool skip()
    {
        std::string_view ignored;
        return token(ignored);
    }
    bool real(double& value)
    {
        std::string_view t;
        return token(t) && parseReal(t, value);
    }
    bool integer(int64_t& value)
    {
        std::string_view t;
        return token(t) && parseInteger(t, value);
    }
    template <typename Int>
    bool integer(Int& value)
    {
        int64_t v = 0;
        if (!integer(v) || v < INT32_MIN || v > INT64_C(4294967295))
            return false;
        value = static_cast<Int>(v);
        return true;
    }
    // Skips to just after the next occurrence of c; false when there is none.
    bool past(char c)
    {
        size_t p = line.find(c, at);
        if (p == std::string_view::npos) {
            at = line.size();
            return false;
        }
        at = p + 1;
        return true;
    }

    static bool parseReal(std::string_view t, double& value)
    {
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        const char* end = t.data() + t.size();
        auto r = std::from_chars(t.data(), end, value);
        return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
    }
    static bool parseInteger(std::string_view t, int64_t& value)
    {
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        if (t.empty() || t.size() > 22)
            return false;
        const char* end = t.data() + t.size();
        auto r = std::from_chars(t.data(), end, value);
        return r.ec == std::errc() && r.ptr == end;
    }

private:
    static bool stops(char c)
    {
        return c == '(' || c == ')' || c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' ||
               c == '\n';
    }
    void skipSpaces()
    {
        while (at < line.size() && line[at] == ' ')
            ++at;
    }

    std::string_view line;
    size_t at = 0;
};

// Whether the line starts with the keyword, without regard to case.
inline bool mifKeyword(std::string_view line, std::string_view keyword)
{
    if (line.size() < keyword.size())
        return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        char a = line[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (a != keyword[i])
            return false;
    }
    return true;
}

}  // namespace meatparser_private
