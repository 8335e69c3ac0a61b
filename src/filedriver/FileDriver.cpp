/*
 * Opens a file core for a path and mode, then reads and writes typed values through it. These are
 * little-endian integers of 1, 2 and 4 bytes, three packed integer forms, UTF-8 characters of up
 * to three bytes, and delimiter-ended strings in single-byte, UTF-16LE or UTF-8 form. Fixed-width
 * values go through readInPlace and put, so a short read yields zero bytes and a failed put shows
 * only at flush or close. Strings and item arrays go through read and write.
 */
#include "filedriver/FileDriver.h"

#include <string>

#include "filedriver/ArchiveCursor.h"
#include "filedriver/FileOp.h"
#include "filedriver/FilePlatform.h"
#include "filedriver/FileStream.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace filedriver {

namespace {

std::unique_ptr<AFileCore> makeCore(const std::u16string& path, uint32_t mode)
{
    // Archive entries can only be read, so only the two reading modes get a core. Any other mode
    // gives null, which open turns into an exception.
    if (isArchivePath(path)) {
        switch (mode) {
        case OpenRead:
            return std::make_unique<ArchiveCursor>(path, mode);
        case OpenReadBuffered:
            return std::make_unique<FileStream<ArchiveCursor>>(path, mode);
        default:
            return nullptr;
        }
    }
    switch (mode) {
    case OpenRead:
    case OpenReadWrite:
    case OpenWriteCreate:
    case OpenReadWriteCreate:
    case OpenTemporary:
        return std::make_unique<FilePlatform>(path, mode);
    case OpenReadBuffered:
    case OpenWriteCreateBuffered:
        return std::make_unique<FileStream<FilePlatform>>(path, mode);
    default:
        return nullptr;
    }
}

// Appends one 16-bit character as UTF-8 (1 to 3 bytes).
void appendUtf8(std::string& out, char16_t c)
{
    // Each char16_t is encoded alone, so a surrogate half becomes its own three-byte sequence.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

FileDriver::FileDriver(const std::u16string& path, uint32_t mode) { open(path, mode); }

FileDriver::FileDriver(std::unique_ptr<AFileCore> core) : core(std::move(core)) {}

void FileDriver::open(const std::u16string& path, uint32_t mode)
{
    // The old core is destroyed, closing its file, before the new one is made. If making it
    // throws, the driver is left without a core.
    core.reset();
    core = makeCore(path, mode);
    if (!core)
        ZARN_THROW("unsupported file opening mode '%u'", mode);
}

uint32_t FileDriver::readItems(void* buffer, uint32_t itemSize, uint32_t count)
{
    // Multiplied in 64 bits so that a product above UINT32_MAX is refused instead of wrapping. The
    // result counts whole items only: 10 bytes read with itemSize 4 gives 2.
    uint64_t bytes = uint64_t(itemSize) * count;
    if (itemSize == 0 || bytes > UINT32_MAX)
        return 0;
    return core->read(buffer, static_cast<uint32_t>(bytes)) / itemSize;
}

uint32_t FileDriver::writeItems(const void* buffer, uint32_t itemSize, uint32_t count)
{
    uint64_t bytes = uint64_t(itemSize) * count;
    if (itemSize == 0 || bytes > UINT32_MAX)
        return 0;
    return core->write(buffer, static_cast<uint32_t>(bytes)) / itemSize;
}

uint8_t FileDriver::readU8() { return core->readInPlace(1)[0]; }

uint16_t FileDriver::readU16()
{
    const uint8_t* b = core->readInPlace(2);
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t FileDriver::readU32()
{
    const uint8_t* b = core->readInPlace(4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void FileDriver::writeU8(uint8_t value) { core->put(&value, 1); }

void FileDriver::writeU16(uint16_t value)
{
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    core->put(b, 2);
}

void FileDriver::writeU32(uint32_t value)
{
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    core->put(b, 4);
}

int32_t FileDriver::readPacked(int32_t kind)
{
    switch (kind) {
    case PackedShort: {
        // Short form: a value below 0x80 takes one byte. Otherwise 15 bits plus 0x80 fill two
        // bytes, so 0x80, 0x48 gives 0x48 + 0x80 = 200.
        uint32_t b0 = readU8();
        if (b0 < 0x80)
            return int32_t(b0);
        uint32_t b1 = readU8();
        return int32_t(((b0 & 0x7F) << 8) + b1 + 0x80);
    }
    case PackedLong: {
        // Long form: the top two bits of the first byte give the length, 1 to 4 bytes. Each longer
        // form adds the count of values the shorter forms cover, so no value has two encodings:
        // 0x40, 0x10 gives 0x10 + 0x40 = 0x50.
        uint32_t b0 = readU8();
        if (b0 < 0x40)
            return int32_t(b0);
        uint32_t b1 = readU8();
        if (b0 < 0x80)
            return int32_t(((b0 & 0x3F) << 8) + b1 + 0x40);
        uint32_t b2 = readU8();
        if (b0 < 0xC0)
            return int32_t(((b0 & 0x3F) << 16) + (b1 << 8) + b2 + 0x4040);
        uint32_t b3 = readU8();
        return int32_t(((b0 & 0x3F) << 24) + (b1 << 16) + (b2 << 8) + b3 + 0x404040);
    }
    case PackedOptional: {
        // Optional form: a first byte below 0x80 means no value (-1). Otherwise the top bit is a
        // flag and the remaining 31 bits of four bytes are the value.
        uint32_t b0 = readU8();
        if (b0 < 0x80)
            return -1;
        uint32_t b1 = readU8();
        uint32_t b2 = readU8();
        uint32_t b3 = readU8();
        return int32_t(((b0 & 0x7F) << 24) + (b1 << 16) + (b2 << 8) + b3);
    }
    default:
        return kind;
    }
}

void FileDriver::writePacked(int32_t kind, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t b[4];
    switch (kind) {
    case PackedShort:
        if (v < 0x80) {
            b[0] = uint8_t(v);
            core->put(b, 1);
        } else {
            // Mirrors readPacked by subtracting the form's offset before splitting the bits, so
            // 200 becomes w = 72 and bytes 0x80, 0x48.
            uint32_t w = v - 0x80;
            b[0] = uint8_t(0x80 | ((w >> 8) & 0x7F));
            b[1] = uint8_t(w);
            core->put(b, 2);
        }
        break;
    case PackedLong:
        if (v < 0x40) {
            b[0] = uint8_t(v);
            core->put(b, 1);
        } else if (v < 0x4040) {
            uint32_t w = v - 0x40;
            b[0] = uint8_t(0x40 | (w >> 8));
            b[1] = uint8_t(w);
            core->put(b, 2);
        } else if (v < 0x404040) {
            uint32_t w = v - 0x4040;
            b[0] = uint8_t(0x80 | (w >> 16));
            b[1] = uint8_t(w >> 8);
            b[2] = uint8_t(w);
            core->put(b, 3);
        } else {
            uint32_t w = v - 0x404040;
            b[0] = uint8_t(0xC0 | ((w >> 24) & 0x3F));
            b[1] = uint8_t(w >> 16);
            b[2] = uint8_t(w >> 8);
            b[3] = uint8_t(w);
            core->put(b, 4);
        }
        break;
    case PackedOptional:
        // Any negative value is written as a single zero byte and reads back as -1.
        if (value < 0) {
            b[0] = 0;
            core->put(b, 1);
        } else {
            b[0] = uint8_t(0x80 | (v >> 24));
            b[1] = uint8_t(v >> 16);
            b[2] = uint8_t(v >> 8);
            b[3] = uint8_t(v);
            core->put(b, 4);
        }
        break;
    default:
        break;
    }
}

char16_t FileDriver::readUtf8Char()
{
    uint32_t b0 = readU8();
    if (b0 < 0x80)
        return char16_t(b0);
    if ((b0 & 0xE0) == 0xC0) {
        uint32_t b1 = readU8();
        return char16_t(((b0 & 0x1F) << 6) | (b1 & 0x3F));
    }
    if ((b0 & 0xF0) == 0xE0) {
        const uint8_t* b = core->readInPlace(2);
        return char16_t(((b0 & 0x0F) << 12) | ((b[0] & 0x3F) << 6) | (b[1] & 0x3F));
    }
    // A four-, five- or six-byte lead has its continuation bytes skipped. Any other invalid lead,
    // such as a stray continuation byte, consumes nothing more. Both cases give '?'.
    uint32_t skip = 0;
    if ((b0 & 0xF8) == 0xF0)
        skip = 3;
    else if ((b0 & 0xFC) == 0xF8)
        skip = 4;
    else if ((b0 & 0xFE) == 0xFC)
        skip = 5;
    // readInPlace takes at most four bytes, so the five continuation bytes of a six-byte lead are
    // consumed as four and then one.
    if (skip > 4) {
        core->readInPlace(4);
        skip -= 4;
    }
    if (skip > 0)
        core->readInPlace(skip);
    return u'?';
}

void FileDriver::writeUtf8Char(char16_t c)
{
    std::string bytes;
    appendUtf8(bytes, c);
    core->put(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string FileDriver::readNarrowUntil(char delimiter)
{
    std::string text;
    // Bounded by the bytes left, so the loop stops at end of file instead of reading zeros.
    int64_t left = int64_t(core->size()) - core->tell();
    for (; left > 0; --left) {
        char c = static_cast<char>(readU8());
        if (c == delimiter)
            break;
        text += c;
    }
    return text;
}

std::u16string FileDriver::readWideUntil(char16_t delimiter)
{
    std::u16string text;
    // Counts whole 16-bit units; a last odd byte is left unread.
    int64_t left = (int64_t(core->size()) - core->tell()) / 2;
    for (; left > 0; --left) {
        char16_t c = readU16();
        if (c == delimiter)
            break;
        text += c;
    }
    return text;
}

std::u16string FileDriver::readUtf8Until(char16_t delimiter)
{
    std::u16string text;
    // Checked before each character, since one character may take several bytes.
    while (core->tell() < core->size()) {
        char16_t c = readUtf8Char();
        if (c == delimiter)
            break;
        text += c;
    }
    return text;
}

void FileDriver::writeNarrow(std::string_view text, char terminator)
{
    if (!text.empty())
        core->write(text.data(), static_cast<uint32_t>(text.size()));
    // The terminator goes through put, so a failure writing it shows only at flush or close.
    core->put(&terminator, 1);
}

void FileDriver::writeWide(std::u16string_view text, char16_t terminator)
{
    std::string bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    bytes += static_cast<char>(terminator & 0xFF);
    bytes += static_cast<char>(terminator >> 8);
    core->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void FileDriver::writeUtf8(std::u16string_view text, char16_t terminator)
{
    std::string bytes;
    bytes.reserve(text.size() + 3);
    for (char16_t c : text)
        appendUtf8(bytes, c);
    appendUtf8(bytes, terminator);
    core->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace filedriver
