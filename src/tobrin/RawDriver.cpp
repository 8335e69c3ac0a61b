/*
 * Registers the three table source kinds and makes their connections. The static table gives each
 * identifier its caption; createConnection picks the subclass by the identifier's place in that
 * table, keeps the new connection in made and hands out a plain pointer, and releaseConnection
 * destroys it again.
 */
#include "tobrin/RawDriver.h"

#include <algorithm>

#include "tobrin/RawConnection.h"
#include "tobrin/TobrinConvertor.h"

namespace tobrin {

namespace {

struct RawSource {
    const char* identifier;
    const char16_t* caption;
};

// The order matters: createConnection maps entries 0, 1 and 2 to the CSV, dBase and photograph
// connections.
constexpr RawSource rawSources[] = {
    {"ZARNCSV_DRIVER", u"Comma Separated Values Driver in UTF-8 encoding [CSV]"},
    {"ZARNDBF_DRIVER", u"dBase Driver [DBF]"},
    {"ZARNEXIF_DRIVER", u"Driver for set of JPEG files containing EXIF info"},
};

}  // namespace

RawDriver::RawDriver(TobrinConvertor& adapter) : convertor(adapter) {}

RawDriver::~RawDriver() = default;

std::vector<std::string> RawDriver::identifiers() const {
    std::vector<std::string> ids;
    for (const RawSource& s : rawSources) ids.emplace_back(s.identifier);
    return ids;
}

std::u16string RawDriver::caption(const std::string& identifier) const {
    for (const RawSource& s : rawSources)
        if (identifier == s.identifier) return s.caption;
    // An unknown identifier still gets a caption text; createConnection then returns null for it.
    return u"Unknown connection identifier";
}

import::ImportDataConnection* RawDriver::createConnection(const std::string& identifier) {
    std::unique_ptr<RawConnection> connection;
    std::u16string text = caption(identifier);
    if (identifier == rawSources[0].identifier)
        connection = std::make_unique<CsvConnection>(identifier, text, convertor);
    else if (identifier == rawSources[1].identifier)
        connection = std::make_unique<DbfConnection>(identifier, text, convertor);
    else if (identifier == rawSources[2].identifier)
        connection = std::make_unique<ExifConnection>(identifier, text, convertor);
    // An unknown identifier makes no connection and leaves made unchanged.
    if (!connection) return nullptr;
    made.push_back(std::move(connection));
    return made.back().get();
}

void RawDriver::releaseConnection(import::ImportDataConnection* connection) {
    auto it = std::find_if(made.begin(), made.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    // A pointer this driver did not make, or one already released, is ignored and the shared
    // adapter keeps its state.
    if (it == made.end()) return;
    convertor.reset();
    made.erase(it);
}

}  // namespace tobrin
