/*
 * Creates and reads a relation file. The creating constructor turns attributes into column headers
 * with byte offsets and writes the header and column headers; afterwards one inserting cursor
 * appends records and hands the final header to finishWriting. The loading constructor reads those
 * headers back, checks them against the file size and rebuilds the attributes from them. The
 * relation owns its cursor infos, cursors and indexes through unique pointers and hands out raw
 * pointers that stay valid until released. Reads share one file handle that is opened on first use
 * and held across queries by share.
 */
#include "tie/engine/relationTtr2.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "filedriver/FileOp.h"
#include "filedriver/FilePlatform.h"
#include "tie/engine/cursorTtr.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/IndexFlexible.h"
#include "tie/engine/indexThnTtr.h"
#include "tie/tieError.h"
#include "zarn/Logger.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tie_engine {

namespace {

// Stores v little-endian, low byte first: 0x01020304 becomes bytes 04 03 02 01.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Inverse of putU32: reads four bytes as a little-endian value.
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Seeds a Mersenne twister from both halves of the steady clock tick XORed with a random_device
// value, and returns its first output as the file's instance number.
uint32_t newInstance() {
    std::random_device device;
    uint64_t tick = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 generator(uint32_t(tick) ^ uint32_t(tick >> 32) ^ device());
    return generator();
}

// Bytes of the record a column reads or writes (its reserved bytes aside).
uint32_t bytesUsed(const columnHeader& c) {
    // A uniq column keeps no bytes in the record, so it reads nothing.
    if (c.flags & flagUniq)
        return 0;
    switch (c.type) {
    case tie::_longlong:
    case tie::_ulonglong:
    case tie::_double: return 8;
    case tie::_string:
    case tie::_wstring:
    case tie::_wstringInd:
        // A bit-stream text lives in the variable area; its 6 reserved record bytes are never
        // read, so it counts as 0 here.
        if (c.flags & flagBitStream)
            return 0;
        if (c.flags & flagLegacyVar)
            return 6;
        // Fixed strings use their declared size, already doubled for wide strings when the header
        // was built.
        return c.size;
    case tie::_short:
    case tie::_ushort: return 2;
    case tie::_char:
    case tie::_uchar: return 1;
    case tie::_storedInt3:
    case tie::_storedUint3: return 3;
    // Every type not listed, including the plain int types, takes 4 bytes.
    default: return 4;
    }
}

}  // namespace

void ttrHeader::store(uint8_t b[ttrHeaderSize]) const {
    // Zero-filling first leaves unused user-name units as zero, which load uses as the terminator.
    std::memset(b, 0, ttrHeaderSize);
    putU32(b, magic);
    putU32(b + 4, instance);
    putU32(b + 8, recordCount);
    putU32(b + 12, columnCount);
    putU32(b + 16, recordSize);
    putU32(b + 20, dataStart);
    putU32(b + 24, varStart);
    // The name is written as UTF-16 little-endian from byte 28, at most 127 units (bytes 28 to
    // 281), so the unit at 282–283 stays zero even for a full-length name.
    for (size_t i = 0; i < userName.size() && i < 127; ++i) {
        b[28 + 2 * i] = uint8_t(userName[i]);
        b[29 + 2 * i] = uint8_t(userName[i] >> 8);
    }
}

void ttrHeader::load(const uint8_t b[ttrHeaderSize]) {
    magic = getU32(b);
    instance = getU32(b + 4);
    recordCount = getU32(b + 8);
    columnCount = getU32(b + 12);
    recordSize = getU32(b + 16);
    dataStart = getU32(b + 20);
    varStart = getU32(b + 24);
    userName.clear();
    // Reads up to 128 units and stops at the first zero unit; a name written by store always ends
    // by unit 127.
    for (size_t i = 0; i < 128; ++i) {
        char16_t u = char16_t(b[28 + 2 * i] | b[29 + 2 * i] << 8);
        if (u == 0)
            break;
        userName.push_back(u);
    }
}

// --- Creating.

relationTtr2::relationTtr2(driverTtr* owner, const std::vector<tie::attrInfo>& attributes,
                           const std::string& name, const std::u16string& path,
                           const std::u16string* userName, const std::string& prefix)
    : drv(owner), relName(name), dirPrefix(prefix), attrs(attributes), filePath(path) {
    // A new file always gets the current magic, and so the 4-byte max_varitem_size field that
    // follows the 284-byte header.
    hdr.magic = ttrMagic;
    hdr.instance = newInstance();
    hdr.columnCount = uint32_t(attrs.size());
    // Column headers follow the 288-byte full header; with no records yet, the data area and the
    // variable area both start right after them.
    hdr.dataStart = ttrHeaderFullSize + columnHeaderSize * hdr.columnCount;
    hdr.varStart = hdr.dataStart;
    if (userName != nullptr) {
        // The 127-unit limit matches what store can write without losing the terminating zero.
        if (userName->size() > 127)
            TIE_THROW("relationTtr2::relationTtr2 userName length exceeded '%ls'", userName->c_str());
        hdr.userName = *userName;
    }
    // Column headers must exist before writeNewFile, which writes hdr.recordSize and the headers
    // computed here.
    createColHeaders();
    writeNewFile();
    relState = created;
}

void relationTtr2::createColHeaders() {
    if (attrs.empty())
        TIE_THROW("relationTtr2::createColHeaders cannot create relation '%s' with no attributes", relName.c_str());
    bool anyVariable = false;
    for (const tie::attrInfo& a : attrs)
        anyVariable = anyVariable || a.isVariable();
    // When any column is variable, every record begins with a 4-byte bit-stream position, so
    // column offsets start at 4.
    uint32_t offset = anyVariable ? 4 : 0;
    columns.clear();
    for (const tie::attrInfo& a : attrs) {
        if (!a.notNull)
            TIE_THROW("relationTtr2::createColHeaders all attributes must be notNull in relation %s", relName.c_str());
        if (a.name.size() > 63)
            TIE_THROW("relationTtr2::createColHeaders name of the attribute '%s' exceeds allowed size in relation %s",
                      a.name.c_str(), relName.c_str());
        // Types outside the range from _int to _ulonglong are rejected before any header is
        // stored.
        if (a.type() < tie::_int || a.type() > tie::_ulonglong)
            TIE_THROW("relationTtr2::createColHeaders attribute '%s' has unsupported type %d in relation %s",
                      a.name.c_str(), a.type(), relName.c_str());
        columnHeader c;
        c.name = a.name;
        c.userName = a.userName;
        c.type = uint32_t(a.type());
        // Wide strings, int3 and uint3 are stored under their stored-form type codes rather than
        // the attribute's own type.
        if (c.type == tie::_wstring)
            c.type = tie::_wstringInd;
        else if (c.type == tie::_int3)
            c.type = tie::_storedInt3;
        else if (c.type == tie::_uint3)
            c.type = tie::_storedUint3;
        if (a.isVariable() && !a.codec.empty()) {
            // The stored codec name is the part before the first ":" plus the codec's magic
            // number, so a loaded file names the exact codebook; it must fit 41 characters.
            ACompress* codec = drv->codebook(a.codec, dirPrefix);
            c.codec = zarn::split(a.codec, ":", true).front() + ":" + std::to_string(codec->magic());
            if (c.codec.size() > 41)
                TIE_THROW("relationTtr2::createColHeaders name of the codec of the codec '%s' exceeds allowed size in relation %s",
                          a.codec.c_str(), relName.c_str());
        }
        if (a.userName.size() > 127)
            TIE_THROW("relationTtr2::createColHeaders user name of the attribute '%s' exceeds allowed size in relation %s",
                      a.name.c_str(), relName.c_str());
        // Flags are set before the size below, because bytesUsed reads them.
        c.flags = (a.userFlag ? uint32_t(flagUser) : 0u) | (a.isVariable() ? uint32_t(flagBitStream) : 0u) |
                  (a.uniq ? uint32_t(flagUniq) : 0u);
        // Example: a variable text, an _int and a _string of length 10 get offsets 4, 10 and 14
        // (sizes 6, 4 and 10), giving a record size of 24.
        if (a.isVariable())
            c.size = 6;
        else if (a.uniq)
            c.size = 0;
        else if (c.type == tie::_string)
            c.size = a.declaredLength;
        else if (c.type == tie::_wstringInd)
            c.size = 2 * a.declaredLength;
        else
            c.size = bytesUsed(c);
        c.offset = offset;
        offset += c.size;
        columns.push_back(c);
    }
    // The running offset after the last column is the record size.
    hdr.recordSize = offset;
}

void relationTtr2::writeNewFile() {
    // The file's folder is created first; the file is then opened for writing and created.
    if (!filedriver::makeDirectories(zarn::folderOf(filePath)))
        TIE_THROW("relationTtr2::relationTtr2 cannot create directory structure for file '%ls'", filePath.c_str());
    filedriver::FileDriver file(filePath, filedriver::OpenWriteCreate);
    uint8_t head[ttrHeaderSize];
    hdr.store(head);
    if (file.write(head, ttrHeaderSize) != ttrHeaderSize)
        TIE_THROW("relationTtr2::relationTtr2 cannot write 1 to file '%ls'", filePath.c_str());
    // max_varitem_size starts at zero: no record has written variable bytes yet.
    uint8_t maxVar[4] = {0, 0, 0, 0};
    if (file.write(maxVar, 4) != 4)
        TIE_THROW("relationTtr2::relationTtr2 cannot write 2 to file '%ls'", filePath.c_str());
    std::vector<uint8_t> block(size_t(columnHeaderSize) * columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].store(block.data() + columnHeaderSize * i);
    // A close failure is reported like a short write, so a file that could not be flushed is not
    // taken as created.
    if (file.write(block.data(), uint32_t(block.size())) != block.size() || !file.close())
        TIE_THROW("relationTtr2::relationTtr2 cannot write 3 to file '%ls'", filePath.c_str());
}

// --- Loading.

relationTtr2::relationTtr2(driverTtr* owner, const std::string& name, const std::u16string& path,
                           const std::string& prefix)
    : drv(owner), relName(name), dirPrefix(prefix), filePath(path) {
    // State becomes loaded only after readFile has read and checked every header without throwing.
    readFile();
    relState = loaded;
}

void relationTtr2::readFile() {
    filedriver::FileDriver file(filePath, filedriver::OpenRead);
    // A negative size is treated as 0, so any layout check against it fails instead of reading
    // past the end.
    const int32_t size = file.size();
    const uint32_t fileSize = size < 0 ? 0 : uint32_t(size);
    uint8_t head[ttrHeaderSize];
    if (file.read(head, ttrHeaderSize) != ttrHeaderSize)
        TIE_THROW("relationTtr2::relationTtr2 cannot read header block from file '%ls'", filePath.c_str());
    hdr.load(head);
    uint32_t headersStart = ttrHeaderSize;
    // The current magic has max_varitem_size after the header and column headers at 288; the older
    // magic has neither the field nor the gap, so headers start at 284 and the maximum defaults to
    // 1024.
    if (hdr.magic == ttrMagic) {
        uint8_t maxVar[4];
        if (file.read(maxVar, 4) != 4)
            TIE_THROW("relationTtr2::relationTtr2 cannot read compression header block from file '%ls'",
                      filePath.c_str());
        hdr.maxVarItem = getU32(maxVar);
        headersStart = ttrHeaderFullSize;
    } else if (hdr.magic == ttrMagicOld) {
        hdr.maxVarItem = 1024;
    } else {
        TIE_THROW("relationTtr2::relationTtr2 wrong magic number (file '%ls' format not recognised)", filePath.c_str());
    }
    // Computed in 64 bits and checked against the file size before the vector is sized, so a
    // column count the file cannot hold is rejected without allocating for it.
    uint64_t headersEnd = headersStart + uint64_t(columnHeaderSize) * hdr.columnCount;
    if (headersEnd > fileSize)
        TIE_THROW("relationTtr2::relationTtr2 cannot read header block from file '%ls'", filePath.c_str());
    std::vector<uint8_t> block(size_t(columnHeaderSize) * hdr.columnCount);
    if (!block.empty() && file.read(block.data(), uint32_t(block.size())) != block.size())
        TIE_THROW("relationTtr2::relationTtr2 cannot read header block from file '%ls'", filePath.c_str());
    columns.resize(hdr.columnCount);
    attrs.clear();
    for (uint32_t i = 0; i < hdr.columnCount; ++i) {
        columnHeader& c = columns[i];
        c.load(block.data() + size_t(columnHeaderSize) * i);
        // Each column header is turned back into an attribute; every loaded attribute is notNull,
        // as creation requires.
        tie::attrInfo a(c.name, c.valueType());
        a.notNull = true;
        a.uniq = (c.flags & flagUniq) != 0;
        a.userFlag = (c.flags & flagUser) != 0;
        // Only fixed-width strings recover a declared length: a _string of size 10 gives 10, a
        // wide string of size 20 gives 10. Variable columns keep size 6, which says nothing about
        // length.
        if (!(c.flags & (flagLegacyVar | flagBitStream))) {
            if (c.type == tie::_string)
                a.declaredLength = c.size;
            else if (c.type == tie::_wstring || c.type == tie::_wstringInd)
                a.declaredLength = c.size / 2;
        }
        a.codec = c.codec;
        a.userName = c.userName;
        attrs.push_back(a);
    }
    // Layout is checked before the implicit indexes are built, since they are sized by
    // hdr.recordCount.
    checkLayout(fileSize, uint32_t(headersEnd));
    addImplicitIndexes();
}

// The header and the column headers must describe a file that fits in
// itself: records and the variable area inside the file, columns inside the
// record.
void relationTtr2::checkLayout(uint32_t fileSize, uint32_t headersEnd) const {
    // Every failure throws through this lambda with a short reason naming the check that failed.
    auto damaged = [this](const char* what) {
        TIE_THROW("relationTtr2::relationTtr2 file '%ls' is damaged (%s)", filePath.c_str(), what);
    };
    if (hdr.columnCount == 0)
        damaged("no columns");
    // Data must start after the column headers and inside the file.
    if (hdr.dataStart < headersEnd || hdr.dataStart > fileSize)
        damaged("data start");
    // In 64 bits so a large count times size cannot wrap. Example: data start 1000, 100 records of
    // 24 bytes end at 3400, which must not pass varStart, and varStart not the file size.
    uint64_t dataEnd = hdr.dataStart + uint64_t(hdr.recordCount) * hdr.recordSize;
    if (dataEnd > hdr.varStart || hdr.varStart > fileSize)
        damaged("records beyond the variable area");
    for (const columnHeader& c : columns) {
        // Only type codes 1 to 16 are accepted.
        if (c.type < 1 || c.type > 16)
            damaged("column type");
        // Each column's read bytes must fit in the record; uniq columns and bit-stream texts count
        // 0 and always pass.
        if (uint64_t(c.offset) + bytesUsed(c) > hdr.recordSize)
            damaged("column outside the record");
    }
    // Bit-stream records begin with the 4-byte position, so they need at least 4 bytes.
    if (hasBitStream() && hdr.recordSize < 4)
        damaged("record size");
}

relationTtr2::~relationTtr2() {
    // Cursors are destroyed before the curInfo objects they were created with.
    cursors.clear();
    indexes.clear();
    cursorInfos.clear();
}

driver* relationTtr2::owner() const { return drv; }

// Uniq columns are skipped even when flagged as bit-stream, since they keep no bytes in the
// record.
bool relationTtr2::hasBitStream() const {
    for (const columnHeader& c : columns) {
        if ((c.flags & flagBitStream) && !(c.flags & flagUniq))
            return true;
    }
    return false;
}

ACompress* relationTtr2::codecFor(const columnHeader& column) {
    // Without a driver there is no codebook; one static null codec is shared by every such call.
    if (drv == nullptr) {
        static CompressNull nullCodec;
        return &nullCodec;
    }
    return drv->codebook(column.codec, dirPrefix);
}

// Linear search; with duplicate names the first position wins.
size_t relationTtr2::attrIdx(const std::string& attrName) const {
    for (size_t i = 0; i < attrs.size(); ++i) {
        if (attrs[i].name == attrName)
            return i;
    }
    TIE_THROW("relationTtr2::attrIdx cannot find attribute name '%s' (relation '%s')", attrName.c_str(),
              relName.c_str());
}

// --- Cursors.

void relationTtr2::createCursorInfo(std::vector<curInfo*>& result, const cursorRequest& request) {
    // Only plain read and insert cursors exist. A relation still being created accepts only
    // insert, a loaded one only read.
    if (request.update || request.remove)
        TIE_THROW("relationTtr2::createCursorInfo  update or delete cursors are not supported");
    if (request.read && request.insert)
        TIE_THROW("relationTtr2::createCursorInfo  insert and select cursor is not supported");
    if (request.read && relState == created)
        TIE_THROW("relationTtr2::createCursorInfo cannot read from the table which was not previously initialised");
    if (request.insert && relState == loaded)
        TIE_THROW("relationTtr2::createCursorInfo cannot insert into the table which was already initialised");
    std::unique_ptr<curInfo> info;
    // The info type follows the state, not the request.
    if (relState == created)
        info = std::make_unique<curInfoTtrC>(this, request);
    else
        info = std::make_unique<curInfoTtr>(this, request);
    // The raw pointer is handed out while the set keeps ownership; it stays valid until
    // releaseCursorInfo.
    result.push_back(info.get());
    cursorInfos.insert(std::move(info));
}

void relationTtr2::releaseCursorInfo(curInfo* info) {
    // Throws when the info is not one of this relation's, so a double release is reported.
    for (auto it = cursorInfos.begin(); it != cursorInfos.end(); ++it) {
        if (it->get() == info) {
            cursorInfos.erase(it);
            return;
        }
    }
    TIE_THROW("relationTtr2::releaseCursorInfo curInfo not found");
}

cursor* relationTtr2::createCursor(curInfo* info) {
    // Only infos created by this relation are accepted.
    bool known = false;
    for (const auto& i : cursorInfos)
        known = known || i.get() == info;
    if (!known)
        TIE_THROW("relationTtr2::createCursor curInfo not found");
    std::unique_ptr<cursor> c;
    if (info->tag() == curInfo::insertingTag) {
        // At most one inserting cursor may be open, since all of them would append to the same
        // file.
        for (const auto& open : cursors) {
            if (dynamic_cast<cursorTtr2c*>(open.get()) != nullptr)
                TIE_THROW("relationTtr2::createCursor an inserting cursor is already open on relation %s",
                          relName.c_str());
        }
        c = std::make_unique<cursorTtr2c>(this, info);
    } else if (drv != nullptr && drv->base() != nullptr && !drv->base()->language().empty()) {
        c = std::make_unique<CursorTtrMultilingual>(this, info, drv->languageIndex(dirPrefix));
    } else {
        c = std::make_unique<cursorTtr2r>(this, info);
    }
    cursor* raw = c.get();
    cursors.insert(std::move(c));
    return raw;
}

void relationTtr2::releaseCursor(cursor* c) {
    // Unlike releaseCursorInfo, an unknown cursor is ignored without error.
    for (auto it = cursors.begin(); it != cursors.end(); ++it) {
        if (it->get() == c) {
            cursors.erase(it);
            return;
        }
    }
}

void relationTtr2::finishWriting(const ttrHeader& finalHeader) {
    hdr = finalHeader;
    relState = loaded;
    // A handle opened earlier holds a size taken before the records were written; closing it makes
    // readHandle reopen and read the final size.
    if (sharedHandle.isOpen())  // opened before the file was finished
        sharedHandle.close();
    // Implicit indexes are built now, sized by the final record count.
    addImplicitIndexes();
}

// --- Indexes and sharing.

void relationTtr2::createIndex(const std::string& indexName, const std::vector<std::string>& attributeNames,
                               const std::vector<std::string>& parameters) {
    if (attributeNames.empty())
        TIE_THROW("relationTtr2::createIndex attrs is empty");
    if (indexes.count(indexName) != 0)
        TIE_THROW("relationTtr2::createIndex index %s already exists", indexName.c_str());
    // Indexes need the finished file, so a relation still being created is refused.
    if (relState != loaded)
        TIE_THROW("relationTtr2::createIndex relation %s is not finished yet", relName.c_str());
    // The index path is the relation file's folder and name plus "_" and each attribute. Example:
    // attributes a and b with no parameters give "..._a_b.thn".
    std::u16string path = zarn::folderOf(filePath) + zarn::fileName(filePath, true);
    for (const std::string& a : attributeNames)
        path += u"_" + zarn::toWide(a);
    std::string text;
    // Parameters are joined by commas: {"compact", "x"} becomes "compact,x".
    for (size_t i = 0; i < parameters.size(); ++i)
        text += (i == 0 ? "" : ",") + parameters[i];
    const tie::attrInfo* first = findAttribute(attributeNames.front());
    // A single _string or _wstring attribute gets a flexible index (.thf). Otherwise a parameter
    // text containing "compact" gives .thd, and any other gives .thn. An unknown first attribute
    // is not flexible.
    const bool flexible = attributeNames.size() == 1 && first != nullptr &&
                          (first->type() == tie::_string || first->type() == tie::_wstring);
    path += flexible ? u".thf" : text.find("compact") != std::string::npos ? u".thd" : u".thn";
    // The file is named after the attributes: a second index of the same
    // attributes would write over the file the first one reads.
    for (const auto& [otherName, other] : indexes) {
        if (other->file() == path)
            TIE_THROW("relationTtr2::createIndex index file %ls is in use by index %s", path.c_str(),
                      otherName.c_str());
    }
    std::unique_ptr<indexTtr> index;
    if (flexible)
        index = std::make_unique<IndexFlexible>(attributeNames.front(), indexName, path, *this, text);
    else
        index = std::make_unique<indexThnTtr>(attributeNames, indexName, path, *this, text);
    // The index is recorded only after its constructor returns, so a throwing constructor leaves
    // the map unchanged.
    indexes[indexName] = std::move(index);
}

void relationTtr2::loadIndex(const std::string& indexName, const std::u16string& indexPath) {
    if (indexes.count(indexName) != 0)
        TIE_THROW("relationTtr2::loadIndex index %s already exists", indexName.c_str());
    // The index type comes from the extension alone, in exactly these lower, upper and capitalised
    // spellings.
    std::string ext = zarn::toNarrow(zarn::extension(indexPath));
    if (ext == "thn" || ext == "THN" || ext == "Thn")
        indexes[indexName] = std::make_unique<indexThnTtr>(indexName, indexPath, *this);
    else if (ext == "thf" || ext == "THF" || ext == "Thf")
        indexes[indexName] = std::make_unique<IndexFlexible>(indexName, indexPath, *this);
    else
        TIE_THROW("relationTtr2::loadIndex unsupported file extension file=%ls", indexPath.c_str());
}

void relationTtr2::dropIndex(const std::string& indexName) {
    // Implicit indexes share the same map, so they can be dropped by their "_implicit_" name too.
    if (indexes.erase(indexName) == 0)
        TIE_THROW("relationTtr2::dropIndex index %s not found", indexName.c_str());
}

bool relationTtr2::hasIndex(const std::string& indexName) const { return indexes.count(indexName) != 0; }

// The implicit index of every uniq column; kept by the relation only, so that
// several relations may each have their own.
void relationTtr2::addImplicitIndexes() {
    // Each uniq attribute gets an index that knows the attribute's position and the record count.
    // Assigning by name replaces any index of the same name.
    for (size_t i = 0; i < attrs.size(); ++i) {
        if (!attrs[i].uniq)
            continue;
        std::string indexName = "_implicit_" + attrs[i].name;
        indexes[indexName] = std::make_unique<IndexUniq>(indexName, attrs[i].name, i, hdr.recordCount);
    }
}

void relationTtr2::readColumns(const std::vector<size_t>& wanted,
                               const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit) {
    // A read cursor requires the loaded state; createCursorInfo throws otherwise.
    cursorRequest request;
    request.read = true;
    request.outputs = wanted;
    std::vector<curInfo*> infos;
    createCursorInfo(infos, request);
    curInfo* info = infos.front();
    cursor* c = nullptr;
    try {
        c = createCursor(info);
        // firstRecord is called with no search condition, so every record is visited in order.
        for (bool more = c->firstRecord(nullptr); more; more = c->nextRecord()) {
            c->fetchRow();
            visit(c->recordNumber(), c->outputs());
        }
    } catch (...) {
        if (c != nullptr)
            releaseCursor(c);
        releaseCursorInfo(info);
        throw;
    }
    releaseCursor(c);
    releaseCursorInfo(info);
}

filedriver::FileDriver& relationTtr2::readHandle(uint32_t& size) {
    // Opened lazily, and the size is taken only at opening; later calls return the cached size
    // until the handle is closed.
    if (!sharedHandle.isOpen()) {
        sharedHandle.open(filePath, filedriver::OpenRead);
        const int32_t s = sharedHandle.size();
        sharedSize = s < 0 ? 0 : uint32_t(s);
    }
    size = sharedSize;
    return sharedHandle;
}

const uint8_t* relationTtr2::readMapping(uint32_t& size) {
    // Only a file on the platform file system can be mapped; any other file core gives null.
    auto* onDisk = dynamic_cast<filedriver::FilePlatform*>(readHandle(size).fileCore());
    uint32_t length = 0;
    const uint8_t* bytes = onDisk != nullptr ? onDisk->mapped(length) : nullptr;
    // The size is capped at the mapped length, so a null mapping reports size 0.
    size = std::min(size, length);
    return bytes;
}

void relationTtr2::share(bool open) {
    if (open) {
        // The first holder of a loaded relation opens the shared handle at once; later holders
        // only increase the count.
        if (persistentCount++ == 0 && relState == loaded) {
            uint32_t size = 0;
            readHandle(size);
        }
    } else if (persistentCount > 0) {
        // The handle closes only when the last holder goes and no cursor is open; releases below
        // zero are ignored.
        if (--persistentCount == 0 && cursors.empty() && sharedHandle.isOpen())
            sharedHandle.close();
    }
    // Every index is told on each call, even when the relation's count does not change.
    for (auto& [indexName, index] : indexes)
        index->share(open);
}

std::string relationTtr2::info() {
    // Lists name, file, holder count and max_varitem_size, then each index's own info and each
    // column's name and type code.
    std::string text = "TTR specific info for name=" + relName + "\n filename=" + zarn::toNarrow(filePath) +
                       "\n persistent_count=" + std::to_string(persistentCount) +
                       "\n max_varitem_size=" + std::to_string(hdr.maxVarItem) + "\n";
    for (const auto& [indexName, index] : indexes)
        text += index->info();
    for (const columnHeader& c : columns)
        text += " column=" + c.name + " type=" + std::to_string(c.type) + " \n";
    return text;
}

}  // namespace tie_engine
