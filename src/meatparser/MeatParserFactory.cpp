// createMeatParser: the one place that knows every parser class.
//
// Each parser lives in meatparser/<Class>.h and .cpp, in the namespace
// meatparser_private, with a default constructor. A parser joins the factory
// as soon as its header is in the tree (the build defines MEATPARSER_HAS_<NAME>
// then, see CMakeLists.txt); until then its code gives no parser.
#include "meatparser/CsvParser.h"
#include "meatparser/MeatParser.h"

#ifdef MEATPARSER_HAS_DBF
#include "meatparser/DbfParser.h"
#endif
#ifdef MEATPARSER_HAS_EXIF
#include "meatparser/ExifParser.h"
#endif
#ifdef MEATPARSER_HAS_GPX
#include "meatparser/GpxParser.h"
#endif
#ifdef MEATPARSER_HAS_QEX
#include "meatparser/QexParser.h"
#endif
#include "meatparser/MidParser.h"
#include "meatparser/MifParser.h"
#ifdef MEATPARSER_HAS_OV2
#include "meatparser/Ov2Parser.h"
#endif
#ifdef MEATPARSER_HAS_SHP
#include "meatparser/ShpParser.h"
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
        return make<MidParser>();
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
    case ParserMif:
        return make<MifParser>();
#ifdef MEATPARSER_HAS_OV2
    case ParserOv2:
        return make<Ov2Parser>();
#endif
#ifdef MEATPARSER_HAS_SHP
    case ParserShp:
        return make<ShpParser>();
#endif
    default:
        return nullptr;
    }
}

}  // namespace meatparser
