/*
 * Reads one vector layer through GDAL as a stream of records. open() registers drivers, opens the
 * dataset and the layer, builds a WGS 84 transform when the layer has a coordinate system, lists
 * the fields as columns and fetches the first feature into pending. Each next() turns the pending
 * feature into the record's values and parts, then fetches the feature after it, so one feature is
 * held ahead of the caller. Geometry goes through collect() and convertPart() into parts grouped
 * by kind in Collected, and readFeature() keeps only one kind. GDAL's messages go to the log
 * through a global handler, and Messages scopes also keep failure texts for error_.
 */
#include "meatparser/GdalParser.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "meatparser/LineBreaks.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

namespace meatparser_private {

namespace {

// The recipe that coordinates starts with; setProperty() keeps it when it is handed an empty text
// or when the layer has its own coordinate system.
constexpr const char* defaultRecipe = "[Format( 3 )]";

// Whatever GDAL says outside a reading scope goes to the log.
void CPL_STDCALL logMessage(CPLErr level, CPLErrorNum, const char* message)
{
    // Debug chatter is dropped; every other level, warnings included, is logged as a warning.
    if (level == CE_Debug)
        return;
    zarn::logger().warning("GDAL: %s", message ? message : "");
}

// GDAL's drivers are registered in two steps. Registering every driver
// runs the registration code of some two hundred formats and keeps those
// pages of the library in memory (several MB for the whole run); the
// vector formats most sources use come first, each in GDAL's own order and
// none of them preceded there by another driver that claims the same files,
// and a dataset none of them opens is tried again with every driver.
void registerCommonDrivers()
{
    // call_once runs the registrations a single time per process, even when several threads open
    // sources at once.
    static std::once_flag once;
    std::call_once(once, [] {
        // The handler is installed before any driver registers, so messages from registration
        // already reach the log instead of the standard streams.
        CPLSetErrorHandler(logMessage);
        RegisterOGRShape();
        RegisterOGRTAB();
        RegisterOGRCSV();
        RegisterOGRGPX();
        RegisterOGRLIBKML();
        RegisterOGRKML();
        RegisterOGRGeoJSON();
        RegisterOGRGeoJSONSeq();
        RegisterOGRESRIJSON();
        RegisterOGRTopoJSON();
        RegisterOGRGeoPackage();
        RegisterOGRPG();
        RegisterOGROpenFileGDB();
        RegisterOGRFlatGeobuf();
    });
}

void registerAllDrivers()
{
    static std::once_flag once;
    // Called only after the common drivers fail to open a dataset, so most runs never pay for the
    // full registration.
    std::call_once(once, [] { GDALAllRegister(); });
}

// Vector data only and read-only; verbose errors make GDAL say why an open failed, which Messages
// then keeps for the error text.
constexpr unsigned openFlags = GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR;

// While alive, GDAL's failures of this thread are kept (for the error text)
// and logged.
class Messages {
public:
    // The pushed handler is per thread and receives this object as its user data; the destructor
    // pops it, which restores whatever handler was active before.
    Messages() { CPLPushErrorHandlerEx(keep, this); }
    ~Messages() { CPLPopErrorHandler(); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    // The failures met, joined with spaces; "" when none.
    const std::string& failures() const { return text; }

private:
    // Logs each non-debug message, and appends only failures and fatal errors to the kept text, so
    // warnings reach the log but never the error reason.
    static void CPL_STDCALL keep(CPLErr level, CPLErrorNum number, const char* message)
    {
        if (level == CE_Debug)
            return;
        logMessage(level, number, message);
        auto* self = static_cast<Messages*>(CPLGetErrorHandlerUserData());
        if (level >= CE_Failure && self && message) {
            if (!self->text.empty())
                self->text += ' ';
            self->text += message;
        }
    }
    std::string text;
};

// Appends the reason after one space; an empty reason leaves the text unchanged.
std::string withReason(std::string text, const std::string& reason)
{
    if (!reason.empty())
        text += " " + reason;
    return text;
}

int32_t kindOfType(OGRwkbGeometryType type)
{
    // Flattening drops Z and M, so a PointZ or LineStringM maps like its plain type; types with no
    // single kind, such as a generic collection, give 0 and leave the kind to each record.
    switch (OGR_GT_Flatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
        return meatparser::ParserKindIcon;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
        return meatparser::ParserKindLine;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
    case wkbTriangle:
    case wkbTIN:
    case wkbPolyhedralSurface:
        return meatparser::ParserKindArea;
    default:
        return 0;
    }
}

// The shortest decimal text that reads back as the value, never in exponent
// form.
std::string realText(double value)
{
    char buffer[400];
    // Fixed format without a precision yields the shortest digits that read back exactly: 0.1
    // gives "0.1" and 1e20 gives twenty-one digits. 400 bytes hold the longest fixed form a double
    // can have.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return std::to_string(value);
    return std::string(buffer, result.ptr);
}

std::string timeText(int hour, int minute, float second)
{
    char text[32];
    const int whole = int(second);
    // The fraction is rounded to milliseconds: a second of 5.25 gives 5 and 250, printed as
    // "05.250". A fraction that rounds to 0 or to 1000 prints no decimals, so 7.9997 prints as
    // "07".
    const int millis = int((second - float(whole)) * 1000.0f + 0.5f);
    if (millis > 0 && millis < 1000)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", hour, minute, whole, millis);
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, whole);
    return text;
}

// GDAL's time zone flag: 0 unknown, 1 local, 100 UTC, else 100 + quarter hours.
std::string zoneText(int flag)
{
    // Examples: 100 gives "Z"; 104 is four quarters ahead, giving "+01:00"; 98 is two quarters
    // behind, giving "-00:30"; 0 and 1 give no suffix.
    if (flag == 100)
        return "Z";
    if (flag <= 1)
        return "";
    const int quarters = flag - 100;
    const int minutes = quarters < 0 ? -quarters * 15 : quarters * 15;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", quarters < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

std::string dateTimeText(OGRFeature& feature, int field, OGRFieldType type)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, zone = 0;
    float second = 0;
    // When GDAL cannot split the field into parts, its own string form of the field is used
    // instead.
    if (!feature.GetFieldAsDateTime(field, &year, &month, &day, &hour, &minute, &second, &zone))
        return feature.GetFieldAsString(field);
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    // A date-only field prints just the date and a time-only field just the time; a full date-time
    // joins both with "T" and adds the zone suffix.
    if (type == OFTDate)
        return date;
    if (type == OFTTime)
        return timeText(hour, minute, second);
    return std::string(date) + "T" + timeText(hour, minute, second) + zoneText(zone);
}

int32_t columnType(OGRFieldType type)
{
    // Time-only fields fall to the default and become text columns; only Date and DateTime map to
    // the date column type.
    switch (type) {
    case OFTInteger:
    case OFTInteger64:
        return meatparser::ColumnInteger;
    case OFTReal:
        return meatparser::ColumnReal;
    case OFTDate:
    case OFTDateTime:
        return meatparser::ColumnDate;
    default:
        return meatparser::ColumnText;
    }
}

}  // namespace

// The parts of one feature by kind, each with whether a vertex failed.
struct GdalParser::Collected {
    // One ring, line or point after conversion; failed is set when a vertex could not be
    // converted, and finishPart() receives it together with the points.
    struct Part {
        meatparser::MeatPart points;
        bool failed = false;
    };
    std::vector<Part> byKind[3];  // icon, line, area
    // The kind of the first part added, whichever slot it went to; 0 means no part was collected.
    int32_t firstKind = 0;

    // Icon goes to slot 0 and line to slot 1; every other kind value goes to slot 2, the area
    // slot.
    static size_t slot(int32_t kind) { return kind == meatparser::ParserKindIcon ? 0 : kind == meatparser::ParserKindLine ? 1 : 2; }
    void add(int32_t kind, Part part)
    {
        if (firstKind == 0)
            firstKind = kind;
        byKind[slot(kind)].push_back(std::move(part));
    }
    bool has(int32_t kind) const { return !byKind[slot(kind)].empty(); }
};

GdalParser::GdalParser() : coordinates(defaultRecipe) {}

GdalParser::~GdalParser()
{
    close();
}

bool GdalParser::open(const std::u16string& path)
{
    // Closing first means a parser can be reopened on a new path without leaking the previous
    // dataset, transform or pending feature.
    close();
    registerCommonDrivers();
    std::string name = zarn::toNarrow(path);
    std::string wanted;
    // The last '|' splits off a layer name: "data.gpkg|roads" opens "data.gpkg" and reads its
    // layer "roads". A path with no '|' reads the first layer.
    const size_t bar = name.rfind('|');
    if (bar != std::string::npos) {
        wanted = name.substr(bar + 1);
        name.resize(bar);
    }
    {
        // This scope ends before the second try, so its failure texts are only logged; the error
        // reason reported comes from messages, which covers the retry and the rest of open().
        Messages firstTry;  // logged; the reason comes from the try with every driver
        source = GDALDataset::Open(name.c_str(), openFlags);
    }
    Messages messages;
    if (!source) {
        registerAllDrivers();
        source = GDALDataset::Open(name.c_str(), openFlags);
    }
    // Each failure path here builds its reason first and assigns error_ only after close() has
    // reset the parser.
    if (!source) {
        const std::string reason =
            withReason("Can't open '" + name + "' as vector data.", messages.failures());
        close();
        error_ = reason;
        return false;
    }
    properties_[u"DATASET"] = zarn::toWide(name);
    if (source->GetDriver())
        properties_[u"DRIVER"] = zarn::toWide(source->GetDriver()->GetDescription());
    if (wanted.empty()) {
        // Without a layer name, layer 0 is read; a dataset with no layers counts as a failure even
        // though GDAL opened it.
        layer = source->GetLayerCount() > 0 ? source->GetLayer(0) : nullptr;
        if (!layer) {
            const std::string reason = "'" + name + "' holds no vector layer.";
            close();
            error_ = reason;
            return false;
        }
    } else {
        layer = source->GetLayerByName(wanted.c_str());
        if (!layer) {
            const std::string reason = withReason(
                "'" + name + "' has no layer named '" + wanted + "'.", messages.failures());
            close();
            error_ = reason;
            return false;
        }
    }
    const std::string layerTitle = layer->GetName();
    properties_[u"LAYER"] = zarn::toWide(layerTitle);

    if (const OGRSpatialReference* own = layer->GetSpatialRef()) {
        OGRSpatialReference from(*own);
        // Both sides use the traditional GIS axis order, so after the transform x is longitude and
        // y is latitude, whatever axis order the source system declares.
        from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        OGRSpatialReference wgs84;
        wgs84.SetWellKnownGeogCS("WGS84");
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        transform = OGRCreateCoordinateTransformation(&from, &wgs84);
        if (!transform) {
            const std::string reason =
                withReason("The coordinate system of layer '" + layerTitle +
                               "' cannot be transformed to WGS 84.",
                           messages.failures());
            close();
            error_ = reason;
            return false;
        }
    }

    OGRFeatureDefn* definition = layer->GetLayerDefn();
    for (int i = 0; i < definition->GetFieldCount(); ++i) {
        const OGRFieldDefn* field = definition->GetFieldDefn(i);
        // One column per field in layer-definition order; readValues() relies on this order by
        // using the column index as the field index.
        columns_.emplace_back(zarn::toWide(field->GetNameRef()), columnType(field->GetType()),
                              field->GetWidth(), field->GetPrecision());
    }
    // Forcing the count may make a driver scan the whole layer. GDAL gives -1 when it cannot
    // count; that becomes 0, and counts above INT32_MAX are clamped.
    const GIntBig features = layer->GetFeatureCount(TRUE);
    count_ = features < 0 ? 0 : features > INT32_MAX ? INT32_MAX : int32_t(features);
    // When the declared geometry type has a kind, it is set for the whole layer up front; records
    // may still choose another kind in readFeature().
    layerKind = kindOfType(layer->GetGeomType());
    if (layerKind != 0)
        setKind(layerKind, 0);
    // Positions the layer at its start and loads the first feature into pending; a layer with no
    // readable feature still opens, with a count of 0.
    layer->ResetReading();
    fetchPending();
    if (!pending)
        count_ = 0;
    return true;
}

void GdalParser::close()
{
    // Each handle is destroyed only when present, and every pointer is reset afterwards, so
    // close() can run again on a closed parser, as open() and the destructor do.
    MeatParser::close();
    if (pending)
        OGRFeature::DestroyFeature(pending);
    pending = nullptr;
    if (transform)
        OGRCoordinateTransformation::DestroyCT(transform);
    transform = nullptr;
    if (source) {
        // Routes messages from closing the dataset through a handler that logs them.
        Messages messages;
        GDALClose(source);
        // A layer read feature by feature leaves its many small blocks free
        // between the importer's; they go back to the system before the
        // writers make their large tables.
        malloc_trim(0);
    }
    source = nullptr;
    layer = nullptr;
    layerKind = 0;
    // Restores the recipe state for the next open; a recipe set for this source does not carry
    // over.
    coordinates.reset();
}

void GdalParser::fetchPending()
{
    Messages messages;
    // With no layer, pending stays null, which next() treats as the end of data.
    pending = layer ? layer->GetNextFeature() : nullptr;
}

bool GdalParser::rewind()
{
    if (!layer)
        return false;
    // The held feature is released before the layer restarts, so the first feature is fetched
    // afresh; this returns true even for an empty layer, where pending stays null.
    if (pending)
        OGRFeature::DestroyFeature(pending);
    pending = nullptr;
    layer->ResetReading();
    fetchPending();
    return true;
}

bool GdalParser::provides(int32_t aspect) const
{
    return aspect == meatparser::AspectColumns || aspect == meatparser::AspectGeometry ||
           aspect == meatparser::AspectValues;
}

std::string GdalParser::property(int32_t which) const
{
    if (which == meatparser::PropertyRecipe)
        return coordinates.recipe();
    return MeatParser::property(which);
}

bool GdalParser::setProperty(int32_t which, const std::string& text)
{
    if (which == meatparser::PropertyPreferredKind) {
        // atoi gives 0 for a text that is no number, and 0 means no preference: each record then
        // takes its first kind.
        preferredKind = std::atoi(text.c_str());
        return true;
    }
    if (which != meatparser::PropertyRecipe)
        return false;
    // A layer with its own coordinate system needs no recipe; an empty one
    // keeps the default.
    if (!transform && !text.empty())
        coordinates.setRecipe(text);
    return true;
}

bool GdalParser::next()
{
    clearRecord();
    if (!pending)
        return false;
    // The feature is taken out of pending before it is read, so pending never points to a
    // destroyed feature. The result tells whether a further feature waits, not whether this one
    // was read.
    OGRFeature* feature = pending;
    pending = nullptr;
    readFeature(*feature);
    OGRFeature::DestroyFeature(feature);
    fetchPending();
    return pending != nullptr;
}

void GdalParser::readFeature(OGRFeature& feature)
{
    // Values are read first, so a feature with no or empty geometry still yields its attribute
    // values.
    readValues(feature);
    const OGRGeometry* geometry = feature.GetGeometryRef();
    if (!geometry || geometry->IsEmpty())
        return;
    Collected found;
    if (geometry->hasCurveGeometry()) {
        // Curved geometries are converted to straight segments first; the copy is owned here and
        // freed after collecting, since parts store only converted points.
        std::unique_ptr<OGRGeometry> linear(geometry->getLinearGeometry());
        if (linear)
            collect(*linear, found);
    } else {
        collect(*geometry, found);
    }
    if (found.firstKind == 0)
        return;
    // Example: a collection holding a point and then a polygon yields the icon part when no
    // preference is set, and the polygon's rings when the area kind is preferred; parts of the
    // other kinds are dropped.
    const int32_t kind = preferredKind != 0 && found.has(preferredKind) ? preferredKind : found.firstKind;
    setKind(kind, 0);
    // Only the chosen slot is handed on, each part in the order collect() met it.
    for (Collected::Part& part : found.byKind[Collected::slot(kind)])
        finishPart(part.points, part.failed);
}

void GdalParser::collect(const OGRGeometry& geometry, Collected& into)
{
    if (geometry.IsEmpty())
        return;
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    Collected::Part part;
    switch (type) {
    case wkbPoint:
    case wkbLineString:
    case wkbLinearRing: {
        // A point becomes a one-vertex icon part; a line string or a bare ring becomes one line
        // part.
        part.failed = !convertPart(geometry, part.points);
        into.add(type == wkbPoint ? meatparser::ParserKindIcon : meatparser::ParserKindLine,
                 std::move(part));
        return;
    }
    case wkbPolygon:
    case wkbTriangle: {
        // Each ring, exterior first and then holes, becomes its own area part; a triangle is
        // iterated as the polygon it derives from.
        for (const OGRLinearRing* ring : *geometry.toPolygon()) {
            Collected::Part one;
            one.failed = !convertPart(*ring, one.points);
            into.add(meatparser::ParserKindArea, std::move(one));
        }
        return;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        // Members are collected recursively, so nested collections flatten into parts, and their
        // kinds follow the members, not the container.
        for (const OGRGeometry* member : *geometry.toGeometryCollection())
            if (member)
                collect(*member, into);
        return;
    case wkbPolyhedralSurface:
    case wkbTIN:
        // Each face of a polyhedral surface or TIN is collected as a polygon, giving one area part
        // per ring.
        for (const OGRPolygon* member : *geometry.toPolyhedralSurface())
            if (member)
                collect(*member, into);
        return;
    default:
        // Other types, such as curves, add nothing; readFeature() linearises curved geometries
        // before they arrive here.
        return;
    }
}

bool GdalParser::convertPart(const OGRGeometry& shape, meatparser::MeatPart& part)
{
    std::vector<double> xs, ys;
    if (wkbFlatten(shape.getGeometryType()) == wkbPoint) {
        xs.push_back(shape.toPoint()->getX());
        ys.push_back(shape.toPoint()->getY());
    } else {
        const OGRSimpleCurve* curve = shape.toSimpleCurve();
        const int n = curve->getNumPoints();
        xs.resize(size_t(n));
        ys.resize(size_t(n));
        // Only x and y are copied out, which is where Z and M are dropped.
        curve->getPoints(xs.data(), sizeof(double), ys.data(), sizeof(double));
    }
    std::vector<int> ok(xs.size(), TRUE);
    if (transform) {
        Messages messages;
        // The transform works in place on the whole vertex list and flags each vertex that failed
        // in ok; its messages are logged through the Messages scope.
        transform->Transform(xs.size(), xs.data(), ys.data(), nullptr, ok.data());
    }
    part.reserve(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        meatparser::MeatPoint point{0, 0};
        // Stops at the first vertex that either the transform or the recipe could not convert, and
        // returns false.
        if (!ok[i] || !coordinates.convert(xs[i], ys[i], point))
            return false;
        part.push_back(point);
    }
    return true;
}

void GdalParser::readValues(OGRFeature& feature)
{
    const size_t n = columns_.size();
    // Every column starts empty, so a field that is unset or null stays an empty text.
    values_.assign(n, std::u16string());
    OGRFeatureDefn* definition = feature.GetDefnRef();
    for (size_t i = 0; i < n; ++i) {
        const int field = int(i);
        if (!feature.IsFieldSetAndNotNull(field))
            continue;
        const OGRFieldType type = definition->GetFieldDefn(field)->GetType();
        std::string text;
        switch (type) {
        case OFTInteger:
            text = std::to_string(feature.GetFieldAsInteger(field));
            break;
        case OFTInteger64:
            text = std::to_string(feature.GetFieldAsInteger64(field));
            break;
        case OFTReal:
            text = realText(feature.GetFieldAsDouble(field));
            break;
        case OFTDate:
        case OFTTime:
        case OFTDateTime:
            text = dateTimeText(feature, field, type);
            break;
        default:
            text = feature.GetFieldAsString(field);
            break;
        }
        values_[i] = zarn::toWide(text);
        // Line breaks inside a value are flattened, so a value always fits on one line.
        meatparser::flattenLineBreaks(values_[i]);
    }
}

}  // namespace meatparser_private
