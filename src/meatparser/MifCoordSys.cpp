/*
 * Turns the CoordSys clause of a MIF header into a recipe, a string of bracketed steps, using a
 * table of ellipsoids by id, a table of distance units by name and the datum table searched by
 * findMifDatum. mifCoordSysRecipe reads tokens in order from a MifLine: either NonEarth Units,
 * giving a Flatten step, or Earth Projection with a type and a datum, where readDatum writes the
 * Delta step and picks the ellipsoid before the projection step is written. A unit whose factor is
 * not 1 adds a Linear step at the end; any failure returns false with a reason.
 */
#include "meatparser/MifCoordSys.h"

#include <cctype>

#include "meatparser/MifLine.h"
#include "zarn/format.h"

namespace meatparser_private {

namespace {

// Entries are found by id, not by position; ids 48 and 49 have no entry, so findMifEllipsoid
// returns null for them.
const MifEllipsoid ellipsoids[] = {
    {0, "GRS 80", 6378137, 6356752.314},
    {1, "WGS 72", 6378135, 6356750.52},
    {2, "Australian National", 6378160, 6356774.719},
    {3, "Krassovsky 1940", 6378245, 6356863.019},
    {4, "International 1924", 6378388, 6356911.946},
    {5, "Hayford", 6378388, 6356911.946},
    {6, "Clarke 1880", 6378249.145, 6356514.87},
    {7, "Clarke 1866", 6378206.4, 6356583.8},
    {8, "Clarke 1866 (modified for Michigan)", 6378450.047, 6356826.622},
    {9, "Airy 1830", 6377563.396, 6356256.909},
    {10, "Bessel 1841", 6377397.155, 6356078.963},
    {11, "Everest (modified for India 1830)", 6377276.345, 6356075.413},
    {12, "Sphere", 6370997, 6370997},
    {13, "Airy 1830 (modified for Ireland 1965)", 6377340.189, 6356034.448},
    {14, "Bessel 1841 (modified for Namibia)", 6377483.865, 6356165.383},
    {15, "Clarke 1880 (modified for Arc 1950)", 6378249.145, 6356514.967},
    {16, "Clarke 1880 (modified for Merchich)", 6378249.2, 6356514.997},
    {17, "Everest 1830 (modified for Malaysia)", 6377304.063, 6356103.039},
    {18, "Fischer 1960", 6378166, 6356784.284},
    {19, "Fischer 1960 (modified for South Asia)", 6378155, 6356773.32},
    {20, "Fischer 1968", 6378150, 6356768.337},
    {21, "GRS 67", 6378160, 6356774.516},
    {22, "Helmert 1906", 6378200, 6356818.17},
    {23, "Hough 1960", 6378270, 6356794.343},
    {24, "South American 1969", 6378160, 6356774.719},
    {25, "War Office", 6378300.583, 6356752.27},
    {26, "WGS 60", 6378165, 6356783.287},
    {27, "WGS 66", 6378145, 6356759.769},
    {28, "WGS 84", 6378137, 6356752.314},
    {29, "WGS 84 (MAPINFO Datum 0)", 6378137.01, 6356752.324},
    {30, "Clarke 1880 (modified for IGN)", 6378249.2, 6356515},
    {31, "IAG 75", 6378140, 6356755.304},
    {32, "MERIT 83", 6378137, 6356752.298},
    {33, "New International 1967", 6378157.5, 6356772.228},
    {34, "Walbeck", 6376896, 6355834.847},
    {35, "Bessel 1841 (modified for NGO 1948)", 6377492.018, 6356173.508},
    {36, "Clarke 1858", 6378293.639, 6356617.982},
    {37, "Clarke 1880 (modified for Jamaica)", 6378249.136, 6356514.958},
    {38, "Clarke 1880 (modified for Palestine)", 6378300.79, 6356566.43},
    {39, "Everest 1830 (modified for Timbalai)", 6377298.556, 6356097.55},
    {40, "Everest 1830 (modified for Kalianpur)", 6377301.243, 6356100.228},
    {41, "Indonesian 1974", 6378160, 6356774.504},
    {42, "NWL 9D", 6378145, 6356759.769},
    {43, "NWL 10D", 6378135, 6356750.52},
    {44, "OSU86F", 6378136.2, 6356751.517},
    {45, "OSU91A", 6378136.3, 6356751.616},
    {46, "Plessis 1817", 6376523, 6355862.933},
    {47, "Struve 1860", 6378297, 6356655.847},
    {50, "Everest (modified for Pakistan)", 6377309.613, 6356108.571},
    {51, "ATS77 (Average Terrestrial System 1977)", 6378135, 6356750.305},
};

// A length in the unit divided by its factor gives metres: 1000 ft / 3.2808... is about 304.8 m.
const struct {
    const char* name;
    double perMetre;
} units[] = {
    {"m", 1},
    {"km", 0.001},
    {"mm", 1000},
    {"cm", 100},
    {"mi", 0.0006213711922373339},
    {"yd", 1.0936132983377078},
    {"ft", 3.2808398950131235},
    {"in", 39.37007874015748},
    {"survey foot", 3.2808334366795866},
    {"survey ft", 3.2808334366795866},
    {"nmi", 0.0005399568034557236},
    {"li", 4.970998196513773},
    {"ch", 0.49709981965137734},
};

// Needs equal lengths and compares bytes without case; the cast to unsigned char keeps tolower
// defined for bytes above 127.
bool sameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string linearStep(double factor)
{
    // The factor goes into the first and fourth of six values, zeros elsewhere, printed with 16
    // decimals.
    return zarn::format("[%s( %.16lf,0.0,0.0,%.16lf,0.0,0.0 )]", "Linear", factor, factor);
}

// The datum part of an earth system: the Delta step (or none) and the
// ellipsoid a projection works on.
bool readDatum(MifLine& tokens, int64_t number, std::string& recipe, const MifEllipsoid*& ellipsoid,
               std::string& reason)
{
    ellipsoid = findMifEllipsoid(0);
    double shift[3];
    // Datums 999 and 9999 carry their own ellipsoid id and three shifts in the clause; 9999 is
    // followed by five more values, and only all-zero ones are accepted.
    if (number == 999 || number == 9999) {
        int64_t id = 0;
        if (!tokens.integer(id) || !tokens.real(shift[0]) || !tokens.real(shift[1]) || !tokens.real(shift[2])) {
            reason = zarn::format("datum %d without its ellipsoid and shifts", int(number));
            return false;
        }
        ellipsoid = findMifEllipsoid(id);
        if (!ellipsoid) {
            reason = zarn::format("unknown ellipsoid %lld", static_cast<long long>(id));
            return false;
        }
        if (number == 9999) {
            // A missing value and a non-zero value fail with different reasons.
            for (int i = 0; i < 5; ++i) {
                double v = 0;
                if (!tokens.real(v)) {
                    reason = "datum 9999 without its rotations, scale and prime meridian";
                    return false;
                }
                if (v != 0) {
                    reason = "datum 9999 with rotations, a scale or a prime meridian (seven-parameter "
                             "shifts are not supported)";
                    return false;
                }
            }
        }
    } else {
        const MifDatum* datum = findMifDatum(number);
        // An unknown datum number is not an error: no Delta step is added and the caller goes on
        // with the id 0 ellipsoid set above.
        if (!datum)
            return true;
        ellipsoid = findMifEllipsoid(datum->ellipsoid);
        if (!ellipsoid) {
            reason = zarn::format("unknown ellipsoid %d", int(datum->ellipsoid));
            return false;
        }
        shift[0] = datum->dx;
        shift[1] = datum->dy;
        shift[2] = datum->dz;
    }
    // The shifts are written negated: shifts of 10, -20 and 5 give "-10.0,20.0,-5.0" after a and
    // b.
    recipe += zarn::format("[%s( %.3lf,%.3lf,%.1lf,%.1lf,%.1lf )]", "Delta", ellipsoid->a, ellipsoid->b,
                           -shift[0], -shift[1], -shift[2]);
    return true;
}

}  // namespace

const MifDatum* findMifDatum(int64_t number)
{
    // Returns the first entry with that number, or null.
    for (size_t i = 0; i < mifDatumCount; ++i)
        if (mifDatums[i].number == number)
            return &mifDatums[i];
    return nullptr;
}

const MifEllipsoid* findMifEllipsoid(int64_t id)
{
    for (const MifEllipsoid& e : ellipsoids)
        if (e.id == id)
            return &e;
    return nullptr;
}

double mifUnitFactor(std::string_view name)
{
    for (const auto& u : units)
        if (sameNoCase(name, u.name))
            return u.perMetre;
    // An unknown name gives 1, for which no Linear step is added.
    return 1;
}

bool mifCoordSysRecipe(MifLine& tokens, std::string& recipe, std::string& reason)
{
    // Set first so that every failure leaves "[Null()]"; the Earth steps are built in a separate
    // string and copied in only on success.
    recipe = "[Null()]";
    std::string_view word;
    if (!tokens.token(word)) {
        reason = "no coordinate system after CoordSys";
        return false;
    }
    if (sameNoCase(word, "NonEarth")) {
        std::string_view unit;
        if (!tokens.token(word) || !sameNoCase(word, "Units") || !tokens.token(unit)) {
            reason = "a non-earth system without Units";
            return false;
        }
        // A unit with factor 0.001 (km) gives this Flatten step followed by a Linear step with
        // 0.001.
        recipe = zarn::format("[%s( 0.0 )]", "Flatten");
        double f = mifUnitFactor(unit);
        if (f != 1)
            recipe += linearStep(f);
        return true;
    }
    int64_t type = 0, datum = 0;
    if (!sameNoCase(word, "Earth") || !tokens.token(word) || !sameNoCase(word, "Projection") ||
        !tokens.integer(type) || !tokens.integer(datum)) {
        reason = "a coordinate system that is neither Earth Projection nor NonEarth";
        return false;
    }
    std::string steps;
    const MifEllipsoid* ellipsoid = nullptr;
    if (!readDatum(tokens, datum, steps, ellipsoid, reason))
        return false;
    double factor = 1;
    if (type == 1) {
        // Type 1 adds only this step and keeps factor 1, so no Linear step follows.
        steps += "[Format( 3 )]";
    } else if (type == 8 || (type >= 21 && type <= 24)) {
        std::string_view unit;
        if (!tokens.token(unit)) {
            reason = "a transverse Mercator system without its unit";
            return false;
        }
        factor = mifUnitFactor(unit);
        // Read in clause order: origin longitude, origin latitude, scale, easting, northing.
        double lon0, lat0, scale, easting, northing;
        if (!tokens.real(lon0) || !tokens.real(lat0) || !tokens.real(scale) || !tokens.real(easting) ||
            !tokens.real(northing)) {
            reason = "a transverse Mercator system without its five parameters";
            return false;
        }
        // The step lists a, b, scale, origin latitude then longitude, then northing and easting
        // divided by the unit factor, so a false easting of 500000 ft is written as 152400.000.
        steps += zarn::format("[%s( %.3lf,%.3lf,%.10lf,%.10lf,%.10lf,%.3lf,%.3lf )]", "TMercator", ellipsoid->a,
                              ellipsoid->b, scale, lat0, lon0, northing / factor, easting / factor);
    } else {
        reason = zarn::format("projection type %lld is not supported", static_cast<long long>(type));
        return false;
    }
    // Appended after the projection step, so it is always the last step of the recipe.
    if (factor != 1)
        steps += linearStep(factor);
    recipe = steps;
    return true;
}

}  // namespace meatparser_private
