#pragma once
// The import cache: keeps the map objects of an import on disk between the
// data connection that delivers them and the writers that consume them,
// splits their extent into plots (the leaves of a k-d tree built from a
// sample of their points), cuts objects that straddle plots into one piece
// per plot, and numbers the objects within their plots.
//
// Driving order: add() for every object read; split(); then each writer
// walks the records in plot order with next() and current() / attributes()
// (next() after the last record, or right after split(), starts again from
// the first record). The entity writer hands back the final numbers of each
// plot with renumberPlot().
//
// Working files, in the folder "zarn/" inside the run's private temporary
// folder (further caches of the same run use "zarn2/", "zarn3/", ...), deleted
// when the cache is destroyed:
//   "index.num"  one 13-byte record per object (IndexRecord.h)
//   "shape.txt"  one line per object: its text form with field mask 0
//                (MpvText.h), in UTF-8, ended by a line feed
//   "texts.txt"  one line per object that has attribute values: the values
//                as quoted CSV fields separated by commas, ended by a line
//                feed
//   "shape.points" while the objects are added and split: what the splitter
//                and the fill pass need of every object added (its kind, its
//                points as its line reads back, the size of its line), so
//                that they do not read "shape.txt" (beyond 1 GiB it goes on
//                in "shape.points2", "shape.points3", ...)
// split() writes both text files anew in plot order (each piece of a cut
// object with a copy of the object's attribute line), so that every walk
// through the records reads them from front to back; while it sorts, the
// index as it stood is "index.unsorted", the text files being written are
// "shape.sorted" and "texts.sorted", and "texts.offsets" holds the records'
// new attribute offsets (4 bytes each, in the sorted order). The two text
// files are written on two workers of a pool when it has two. With many
// plots each of these files is written through a staging file of its own
// ("index.staged", "offsets.staged", "shape.staged", "texts.staged";
// PlotOrderedFile.h), so that the sort's work grows with the records alone.
// Only the current record, one object, a few I/O blocks and the sample of
// the splitter (at most 1048576 points of 12 bytes) are held in memory.
//
// Plots: the tree has plotLevels(kind of the first object, weight) levels
// (PlotTree.h), at most 16 because plot numbers are 16-bit. Links weigh
// their vertex count and give their vertices to the sample, like lines.
// An object goes to the leaf reached by going down while its point or its
// vertices fit in one child (house numbers placed at coordinates do not
// move it); lines, areas and links that straddle a split are cut
// (PlotCutter.h) and every piece becomes a record of its own, with the
// style and the attribute line of the object.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "magma/cache/IndexRecord.h"
#include "magma/cache/PlotTree.h"
#include "magma/model/MpvObject.h"

namespace import {
class ProgressCallback;
}

namespace magma::cache_lines {
class LineAtReader;
}

namespace magma {

class ImportCache {
public:
    enum State : int32_t { StateNew = 0, StateAdding = 1, StateAtEnd = 2, StateReading = 3 };

    // The number of the sheet "import" that imported objects carry.
    static constexpr uint16_t defaultImportSheet = 3;
    // The sample of the splitter holds at most this many points.
    static constexpr uint32_t maxSampleSize = 0x100000;
    // Plot numbers are 16-bit, so the tree has at most 16 levels.
    static constexpr int maxLevels = 16;

    // Creates the working folder and "index.num". A failure is logged; the
    // cache then has no index file and add() refuses every object.
    // `progress` may be null. `importSheet` is the registry number of the
    // sheet "import" (import::SheetRegistry::instance().idOf("import")).
    explicit ImportCache(import::ProgressCallback* progress,
                         uint16_t importSheet = defaultImportSheet);
    ~ImportCache();
    ImportCache(const ImportCache&) = delete;
    ImportCache& operator=(const ImportCache&) = delete;

    // Stores one object with its attribute values (none: no attribute line).
    // False, storing nothing, for an object of kind "none" or of an unknown
    // kind, once split() has run, or when the cache has no index file. File
    // errors throw zarn::exception.
    bool add(const MpvView<int32_t>& object, const std::vector<std::u16string>& values);

    // Builds the plot tree, gives every record its plot (cutting objects that
    // straddle plots), then orders the records by plot and numbers them
    // within their plots. File errors throw zarn::exception.
    void split();

    int32_t recordCount() const { return records; }
    int32_t plotTreeSize() const { return tree.nodeCount(); }
    int32_t firstLeaf() const { return tree.firstLeaf(); }
    // The box of a tree node snapped outwards to the 20000-unit plot grid.
    TmRect<int32_t> plotBox(int32_t plot) const;
    // The box of the tree node itself.
    const TmRect<int32_t>& nodeBox(int32_t node) const { return tree.box(node); }
    // After split(): the plots that hold records, each with the slot of its
    // first record in "index.num" (records of a plot are consecutive).
    const std::map<uint16_t, int32_t>& plotTable() const { return plots; }
    // The number of records of a plot (0 for a plot without records).
    int32_t plotRecordCount(uint16_t plot) const;

    // Reads the next index record into the current record; false (and the
    // state "at end") after the last one. Right after split() or after the
    // end was reached, starts again from the first record.
    bool next();
    // The current record's object with its identity: sheet "import", plot,
    // meat, category 255, style, flags 0x08. False when there is no current
    // record. Throws zarn::exception when its line cannot be read.
    bool current(MpvObject<int32_t>& object);
    // The current record's attribute values (empty when it has none).
    bool attributes(std::vector<std::u16string>& values);
    // Where the current record's attribute values lie, for attributesAt()
    // once the walk has gone on (reading ahead of a writer).
    uint32_t currentAttributesMark() const { return currentRecord.textOffset; }
    // The attribute values of the record whose mark currentAttributesMark()
    // gave (empty when it has none). Reads only the text file, so it may run
    // while another thread walks on with next() and current().
    bool attributesAt(uint32_t mark, std::vector<std::u16string>& values);
    // The identity template of the current record.
    const MpvBase<int32_t>& currentIdentity() const { return identity; }

    // Hands back the numbers the entity writer gave the records of a plot,
    // in record order (0xFFFF for an object it did not write). Values beyond
    // the plot's record count are ignored. The read position is kept.
    void renumberPlot(uint16_t plot, const std::vector<uint16_t>& meats);

    // The workers of the tree's median splits and of the sort (0: one per
    // core; 1: everything on the calling thread). The tree and the files
    // written are the same whatever the number.
    void setWorkers(unsigned count) { workerThreads = count; }
    // The memory the buffers of the sort take (8 MiB unless set). The files
    // written are the same whatever it is.
    void setSortMemory(size_t bytes) { sortMemory = bytes; }
    // The size at which "shape.points" goes on in a file of its own (1 GiB
    // unless set; set it before the first add). The split is the same
    // whatever it is.
    void setPointFileBytes(uint64_t bytes) { pointFileBytes = bytes; }

    State state() const { return currentState; }
    bool hasIndex() const { return index.isOpen(); }
    const std::u16string& folder() const { return workFolder; }
    // The box of all objects added.
    const TmRect<int32_t>& totalBox() const { return total; }
    // The kind of the first object added (0 before the first add).
    int32_t firstKind() const { return kindOfFirst; }
    // Sum of 1 per icon, text or mark and the vertex count per line, area
    // and link.
    uint64_t weight() const { return totalWeight; }

private:
    struct PlotWriter;
    class SlotOrderLines;
    class PointNotes;

    void openFile(filedriver::FileDriver& file, uint32_t& openMode, const char16_t* name,
                  uint32_t mode);
    void flushPendingIndex();
    void notePoints(const MpvView<int32_t>& object, std::string_view line, uint32_t lineBytes);
    void flushPendingPoints();
    std::u16string pointFileName(int32_t k) const;
    void removePointFiles();
    void writeIndexBlock(int64_t slot, const uint8_t* data, size_t bytes);
    void readIndexBlock(int64_t slot, uint8_t* data, size_t bytes);
    void step(const char* message, int32_t total);

    void sample(std::vector<PlotElement>& points);
    void fillPlots();
    void sortPlots();
    void placeRecord(IndexRecord& record, int32_t kind, uint32_t lineBytes, cache_lines::LineAtReader& lines,
                     uint32_t slot, std::string& shapeAppend, uint32_t& shapeEnd,
                     std::vector<uint8_t>& extraRecords);
    void readAttributes(uint32_t offset, int32_t slot, std::vector<std::u16string>& values);
    void mergeTextOffsets(filedriver::FileDriver& offsets);
    void finishLines(bool rewritten, bool textsRewritten);
    void removeFiles();

    import::ProgressCallback* progress;
    unsigned workerThreads = 0;
    size_t sortMemory = size_t(8) << 20;
    std::u16string workFolder;
    filedriver::FileDriver index;
    filedriver::FileDriver shape;
    filedriver::FileDriver texts;
    uint32_t shapeMode = 0;
    uint32_t textsMode = 0;
    uint32_t shapeSize = 0;
    uint32_t textsSize = 0;
    std::vector<uint8_t> pendingIndex;  // records added but not yet written
    // The kinds and points of the objects added ("shape.points" and its
    // sequels), and the notes not yet written.
    filedriver::FileDriver points;
    int32_t pointFiles = 0;
    uint64_t pointsBytes = 0;  // bytes in the file being written
    uint64_t pointFileBytes = uint64_t(1) << 30;
    std::vector<uint8_t> pendingPoints;

    State currentState = StateNew;
    int32_t kindOfFirst = 0;
    int32_t records = 0;
    uint64_t totalWeight = 0;
    TmRect<int32_t> total = TmRect<int32_t>::empty();
    PlotTree tree;
    std::map<uint16_t, int32_t> plots;
    // Per plot, the position most of its single-point objects share (a
    // majority vote over the fill pass): in a plot with more objects than it
    // can number, the excess is taken from that stack (sortPlots).
    struct StackVote {
        TmPoint<int32_t> at = TmPoint<int32_t>::none();
        int64_t votes = 0;
    };
    std::vector<StackVote> stackVotes;  // by plot number
    // While filling: the records of every plot, by plot number.
    std::vector<int32_t> plotCounts;
    // While splitting: the records and the size of "shape.txt" before the
    // fill pass (records after them, and lines beyond that size, are pieces
    // of cut objects), and the bytes every plot's lines take in the text
    // files (by plot number; empty when the records stay in their order).
    int32_t addedRecords = 0;
    uint32_t addedShapeSize = 0;
    std::vector<uint64_t> shapeBytesOf;
    std::vector<uint64_t> textBytesOf;

    // Reading: the current record, and a block of records read ahead.
    MpvBase<int32_t> identity;
    IndexRecord currentRecord;
    int32_t readSlot = 0;
    std::vector<uint8_t> readBlock;
    int32_t readBlockStart = 0;
    int32_t readBlockCount = 0;
    // The blocks of the readers of the walks, taken when the cache is made
    // so that they do not split the memory that later steps free and take.
    std::vector<char> shapeBlock;
    std::vector<char> textBlock;
    std::unique_ptr<cache_lines::LineAtReader> shapeLines;
    std::unique_ptr<cache_lines::LineAtReader> textLines;
    std::string lineScratch;
    std::string rowScratch;
    std::u16string textScratch;
    std::vector<TmPoint<int32_t>> pointScratch;
};

}  // namespace magma
