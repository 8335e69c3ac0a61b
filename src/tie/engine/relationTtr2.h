#pragma once
// A relation stored in one TTR file: header, column headers, fixed-size
// records and a variable area for variable-length texts. Written once through
// one inserting cursor, read-only afterwards.
//
// File layout (little-endian):
//   0    magic (4): 0x4242320F (0x42423233: older form without max_varitem_size)
//   4    magic_instance (4): random, copied by the relation's index files
//   8    record count (4)        12 column count n (4)     16 record size (4)
//   20   data start (4) = 288 + 378 n                      24 variable area start (4)
//   28   user name (256): 127 wide units at most, zero-filled
//   284  max_varitem_size (4): most variable-area bytes of one record (1024 in
//        the older form, where the column headers start at 284)
//   288  column headers, 378 bytes each (colTTR.h)
//   data start: records; record i at data start + i x record size
//   variable area start: the bit stream of variable texts, to the end of file
//
// A relation with variable texts starts every record with the record's
// position in the bit stream, in bits (4 bytes); its variable columns keep 6
// reserved zero bytes. Column sizes: variable text 6, uniq 0, types 2, 3, 13
// 8 bytes, fixed _string its length, fixed _wstring twice its length, 7 and
// 8 two, 9 and 10 one, 15 and 16 three, all others 4.
//
// States: 1 created (accepts appended records, not readable yet), 2 loaded
// (read-only). Closing the inserting cursor moves 1 to 2.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "tie/engine/colTTR.h"
#include "tie/engine/indexTtr.h"
#include "tie/engine/relation.h"

namespace tie_engine {

class driverTtr;

inline constexpr uint32_t ttrMagic = 0x4242320F;
inline constexpr uint32_t ttrMagicOld = 0x42423233;
inline constexpr uint32_t ttrHeaderSize = 284;
inline constexpr uint32_t ttrHeaderFullSize = 288;

struct ttrHeader {
    uint32_t magic = ttrMagic;
    uint32_t instance = 0;
    uint32_t recordCount = 0;
    uint32_t columnCount = 0;
    uint32_t recordSize = 0;
    uint32_t dataStart = 0;
    uint32_t varStart = 0;
    std::u16string userName;
    uint32_t maxVarItem = 0;

    // The first 284 bytes (without max_varitem_size).
    void store(uint8_t bytes[ttrHeaderSize]) const;
    void load(const uint8_t bytes[ttrHeaderSize]);
};

class relationTtr2 : public relation {
public:
    enum State { created = 1, loaded = 2 };

    // Creates the relation file (state 1). userName may be null.
    relationTtr2(driverTtr* owner, const std::vector<tie::attrInfo>& attributes, const std::string& name,
                 const std::u16string& path, const std::u16string* userName, const std::string& prefix = "");
    // Loads an existing relation file (state 2).
    relationTtr2(driverTtr* owner, const std::string& name, const std::u16string& path,
                 const std::string& prefix = "");
    ~relationTtr2() override;

    driver* owner() const override;
    const std::string& name() const override { return relName; }
    std::u16string userName() const override { return hdr.userName; }
    const std::vector<tie::attrInfo>& attributes() const override { return attrs; }
    cursor* createCursor(curInfo* info) override;
    void releaseCursor(cursor* c) override;
    void createCursorInfo(std::vector<curInfo*>& result, const cursorRequest& request) override;
    void releaseCursorInfo(curInfo* info) override;
    void createIndex(const std::string& indexName, const std::vector<std::string>& attributeNames,
                     const std::vector<std::string>& parameters) override;
    void dropIndex(const std::string& indexName) override;
    bool hasIndex(const std::string& indexName) const override;
    void share(bool open) override;
    std::string info() override;
    uint32_t recordCount() const override { return hdr.recordCount; }

    // Position of the attribute; throws "relationTtr2::attrIdx cannot find
    // attribute name '%s' (relation '%s')".
    size_t attrIdx(const std::string& attrName) const;
    // Loads an index file (".thn" or ".thf" by extension) and records it
    // under the name.
    void loadIndex(const std::string& indexName, const std::u16string& indexPath);
    // The relation's indexes by name (the implicit "_implicit_" + column
    // index of a uniq column included).
    const std::map<std::string, std::unique_ptr<indexTtr>>& indexList() const { return indexes; }
    // Calls visit with the record number and the values of the wanted
    // attributes (in that order) for every record, in record order.
    void readColumns(const std::vector<size_t>& wanted,
                     const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit);

    int state() const { return relState; }
    const std::u16string& path() const { return filePath; }
    const ttrHeader& header() const { return hdr; }
    const std::vector<columnHeader>& columnHeaders() const { return columns; }
    bool hasBitStream() const;
    // The codec of a bit-stream column.
    ACompress* codecFor(const columnHeader& column);
    // The shared read handle of the relation file and the file's size: opened
    // by the first reading cursor and kept open across queries until the
    // relation goes (or share(false) releases the last holder while no
    // cursor reads).
    filedriver::FileDriver& readHandle(uint32_t& size);
    // The relation file's bytes in memory while the read handle is open (a
    // file on disk; null inside an archive or when the system refuses), for
    // the scattered reads of index lookups. `size` as for readHandle.
    const uint8_t* readMapping(uint32_t& size);
    // Called by the inserting cursor when it has finished the file.
    void finishWriting(const ttrHeader& finalHeader);

private:
    void createColHeaders();
    void writeNewFile();
    void readFile();
    void checkLayout(uint32_t fileSize, uint32_t headersEnd) const;
    void addImplicitIndexes();

    driverTtr* drv;
    std::string relName;
    std::string dirPrefix;
    std::vector<tie::attrInfo> attrs;
    std::set<std::unique_ptr<curInfo>> cursorInfos;
    std::set<std::unique_ptr<cursor>> cursors;
    std::u16string filePath;
    int relState = created;
    int persistentCount = 0;
    filedriver::FileDriver sharedHandle;
    uint32_t sharedSize = 0;
    std::vector<columnHeader> columns;
    ttrHeader hdr;
    std::map<std::string, std::unique_ptr<indexTtr>> indexes;
};

}  // namespace tie_engine
