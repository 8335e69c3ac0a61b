/*
 * Implements printf-style formatting into a std::string by walking the format, copying literal
 * runs and rebuilding each directive into a small Spec. Each directive's argument is read from the
 * va_list by the type its length letters and conversion imply. It is then handed back to snprintf,
 * with any star width and precision, through appendFormatted. Wide texts given by %ls, %S and %lc
 * are first converted to UTF-8 by toNarrow and formatted as a plain %s by appendText.
 */
#include "zarn/format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zarn/text.h"

namespace zarn {

namespace {

// One conversion directive, "%[flags][width][.precision][length]conv",
// copied into spec and handed to vsnprintf-style formatting with its argument.
struct Spec {
    // Holds the directive as a C string for snprintf; add keeps it terminated and drops characters
    // past the 63rd.
    char text[64];
    size_t size = 0;
    bool wide = false;      // "l" before "s" or "c"
    int lengthLong = 0;     // number of 'l'
    bool lengthH = false, lengthHH = false, lengthJ = false, lengthZ = false, lengthT = false;
    bool lengthBigL = false;
    char conversion = 0;

    void add(char c)
    {
        if (size + 1 < sizeof(text))
            text[size++] = c;
        text[size] = 0;
    }
};

template <typename... A>
void appendFormatted(std::string& out, const char* spec, A... values)
{
    // A stack buffer serves most results; snprintf's return value gives the full length, so only
    // longer results take a second pass straight into out.
    char small[128];
    int n = std::snprintf(small, sizeof small, spec, values...);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    size_t at = out.size();
    // The extra byte is room for snprintf's terminator, trimmed afterwards: n=200 resizes to
    // at+201, writes 200 characters plus a zero, then shrinks to at+200.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<size_t>(n) + 1, spec, values...);
    out.resize(at + static_cast<size_t>(n));
}

// Applies width and precision of a "%s"-like spec to an already UTF-8 text by
// formatting it with "%s" and the same flags.
void appendText(std::string& out, const Spec& spec, const char* text, int width, int precision,
                bool hasWidthArg, bool hasPrecisionArg)
{
    // Length letters are dropped so snprintf sees a narrow "%s": "%-10ls" becomes "%-10s", and a
    // final 'S' or 'c' is replaced by 's'. Width and precision then count UTF-8 bytes.
    std::string narrowSpec;
    for (size_t i = 0; i < spec.size; ++i) {
        char c = spec.text[i];
        if (c == 'l' || c == 'h' || c == 'w')
            continue;
        narrowSpec += c;
    }
    if (narrowSpec.back() != 's')
        narrowSpec.back() = 's';
    if (hasWidthArg && hasPrecisionArg)
        appendFormatted(out, narrowSpec.c_str(), width, precision, text);
    else if (hasWidthArg)
        appendFormatted(out, narrowSpec.c_str(), width, text);
    else if (hasPrecisionArg)
        appendFormatted(out, narrowSpec.c_str(), precision, text);
    else
        appendFormatted(out, narrowSpec.c_str(), text);
}

}  // namespace

std::string formatV(const char* format, va_list args)
{
    std::string out;
    if (!format)
        return out;
    va_list ap;
    // Arguments are read through the copy ap, which is ended here; the caller still ends its own
    // args.
    va_copy(ap, args);
    const char* p = format;
    while (*p) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            out.append(p);
            break;
        }
        out.append(p, static_cast<size_t>(percent - p));
        p = percent + 1;
        // "%%" emits one percent sign and takes no argument.
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Spec spec;
        spec.add('%');
        while (*p && std::strchr("-+ #0'", *p))
            spec.add(*p++);
        bool widthArg = false, precisionArg = false;
        int width = 0, precision = 0;
        // A star width is read from the arguments before the value, in printf's order, and the
        // star stays in the spec so withStars passes the value to snprintf again.
        if (*p == '*') {
            widthArg = true;
            width = va_arg(ap, int);
            spec.add(*p++);
        } else {
            while (*p >= '0' && *p <= '9')
                spec.add(*p++);
        }
        if (*p == '.') {
            spec.add(*p++);
            if (*p == '*') {
                precisionArg = true;
                precision = va_arg(ap, int);
                spec.add(*p++);
            } else {
                while (*p >= '0' && *p <= '9')
                    spec.add(*p++);
            }
        }
        // Length letters are recorded and also kept in the spec, so snprintf reads the same type
        // as was taken from ap; a second 'h' marks hh.
        for (;;) {
            if (*p == 'l') {
                ++spec.lengthLong;
            } else if (*p == 'h') {
                if (spec.lengthH)
                    spec.lengthHH = true;
                spec.lengthH = true;
            } else if (*p == 'j') {
                spec.lengthJ = true;
            } else if (*p == 'z') {
                spec.lengthZ = true;
            } else if (*p == 't') {
                spec.lengthT = true;
            } else if (*p == 'L') {
                spec.lengthBigL = true;
            } else {
                break;
            }
            spec.add(*p++);
        }
        // A format ending inside a directive drops that partial directive and stops.
        if (!*p)
            break;
        spec.conversion = *p++;
        spec.add(spec.conversion);

        // Passes the star values first and the converted value last, the order the rebuilt spec
        // expects.
        auto withStars = [&](auto value) {
            if (widthArg && precisionArg)
                appendFormatted(out, spec.text, width, precision, value);
            else if (widthArg)
                appendFormatted(out, spec.text, width, value);
            else if (precisionArg)
                appendFormatted(out, spec.text, precision, value);
            else
                appendFormatted(out, spec.text, value);
        };

        switch (spec.conversion) {
        case 'd':
        case 'i':
            // Two or more 'l' read long long; 'h' and 'hh' still read int, as default promotion
            // passes them, and snprintf narrows them by the kept letters.
            if (spec.lengthLong >= 2)
                withStars(va_arg(ap, long long));
            else if (spec.lengthLong == 1)
                withStars(va_arg(ap, long));
            else if (spec.lengthJ)
                withStars(va_arg(ap, intmax_t));
            else if (spec.lengthZ || spec.lengthT)
                withStars(va_arg(ap, ptrdiff_t));
            else
                withStars(va_arg(ap, int));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (spec.lengthLong >= 2)
                withStars(va_arg(ap, unsigned long long));
            else if (spec.lengthLong == 1)
                withStars(va_arg(ap, unsigned long));
            else if (spec.lengthJ)
                withStars(va_arg(ap, uintmax_t));
            else if (spec.lengthZ || spec.lengthT)
                withStars(va_arg(ap, size_t));
            else
                withStars(va_arg(ap, unsigned int));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (spec.lengthBigL)
                withStars(va_arg(ap, long double));
            else
                withStars(va_arg(ap, double));
            break;
        case 'c':
            if (spec.lengthLong) {
                // %lc takes an int holding one UTF-16 unit, made into a one-unit text so it can go
                // through toNarrow and the %s path.
                char16_t c[2] = {static_cast<char16_t>(va_arg(ap, int)), 0};
                std::string text = toNarrow(c);
                appendText(out, spec, text.c_str(), width, precision, widthArg, precisionArg);
            } else {
                withStars(va_arg(ap, int));
            }
            break;
        case 's':
        case 'S':
            if (spec.lengthLong || spec.conversion == 'S') {
                const char16_t* wide = va_arg(ap, const char16_t*);
                // A null pointer prints "(null)" instead of being read.
                std::string text = wide ? toNarrow(wide) : std::string("(null)");
                appendText(out, spec, text.c_str(), width, precision, widthArg, precisionArg);
            } else {
                const char* text = va_arg(ap, const char*);
                appendText(out, spec, text ? text : "(null)", width, precision, widthArg,
                           precisionArg);
            }
            break;
        case 'p':
            withStars(va_arg(ap, void*));
            break;
        case 'n':
            (void)va_arg(ap, void*);  // never written through
            break;
        default:
            // An unknown conversion copies the directive as written and consumes no argument, so
            // "%q" stays "%q".
            out.append(spec.text, spec.size);
            break;
        }
    }
    va_end(ap);
    return out;
}

// Variadic front end for formatV; the va_list lives only for this call.
std::string format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatV(format, args);
    va_end(args);
    return text;
}

}  // namespace zarn
