// createMeatParser: the one place that knows every parser class.
//
// Each parser lives in meatparser/<Class>.h and .cpp, in the namespace
// meatparser_private, with a default constructor. A parser joins the factory
// as soon as its header is in the tree; until then its code gives no parser.
#include "meatparser/CsvParser.h"
#include "meatparser/MeatParser.h"

#if __has_include("meatparser/DbfParser.h")
#include "meatparser/DbfParser.h"
#define MEATPARSER_HAS_DBF 1
#endif
#if __has_include("meatparser/ExifParser.h")
#include "meatparser/ExifParser.h"
#define MEATPARSER_HAS_EXIF 1
#endif
#if __has_include("meatparser/GpxParser.h")
#include "meatparser/GpxParser.h"
#define MEATPARSER_HAS_GPX 1
#endif
#if __has_include("meatparser/QexParser.h")
#include "meatparser/QexParser.h"
#define MEATPARSER_HAS_QEX 1
#endif
#if __has_include("meatparser/MifParser.h")
#include "meatparser/MifParser.h"
#define MEATPARSER_HAS_MIF 1
#endif
#if __has_include("meatparser/Ov2Parser.h")
#include "meatparser/Ov2Parser.h"
#define MEATPARSER_HAS_OV2 1
#endif
#if __has_include("meatparser/ShpParser.h")
#include "meatparser/ShpParser.h"
#define MEATPARSER_HAS_SHP 1
#endif
#if __has_include("meatparser/GdalParser.h")
#include "meatparser/GdalParser.h"
#define MEATPARSER_HAS_GDAL 1
#endif

namespace meatparser {

namespace {
template <typename Parser>
std::unique_ptr<MeatParser> make()
{
    return std::make_unique<Parser>();
}
}  // namespace

std::unique_ptr<MeatParser> createMeatParser(int32_t code)
{
    using namespace meatparser_private;
    switch (code) {
    case ParserCsv:
        return std::make_unique<CsvParser>(u',', true);
    case ParserMid:
        return std::make_unique<CsvParser>(u'\t', false);
#ifdef MEATPARSER_HAS_DBF
    case ParserDbf:
        return make<DbfParser>();
#endif
#ifdef MEATPARSER_HAS_EXIF
    case ParserExif:
        return make<ExifParser>();
#endif
#ifdef MEATPARSER_HAS_GPX
    case ParserGpx:
        return make<GpxParser>();
#endif
#ifdef MEATPARSER_HAS_QEX
    case ParserQex:
        return make<QexParser>();
#endif
#ifdef MEATPARSER_HAS_MIF
    case ParserMif:
        return make<MifParser>();
#endif
#ifdef MEATPARSER_HAS_OV2
    case ParserOv2:
        return make<Ov2Parser>();
#endif
#ifdef MEATPARSER_HAS_SHP
    case ParserShp:
        return make<ShpParser>();
#endif
#ifdef MEATPARSER_HAS_GDAL
    case ParserGdal:
        return make<GdalParser>();
#endif
    default:
        return nullptr;
    }
}

}  // namespace meatparser
