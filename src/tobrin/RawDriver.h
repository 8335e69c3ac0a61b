#pragma once
// The driver of the table sources:
//   "ZARNCSV_DRIVER"   CsvConnection   "Comma Separated Values Driver in UTF-8 encoding [CSV]"
//   "ZARNDBF_DRIVER"   DbfConnection   "dBase Driver [DBF]"
//   "ZARNEXIF_DRIVER"  ExifConnection  "Driver for set of JPEG files containing EXIF info"
// Its connections share the core's coordinate adapter, which is reset when a
// connection is released so that the next one prepares its own converters.
#include <memory>
#include <vector>

#include "import/ImportDataDriver.h"

namespace tobrin {

class RawConnection;
class TobrinConvertor;

class RawDriver : public import::ImportDataDriver {
public:
    explicit RawDriver(TobrinConvertor& convertor);
    ~RawDriver() override;

    std::vector<std::string> identifiers() const override;
    import::ImportDataConnection* createConnection(const std::string& identifier) override;
    void releaseConnection(import::ImportDataConnection* connection) override;
    std::u16string caption(const std::string& identifier) const override;

private:
    TobrinConvertor& convertor;
    std::vector<std::unique_ptr<RawConnection>> made;
};

}  // namespace tobrin
