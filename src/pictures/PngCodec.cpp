// PNG coding through libpng, from and to memory.
//
// A PNG file is the signature 89 50 4E 47 0D 0A 1A 0A followed by chunks:
// length (uint32 big-endian), type (4 letters), data, CRC-32 of type and
// data. IHDR comes first and IEND last; the icon texts are tEXt chunks whose
// data is the keyword, a zero byte and the text (Latin-1, no terminator):
//
//   "HotSpot"  "x,y"                the point of the icon placed on the map
//   "WxHxC"    "width x height x channels", written without blanks: "48x48x4"
//
// libpng reports errors by calling the error function, which must not return.
// Ours records the message and longjmps back to the setjmp in the decoding or
// encoding step. Those steps hold no C++ objects with destructors of their
// own, so the jump skips nothing; all results live in objects of the caller.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "pictures/PictureCodecs.h"

namespace pictures_private {

namespace {

using pictures::PicturePixels;

constexpr const char* hotSpotKey = "HotSpot";
constexpr const char* shapeKey = "WxHxC";
constexpr png_alloc_size_t maxChunkBytes = 1 << 20;

struct ErrorSink {
    char message[256];
};

void recordError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    if (sink != nullptr) {
        std::strncpy(sink->message, message != nullptr ? message : "unknown error",
                     sizeof(sink->message) - 1);
        sink->message[sizeof(sink->message) - 1] = '\0';
    }
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// libpng allocates a chunk's buffer from the length stored in the file before
// it reads the data; this allocator refuses sizes no icon needs, so that a
// damaged length is an error and not gigabytes of memory.
constexpr png_alloc_size_t maxLibpngBlock = png_alloc_size_t(16) << 20;

png_voidp limitedMalloc(png_structp, png_alloc_size_t size) {
    return size <= maxLibpngBlock ? std::malloc(size) : nullptr;
}

void limitedFree(png_structp, png_voidp block) { std::free(block); }

struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) png_error(png, "unexpected end of data");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// Growable output buffer managed with malloc, so that running out of memory
// inside a libpng callback becomes a png_error and not a C++ exception.
struct MemorySink {
    uint8_t* data;
    size_t size;
    size_t capacity;
};

void writeToMemory(png_structp png, png_bytep in, size_t length) {
    auto* sink = static_cast<MemorySink*>(png_get_io_ptr(png));
    if (length > sink->capacity - sink->size) {
        size_t capacity = sink->capacity == 0 ? 4096 : sink->capacity;
        while (capacity - sink->size < length) capacity *= 2;
        auto* grown = static_cast<uint8_t*>(std::realloc(sink->data, capacity));
        if (grown == nullptr) png_error(png, "can't allocate memory");
        sink->data = grown;
        sink->capacity = capacity;
    }
    std::memcpy(sink->data + sink->size, in, length);
    sink->size += length;
}

void flushMemory(png_structp) {}

// Reads the header and sets the transformations to 8-bit RGBA. False when
// libpng reported an error (its message is in the sink).
bool readHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // no-op when there is alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8)
        png_error(png, "unsupported colour layout");
    return true;
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// The chunks after the image data may carry the texts as well. A file cut
// after its last image row still gives its pixels, so a failure here only
// means that later texts are missing.
bool readTail(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_end(png, info);
    return true;
}

void takeTexts(png_structp png, png_infop info, PicturePixels& out) {
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (texts[i].key == nullptr || texts[i].text == nullptr) continue;
        std::string text(texts[i].text, texts[i].text_length);
        if (std::strcmp(texts[i].key, hotSpotKey) == 0) out.hotSpot = pictures::parseHotSpot(text);
        if (std::strcmp(texts[i].key, shapeKey) == 0) out.shape = pictures::parseShape(text);
    }
}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemorySink sink{nullptr, 0, 0};
    ~WriteStructs() {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::free(sink.data);
    }
};

int colourType(int32_t channels) {
    switch (channels) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3: return PNG_COLOR_TYPE_RGB;
        default: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

bool writeAll(png_structp png, png_infop info, const PicturePixels& pixels, png_textp texts,
              int textCount, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width),
                 static_cast<png_uint_32>(pixels.height), 8, colourType(pixels.channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (textCount > 0) png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

bool isPng(const uint8_t* data, size_t size) {
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool decodePng(const uint8_t* data, size_t size, PicturePixels& out, std::string& error) {
    out = PicturePixels();
    if (data == nullptr || !isPng(data, size)) {
        error = "unknown format";
        return false;
    }
    ErrorSink sink{};
    ReadStructs s;
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &sink, recordError, ignoreWarning, nullptr,
                                     limitedMalloc, limitedFree);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    if (s.png == nullptr || s.info == nullptr) {
        error = "can't allocate memory";
        return false;
    }
    MemorySource source{data, size, 0};
    png_set_read_fn(s.png, &source, readFromMemory);
    png_set_user_limits(s.png, pictures::maxPictureSide, pictures::maxPictureSide);
    // A chunk length is read before its data: a damaged length must not make
    // libpng allocate it. Icon texts are short; unknown chunks are skipped.
    png_set_chunk_malloc_max(s.png, maxChunkBytes);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);

    png_uint_32 width = 0, height = 0;
    if (!readHeader(s.png, s.info, &width, &height)) {
        error = sink.message;
        return false;
    }
    if (int64_t(width) * height > pictures::maxPicturePixels) {
        error = "can't allocate memory";
        return false;
    }
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.channels = 4;
    out.data.assign(size_t(width) * height * 4, 0);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.data.data() + size_t(y) * width * 4;
    if (!readRows(s.png, rows.data())) {
        error = sink.message;
        out = PicturePixels();
        return false;
    }
    readTail(s.png, s.info);
    takeTexts(s.png, s.info, out);
    return true;
}

bool encodePng(const PicturePixels& pixels, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.channels < 1 || pixels.channels > 4 ||
        pixels.data.size() != size_t(pixels.width) * pixels.height * pixels.channels) {
        error = "bad pixel data";
        return false;
    }
    ErrorSink sink{};
    WriteStructs s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, recordError, ignoreWarning);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    if (s.png == nullptr || s.info == nullptr) {
        error = "can't allocate memory";
        return false;
    }
    png_set_write_fn(s.png, &s.sink, writeToMemory, flushMemory);

    std::string hotSpot = pixels.hotSpot.present ? pictures::printHotSpot(pixels.hotSpot) : "";
    std::string shape = pixels.shape.present ? pictures::printShape(pixels.shape) : "";
    png_text texts[2];
    int textCount = 0;
    auto addText = [&](const char* key, std::string& value) {
        png_text& t = texts[textCount++];
        std::memset(&t, 0, sizeof t);
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key);
        t.text = value.data();
        t.text_length = value.size();
    };
    if (pixels.hotSpot.present) addText(hotSpotKey, hotSpot);
    if (pixels.shape.present) addText(shapeKey, shape);

    std::vector<png_bytep> rows(pixels.height);
    const size_t stride = size_t(pixels.width) * pixels.channels;
    for (int32_t y = 0; y < pixels.height; ++y)
        rows[y] = const_cast<png_bytep>(pixels.data.data() + y * stride);
    if (!writeAll(s.png, s.info, pixels, texts, textCount, rows.data())) {
        error = sink.message;
        return false;
    }
    out.assign(s.sink.data, s.sink.data + s.sink.size);
    return true;
}

}  // namespace pictures_private
