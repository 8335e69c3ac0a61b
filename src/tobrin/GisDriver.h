#pragma once
// The driver of the GIS file sources, in this order:
//   "ZARNGIS_GPX"           GpxConnection      "GPS Exchange Driver [GPX]"
//   "ZARNGIS_OV2"           Ov2Connection      "TomTom POI Driver [OV2]"
//   "ZARNGIS_ARCINFO"       ArcinfoConnection  "ArcInfo Driver [SHP/DBF/SHX]"
//   "ZARNGIS_MAPINFO"       MapinfoConnection  "MapInfo Driver [MIF/MID]"
//   "ZARNGIS_EDITABLE_XML"  QexConnection      "Quillmoor Editable XML Driver [XML]"
// Its connections convert positions themselves, so releasing one just
// deletes it.
#include <memory>
#include <vector>

#include "import/ImportDataDriver.h"

namespace tobrin {

class GisConnection;

class GisDriver : public import::ImportDataDriver {
public:
    GisDriver();
    ~GisDriver() override;

    std::vector<std::string> identifiers() const override;
    import::ImportDataConnection* createConnection(const std::string& identifier) override;
    void releaseConnection(import::ImportDataConnection* connection) override;
    std::u16string caption(const std::string& identifier) const override;

private:
    std::vector<std::unique_ptr<GisConnection>> made;
};

}  // namespace tobrin
