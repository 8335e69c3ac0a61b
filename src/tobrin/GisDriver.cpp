/*
 * A fixed table pairs each identifier with a caption and a factory. identifiers lists the table in
 * its order, while caption and createConnection look an identifier up by exact match. Each
 * connection createConnection makes is owned by the driver in made, and the caller gets a raw
 * pointer to it. releaseConnection destroys the connection with that pointer.
 */
#include "tobrin/GisDriver.h"

#include <algorithm>

#include "tobrin/GisConnection.h"

namespace tobrin {

namespace {

struct GisSource {
    const char* identifier;
    const char16_t* caption;
    std::unique_ptr<GisConnection> (*make)(const std::string&, const std::u16string&);
};

// One instantiation per connection type gives the table a plain function pointer that builds that
// type from an identifier and caption.
template <typename Connection>
std::unique_ptr<GisConnection> make(const std::string& identifier, const std::u16string& caption) {
    return std::make_unique<Connection>(identifier, caption);
}

const GisSource gisSources[] = {
    {"ZARNGIS_GPX", u"GPS Exchange Driver [GPX]", &make<GpxConnection>},
    {"ZARNGIS_OV2", u"TomTom POI Driver [OV2]", &make<Ov2Connection>},
    {"ZARNGIS_ARCINFO", u"ArcInfo Driver [SHP/DBF/SHX]", &make<ArcinfoConnection>},
    {"ZARNGIS_MAPINFO", u"MapInfo Driver [MIF/MID]", &make<MapinfoConnection>},
    {"ZARNGIS_EDITABLE_XML", u"Quillmoor Editable XML Driver [XML]", &make<QexConnection>},
};

}  // namespace

GisDriver::GisDriver() = default;

GisDriver::~GisDriver() = default;

std::vector<std::string> GisDriver::identifiers() const {
    std::vector<std::string> ids;
    for (const GisSource& s : gisSources) ids.emplace_back(s.identifier);
    return ids;
}

std::u16string GisDriver::caption(const std::string& identifier) const {
    for (const GisSource& s : gisSources)
        if (identifier == s.identifier) return s.caption;
    // An identifier not in the table gives this fixed text, not an empty caption.
    return u"Unknown connection identifier";
}

import::ImportDataConnection* GisDriver::createConnection(const std::string& identifier) {
    for (const GisSource& s : gisSources) {
        if (identifier != s.identifier) continue;
        // The connection gets the table's caption and lives in made until it is released or the
        // driver is destroyed.
        made.push_back(s.make(identifier, s.caption));
        return made.back().get();
    }
    return nullptr;
}

void GisDriver::releaseConnection(import::ImportDataConnection* connection) {
    auto it = std::find_if(made.begin(), made.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    // A pointer not made here, or already released, leaves made unchanged.
    if (it != made.end()) made.erase(it);
}

}  // namespace tobrin
