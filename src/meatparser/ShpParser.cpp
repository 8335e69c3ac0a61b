/*
 * Reads the geometry of a shapefile through shapelib, using the file hooks of a ShapelibFiles
 * member so that memory files and the library's messages are handled there. open checks the
 * header's shape type and takes the record count. next reads records by index, read, converts each
 * vertex through coordinates under the current recipe and splits parts at the part starts. Each
 * library call runs inside a Scope, and the messages it gathers are taken afterwards so that they
 * do not carry over to the next call.
 */
#include "meatparser/ShpParser.h"

#include "zarn/text.h"

namespace meatparser_private {

using meatparser::ShapelibFiles;

namespace {

constexpr const char* defaultRecipe = "[Format( 3 )]";
constexpr const char* noteUnreadable = "Shape records left out because they could not be read";

// The kind of a header shape type, 0 for a type outside the table.
int32_t kindOfShapeType(int32_t type, bool& multipoint)
{
    // Z and M variants map like the plain types; readShape reads only their x and y.
    multipoint = false;
    switch (type) {
    case SHPT_MULTIPOINT:
    case SHPT_MULTIPOINTZ:
    case SHPT_MULTIPOINTM:
        multipoint = true;
        return meatparser::ParserKindIcon;
    case SHPT_POINT:
    case SHPT_POINTZ:
    case SHPT_POINTM:
        return meatparser::ParserKindIcon;
    case SHPT_ARC:
    case SHPT_ARCZ:
    case SHPT_ARCM:
        return meatparser::ParserKindLine;
    case SHPT_POLYGON:
    case SHPT_POLYGONZ:
    case SHPT_POLYGONM:
        return meatparser::ParserKindArea;
    default:
        return 0;
    }
}

}  // namespace

ShpParser::ShpParser() : coordinates(defaultRecipe) {}

ShpParser::~ShpParser()
{
    close();
}

bool ShpParser::open(const std::u16string& path)
{
    close();
    const std::string name = zarn::toNarrow(path);
    {
        ShapelibFiles::Scope scope(shapelib);
        // The scope must live through the call so that the error hook reaches this object's
        // messages.
        handle = SHPOpenLL(name.c_str(), "rb", shapelib.hooks());
    }
    if (!handle) {
        std::string messages = shapelib.takeMessages();
        std::string missing = name;
        // The index is what is missing when the main file is there.
        if (shapelib.exists(name) && !shapelib.exists(ShapelibFiles::companion(name, "shx")) &&
            !shapelib.exists(ShapelibFiles::companion(name, "SHX")))
            missing = ShapelibFiles::companion(name, "shx");
        close();
        error_ = "Can't open file '" + missing + "'.";
        if (!messages.empty())
            error_ += " " + messages;
        return false;
    }
    int records = 0;
    int shapeType = 0;
    double minimum[4], maximum[4];
    SHPGetInfo(handle, &records, &shapeType, minimum, maximum);
    const int32_t kind = kindOfShapeType(shapeType, multipoint);
    if (kind == 0) {
        close();
        error_ = "Unknown entity type.";
        return false;
    }
    // Messages from a successful open are dropped, not reported.
    shapelib.takeMessages();
    type = shapeType;
    // A negative count from the library reads as an empty file.
    count_ = records < 0 ? 0 : records;
    read = 0;
    setKind(kind, 0);
    return true;
}

void ShpParser::close()
{
    MeatParser::close();
    if (handle) {
        ShapelibFiles::Scope scope(shapelib);
        SHPClose(handle);
        handle = nullptr;
    }
    shapelib.takeMessages();
    read = 0;
    type = 0;
    multipoint = false;
    coordinates.reset();
}

bool ShpParser::rewind()
{
    read = 0;
    return true;
}

bool ShpParser::provides(int32_t aspect) const
{
    // Only geometry is provided.
    return aspect == meatparser::AspectGeometry;
}

std::string ShpParser::property(int32_t which) const
{
    if (which == meatparser::PropertyRecipe)
        return coordinates.recipe();
    return MeatParser::property(which);
}

bool ShpParser::setProperty(int32_t which, const std::string& text)
{
    if (which != meatparser::PropertyRecipe)
        return false;
    coordinates.setRecipe(text);
    return true;
}

bool ShpParser::next()
{
    // The record keeps the file's style; only parts and notes change.
    clearRecord();
    if (count_ < 0 || !handle || read >= count_)
        return false;
    SHPObject* shape = nullptr;
    {
        ShapelibFiles::Scope scope(shapelib);
        shape = SHPReadObject(handle, read);
    }
    // read advances before the outcome is known, so an unreadable record is noted and skipped, and
    // the walk goes on to the next index.
    ++read;
    shapelib.takeMessages();
    if (!shape) {
        noteRecord(noteUnreadable);
        return read < count_;
    }
    // A null shape gives a record with no parts and no note.
    if (shape->nSHPType != SHPT_NULL)
        readShape(*shape);
    SHPDestroyObject(shape);
    return read < count_;
}

void ShpParser::readShape(const SHPObject& shape)
{
    const int vertices = shape.nVertices;
    // A shape without vertices or without coordinate arrays gives no parts.
    if (vertices <= 0 || !shape.padfX || !shape.padfY)
        return;
    meatparser::MeatPart part;
    bool failed = false;
    // A vertex that fails conversion is left out and marks its part as failed; the flag is cleared
    // after each part is handed to finishPart.
    auto take = [&](int i) {
        meatparser::MeatPoint point{0, 0};
        if (coordinates.convert(shape.padfX[i], shape.padfY[i], point))
            part.push_back(point);
        else
            failed = true;
    };
    // Each point of a multipoint becomes a part of its own, with its own failure flag.
    if (multipoint) {
        for (int i = 0; i < vertices; ++i) {
            take(i);
            finishPart(part, failed);
            failed = false;
        }
        return;
    }
    part.reserve(size_t(vertices));
    // A part ends before every part start after the first; starts that do
    // not lie within the vertices in rising order are passed over.
    int partIndex = 1;
    // With part starts 0, 3 and 5 over 7 vertices, parts close before vertices 3 and 5 and at the
    // end, which gives three parts. With starts 0, 5 and 3, the 3 is reached only at vertex 5,
    // does not equal it, and is passed over.
    for (int i = 0; i < vertices; ++i) {
        while (partIndex < shape.nParts && shape.panPartStart && shape.panPartStart[partIndex] <= i) {
            if (shape.panPartStart[partIndex] == i && i > 0) {
                finishPart(part, failed);
                failed = false;
            }
            ++partIndex;
        }
        take(i);
    }
    // The last part ends at the final vertex.
    finishPart(part, failed);
}

}  // namespace meatparser_private
