#pragma once
// Connections over GIS files. The file's own geometry gives each record's
// positions (already in map units), so no coordinate columns are needed; a
// record's style comes either from the configured styles or from the style
// the source itself carries.
//
// Formats that keep geometry and attributes in two files (shapefile with
// dBase, MIF with MID) use two parsers stepped in lockstep, record i of one
// belonging with record i of the other; the others use one parser for both.
// The open string is the source path without its extension (GdalConnection:
// the dataset as GDAL takes it, optionally "|" and a layer name).
//
//   class              geometry / attribute parser   main  companion  coords  styles
//   ArcinfoConnection  shapefile / dBase              shp   dbf        2       1
//   MapinfoConnection  MIF / MID                      mif   mid        0       2
//   Ov2Connection      OV2 (one parser)               ov2   -          0       1
//   QexConnection      editable XML (one parser)      xml   -          0       2
//   GpxConnection      GPX (one parser)               gpx   -          0       1
//   GdalConnection     any GDAL vector layer          -     -          2       1
//
// Style mode 1: a record's configured style is chosen by the value of the
// style column; 2: by the distinct name of the record's own source style. In
// both, only when the configured default style has the kind of the record's
// source style; otherwise the source style is used as it is.
//
// A record becomes one element per part: icons and texts at the part's first
// point, lines and areas carrying the part's point list (GisPointList.h). A
// record the source marks as left out adds nothing; problems the parsers
// note are counted in the connection's warnings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/ImportDataConnection.h"

namespace meatparser {
class MeatParser;
}

namespace tobrin {

class GisConnection : public import::ImportDataConnection {
public:
    // attributeCode -1: one parser gives geometry and attributes.
    GisConnection(std::string identifier, std::u16string caption, int32_t geometryCode,
                  int32_t attributeCode);
    ~GisConnection() override;

    std::u16string sourceTitle(const std::u16string& openConfig) const override;
    bool open(const std::u16string& openConfig) override;
    void close() override;
    bool isOpen() const override { return opened; }
    std::string lastError() const override;
    std::vector<std::u16string> columnNames() const override;
    int32_t count() const override;
    std::set<std::u16string> distinctValues(const std::u16string& column, int32_t limit,
                                            int32_t meaning = 0) override;
    int32_t coordinateMode() const override { return 0; }
    void setCoordinateColumns(const std::string& recipe,
                              const std::vector<std::u16string>& columnNames) override;
    int32_t supportedMeanings() const override;
    int32_t styleMode() const override { return 1; }
    void setStyles(const styles::StyleList& styles, const std::u16string& styleColumnName) override;
    void buildDistinctStyles(styles::StyleList& styles, const std::u16string& column, int32_t limit,
                             int32_t meaning, bool& complete) override;
    bool next() override;
    std::vector<std::u16string> values() const override;
    void valuesInto(std::vector<std::u16string>& out) const override;

    // Empty: the open string names the file as it is.
    virtual std::u16string mainExtension() const = 0;
    // Empty for one-file formats.
    virtual std::u16string companionExtension() const { return {}; }

protected:
    // Over parsers made elsewhere (attributes null: the geometry parser gives
    // the attributes too).
    GisConnection(std::string identifier, std::u16string caption,
                  std::unique_ptr<meatparser::MeatParser> geometry,
                  std::unique_ptr<meatparser::MeatParser> attributes);
    bool paired() const { return !companionExtension().empty(); }
    // Called by open between opening the main file and the companion file,
    // when the main file opened.
    virtual void prepareCompanion() {}
    // A failure of the connection itself, shown by lastError.
    void addOpenError(const std::string& text);
    meatparser::MeatParser* geometry() const { return geometryParser.get(); }
    meatparser::MeatParser* attributes() const { return attributeParser; }

private:
    bool openParser(meatparser::MeatParser* parser, const std::u16string& path,
                    const std::u16string& extension);
    // Steps both parsers once; false when either has no record left.
    bool stepBoth();
    const styles::ImportStyle& recordStyle();
    const std::u16string& attributeValue(int32_t column) const;
    void addElements(const magma::MpvBase<int32_t>& element, const styles::ImportStyle& style);

    std::unique_ptr<meatparser::MeatParser> geometryParser;
    std::unique_ptr<meatparser::MeatParser> ownAttributeParser;
    meatparser::MeatParser* attributeParser = nullptr;
    std::string missingReader;
    int64_t recordNumber = 0;
    bool opened = false;
    bool hasMore = false;
};

class ArcinfoConnection : public GisConnection {
public:
    ArcinfoConnection(std::string identifier, std::u16string caption);
    bool open(const std::u16string& openConfig) override;
    std::vector<std::u16string> columnNames() const override;
    int32_t coordinateMode() const override { return 2; }
    void setCoordinateColumns(const std::string& recipe,
                              const std::vector<std::u16string>& columnNames) override;
    std::u16string mainExtension() const override { return u"shp"; }
    std::u16string companionExtension() const override { return u"dbf"; }
};

class MapinfoConnection : public GisConnection {
public:
    MapinfoConnection(std::string identifier, std::u16string caption);
    bool open(const std::u16string& openConfig) override;
    int32_t styleMode() const override { return 2; }
    std::u16string mainExtension() const override { return u"mif"; }
    std::u16string companionExtension() const override { return u"mid"; }

protected:
    // The MID is read with the MIF header's delimiter, character set and
    // column count; a pair whose object and row counts differ is refused.
    void prepareCompanion() override;
};

class Ov2Connection : public GisConnection {
public:
    Ov2Connection(std::string identifier, std::u16string caption);
    std::u16string mainExtension() const override { return u"ov2"; }
};

class QexConnection : public GisConnection {
public:
    QexConnection(std::string identifier, std::u16string caption);
    int32_t styleMode() const override { return 2; }
    std::u16string mainExtension() const override { return u"xml"; }
};

class GpxConnection : public GisConnection {
public:
    GpxConnection(std::string identifier, std::u16string caption);
    std::u16string mainExtension() const override { return u"gpx"; }
};

// Any vector layer GDAL reads. A layer with its own coordinate system is
// transformed to WGS 84 and needs no recipe; one without takes the
// configured recipe. A record holding several kinds gives the parts of the
// configured kind.
class GdalConnection : public GisConnection {
public:
    GdalConnection(std::string identifier, std::u16string caption);
    // "GDAL: " + dataset, layer and GDAL's driver once open (the open string
    // before), with any password in a connection string hidden.
    std::u16string sourceTitle(const std::u16string& openConfig) const override;
    int32_t coordinateMode() const override { return 2; }
    void setCoordinateColumns(const std::string& recipe,
                              const std::vector<std::u16string>& columnNames) override;
    void setStyles(const styles::StyleList& styles, const std::u16string& styleColumnName) override;
    std::u16string mainExtension() const override { return {}; }
};

}  // namespace tobrin
