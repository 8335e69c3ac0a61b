#include "import/Importer.h"

#include <malloc.h>

#include "filedriver/FileOp.h"
#include "import/ConnectionSetup.h"
#include "import/DatabaseLinkWriter.h"
#include "import/FolderPacker.h"
#include "import/IconCopier.h"
#include "import/ImportConfig.h"
#include "import/ImportCore.h"
#include "import/ImportDataConnection.h"
#include "import/RecordPipe.h"
#include "import/RunFiles.h"
#include "import/SheetIdentity.h"
#include "import/SheetRegistry.h"
#include "magma/cache/ImportCache.h"
#include "magma/mef/MefConfig6.h"
#include "magma/mef/MefWriter6.h"
#include "styles/ImportStyle.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"
#include "zarn/WorkerPool.h"

namespace import {

namespace {

constexpr uint16_t notWritten = 0xFFFF;

// RAII: the connection goes back to its driver however the run ends.
struct ConnectionHold {
    ImportCore& core;
    ImportDataConnection* connection;
    ~ConnectionHold() { release(); }
    void release()
    {
        core.releaseConnection(connection);
        connection = nullptr;
    }
};

const std::u16string& valueAt(const std::vector<std::u16string>& values, int16_t column)
{
    static const std::u16string none;
    return column >= 0 && static_cast<size_t>(column) < values.size()
               ? values[static_cast<size_t>(column)]
               : none;
}

// The source columns of the values that go into every row: those stored as
// the row's note and those shown on the map, which make its name.
struct RowColumns {
    std::vector<int16_t> notes;
    std::vector<int16_t> name;

    explicit RowColumns(const ImportConfig& config)
    {
        for (const auto& column : config.columns()) {
            if (column.storedInTable())
                notes.push_back(column.originalColumn);
            if (column.visibleOnMap())
                name.push_back(column.originalColumn);
        }
    }

    // The values of the columns shown on the map, joined by spaces.
    void nameOf(const std::vector<std::u16string>& values, std::u16string& out) const
    {
        out.clear();
        for (size_t i = 0; i < name.size(); ++i) {
            if (i > 0)
                out.push_back(u' ');
            out += valueAt(values, name[i]);
        }
    }
};

std::u16string nameOfVisibleColumns(const ImportConfig& config,
                                    const std::vector<std::u16string>& values)
{
    std::u16string name;
    RowColumns(config).nameOf(values, name);
    return name;
}

// Notes a file the run wrote, or ends the import when it could not be
// written completely.
void noteWrite(RunFiles& files, const std::u16string& path, bool complete)
{
    if (!complete)
        ZARN_THROW("Cannot write the file '%ls'.", path.c_str());
    files.written(path);
}

// Reads every record of the connection into the cache, counting those of
// another kind than the configured meaning. The connection is read on this
// thread, the one that opened it; the cache stores the objects on a second
// one.
void readRecords(ImportDataConnection& connection, int32_t meaning, magma::ImportCache& cache,
                 ProgressCallback& reporter, SourceWarnings& skipped)
{
    auto store = [&cache](const magma::MpvView<int32_t>& object, const RecordPipe::Values& values) {
        cache.add(object, values);
    };
    if (connection.splitsRows()) {
        // Only the rows are read here; each becomes its record where it is
        // stored, in the order read.
        RecordPipe pipe(store, [&](const RecordPipe::Row& row, RecordPipe::Record& record) {
            connection.makeRecord(row, record);
            if (record.count() > 0 && record[0].kind != meaning) {
                skipped.add("Records of another kind than the configured one left out", row.number);
                record.clear();
            }
        });
        while (connection.readRow(pipe.nextRow())) {
            if (!reporter.step())
                break;
            pipe.putRow();
        }
        pipe.finish();
        return;
    }
    RecordPipe pipe(store);
    int64_t recordNumber = 0;
    if (connection.next()) {
        do {
            ++recordNumber;
            if (!reporter.step())
                break;
            const auto& record = connection.record();
            if (record.count() > 0 && record[0].kind == meaning) {
                connection.valuesInto(pipe.nextValues());
                pipe.put(record);
            } else if (record.count() > 0) {
                skipped.add("Records of another kind than the configured one left out",
                            recordNumber);
            }
        } while (connection.next());
    }
    pipe.finish();
}

}  // namespace

Importer::Importer(ImportCore& importCore, ProgressCallback& progress)
    : core(importCore), reporter(progress), linkWriter(std::make_unique<DatabaseLinkWriter>())
{
}

Importer::~Importer() = default;

std::u16string Importer::outputPathOf(const std::u16string& outputFolder)
{
    std::u16string path = zarn::normalizeFolder(outputFolder, false);
    std::u16string ext = zarn::extension(path);
    if ((ext == u"mca" || ext == u"MCA") && zarn::fileName(path) != u"." + ext)
        path = zarn::folderOf(path) + zarn::fileName(path, true);
    return path;
}

bool Importer::run(const ImportConfig& config, const std::u16string& outputFolder)
{
    try {
        outputPath = outputPathOf(outputFolder);
        files = std::make_unique<RunFiles>(outputPath);
        noteSources(config);
        prepareFolder(config);

        ImportDataConnection* connection = core.createConnection(config.driver());
        if (!connection)
            ZARN_THROW("Driver '%s' is not supported", config.driver().c_str());
        ConnectionHold hold{core, connection};
        cache = std::make_unique<magma::ImportCache>(&reporter,
                                                     SheetRegistry::instance().idOf("import"));
        loadRecords(*connection, config);
        hold.release();

        writeEntities(config);
        // What the map file step's read-ahead left free on the other worker
        // goes back to the system before the database step, whose memory
        // makes the run's peak.
        malloc_trim(0);
        // The map file is complete: its archive blocks are compressed on
        // another core while the database files are written, and so are
        // theirs, each as soon as it is complete.
        std::unique_ptr<PackingAhead> packingAhead;
        if (config.packed()) {
            packingAhead = std::make_unique<PackingAhead>(*files, upcomingFiles(config));
            packingAhead->add(outputPath + u"/import.mef");
        }
        writeDatabase(config, [&](const std::u16string& path) {
            if (packingAhead)
                packingAhead->add(path);
        });
        writeIdentity(config);
        if (config.meaning() == styles::MeaningIcon) {
            int copied = copyIcons(config.styles(), *files, reporter);
            reporter.message(MessageKind::Result, true, "%d icons copied.", copied);
        }
        if (config.packed())
            packFolder(outputPath, *files, reporter, packingAhead->blocks());
        reporter.message(MessageKind::Info, true, "Import finished");
        cache.reset();
        return true;
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        std::u16string text = zarn::toWide(ex.what());
        reporter.message(MessageKind::Error, true, "%ls", text.c_str());
    } catch (...) {
        ZARN_LOG_CAUGHT(zarn::caughtAny, "unknown error");
    }
    linkWriter = std::make_unique<DatabaseLinkWriter>();
    cache.reset();
    return false;
}

void Importer::prepareFolder(const ImportConfig& config)
{
    std::u16string archive = outputPath + u".mca";
    if (filedriver::existsAnywhere(archive, false))
        filedriver::removePath(archive);
    std::u16string folder = outputPath + u"/";
    if (!filedriver::makeDirectories(folder))
        ZARN_THROW("Cannot create the folder '%ls'.", folder.c_str());
    // The previous import's icons are known only from its configuration copy,
    // which the copies below replace.
    files->setPreviousIcons(iconsOfConfigurationIn(folder));
    saveConfigCopies(config, folder);
    std::u16string shown = config.packed() ? archive : folder;
    reporter.message(MessageKind::Info, true, "Import started, output path is '%ls'",
                     shown.c_str());
}

void Importer::saveConfigCopies(const ImportConfig& config, const std::u16string& folder)
{
    std::u16string stored = core.storableOpenConfig(config.driver(), config.openConfig());
    auto save = [&](const ImportConfig& copy) {
        std::u16string xmlCopy = folder + u"tobrin_config.xml";
        noteWrite(*files, xmlCopy, copy.saveXml(xmlCopy));
        std::u16string dcbCopy = folder + u"tobrin_config.dcb";
        noteWrite(*files, dcbCopy, copy.saveDcb(dcbCopy));
    };
    if (stored == config.openConfig()) {
        save(config);
        return;
    }
    // The copies go into the archive: a password must not.
    ImportConfig copy = config;
    copy.setOpenConfig(stored);
    save(copy);
    reporter.message(MessageKind::Warning, true,
                     "The password of the open string was not stored with the configuration copies; "
                     "to import them again, leave it to the database client (for PostgreSQL: "
                     "~/.pgpass or the file named by PGPASSFILE)");
}

void Importer::loadRecords(ImportDataConnection& connection, const ImportConfig& config)
{
    if (!connection.open(config.openConfig())) {
        std::u16string reason = zarn::toWide(connection.lastError());
        reporter.message(MessageKind::Error, true, "%ls", reason.c_str());
        ZARN_THROW("Cannot connect to a data source.");
    }
    configureConnection(connection, config);

    int32_t total = connection.count();
    reporter.message(MessageKind::Step, true, "test %d source objects... ", total);
    reporter.start(total);
    SourceWarnings skipped;
    readRecords(connection, config.meaning(), *cache, reporter, skipped);
    // What the reading left free (the pipe's batches, the memory of its
    // thread) goes back to the system before the cache's passes, whose
    // memory makes the run's peak.
    malloc_trim(0);
    reporter.setPosition(-1);
    if (connection.failed()) {
        std::u16string reason = zarn::toWide(connection.lastError());
        reporter.message(MessageKind::Error, true, "%ls", reason.c_str());
        ZARN_THROW("Reading the data source failed.");
    }
    skipped.merge(connection.warnings());
    reportWarnings(skipped);
    reporter.message(MessageKind::Result, true, "%d map objects loaded.", cache->recordCount());
    if (cache->recordCount() == 0)
        ZARN_THROW("All data was banned, cannot finish import.");
    cache->split();
    if (connection.isOpen())
        connection.close();
}

void Importer::reportWarnings(const SourceWarnings& warnings)
{
    for (const auto& warning : warnings.entries()) {
        std::u16string text = zarn::toWide(SourceWarnings::describe(warning));
        reporter.message(MessageKind::Warning, true, "%ls", text.c_str());
        zarn::logger().warning("%ls", text.c_str());
    }
}

void Importer::writeEntities(const ImportConfig& config)
{
    reporter.message(MessageKind::Step, true, "write graphic entity files...");
    reporter.start(cache->recordCount());
    magma::MefConfig6 mefConfig = magma::buildMefConfig(config.styles(), cache->firstLeaf());
    magma::MefWriter6 writer(mefConfig.layerKind, mefConfig.floor, mefConfig.model);

    int32_t openPlot = -1;
    std::vector<uint16_t> oldMeats;  // meats of the open plot's records, in record order
    // New meat by old meat; kept across plots and reset only where it was set.
    std::vector<uint16_t> position(65536, notWritten);
    // The numbers of the plots closed while the next records were read,
    // handed back to the cache once the reading stands still.
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> renumbered;
    auto closePlot = [&] {
        if (openPlot < 0)
            return;
        std::vector<uint16_t> written = writer.endPlot();
        for (size_t i = 0; i < written.size(); ++i)
            position[written[i]] = static_cast<uint16_t>(i);
        std::vector<uint16_t> meats;
        meats.reserve(oldMeats.size());
        for (uint16_t meat : oldMeats)
            meats.push_back(position[meat]);
        renumbered.emplace_back(static_cast<uint16_t>(openPlot), std::move(meats));
        for (uint16_t meat : written)
            position[meat] = notWritten;
        oldMeats.clear();
    };
    auto handBackNumbers = [&] {
        for (const auto& [plot, meats] : renumbered)
            cache->renumberPlot(plot, meats);
        renumbered.clear();
    };

    // The records are read from the cache a batch ahead of the writer: while
    // the writer takes one batch, the next one is read and decoded on the
    // pool's other worker (or after it, with one worker). The writer gets the
    // records in the same order either way.
    struct Ahead {
        magma::MpvObject<int32_t> object;
        uint32_t attributes = 0;  // the cache's mark of its attribute values
    };
    constexpr size_t batchRecords = 1024;
    constexpr size_t batchPoints = 65536;  // vertices a batch holds at most
    // Each batch's objects are reused, keeping the memory of their strings
    // and vectors.
    std::vector<Ahead> batches[2];
    for (std::vector<Ahead>& batch : batches)
        batch.resize(batchRecords);
    size_t counts[2] = {0, 0};
    bool allRead = false;
    auto readBatch = [&](int b) {
        std::vector<Ahead>& batch = batches[b];
        size_t n = 0, points = 0;
        while (!allRead && n < batchRecords && points < batchPoints) {
            if (!cache->next()) {
                allRead = true;
                break;
            }
            cache->current(batch[n].object);
            batch[n].attributes = cache->currentAttributesMark();
            points += batch[n].object.points.size();
            ++n;
        }
        counts[b] = n;
    };

    std::vector<magma::BoxWriter6::LeftOut> leftOut;
    // Objects the writer does not take (a line or area with too few distinct
    // vertices, an object too wide for its plot) have no number, no row and
    // no link: they are counted, the first named by its visible columns.
    SourceWarnings warnings;
    std::vector<std::u16string> values;
    bool stopped = false;
    auto writeBatch = [&](int b) {
        for (size_t i = 0; i < counts[b]; ++i) {
            if (!reporter.step()) {
                stopped = true;
                return;
            }
            const magma::MpvObject<int32_t>& object = batches[b][i].object;
            if (object.base.plot != openPlot) {
                closePlot();
                openPlot = object.base.plot;
                if (!writer.beginPlot(openPlot, cache->plotBox(openPlot)).valid())
                    ZARN_THROW("The graphic entity writer refused the plot %d.", openPlot);
            }
            oldMeats.push_back(object.base.meat);
            if (object.base.meat == notWritten) {
                // Beyond the numbers a plot has (the cache left it unnumbered).
                leftOut.push_back({object.points.empty() ? object.base.point() : object.points.front(), 1});
                continue;
            }
            if (!writer.addObject(object.view(), object.base.meat)) {
                std::u16string name;
                if (cache->attributesAt(batches[b][i].attributes, values))
                    name = nameOfVisibleColumns(config, values);
                warnings.add("Map objects the graphic entity writer cannot hold left out", "object", -1, name);
            }
        }
    };

    zarn::WorkerPool pool;
    readBatch(0);
    for (int b = 0; counts[b] > 0 && !stopped; b = 1 - b) {
        counts[1 - b] = 0;
        pool.forEach(allRead ? 1 : 2, [&](size_t which, unsigned) {
            if (which == 0)
                writeBatch(b);
            else
                readBatch(1 - b);
        });
        handBackNumbers();
    }
    closePlot();
    handBackNumbers();
    std::u16string path = outputPath + u"/import.mef";
    bool written = false;
    try {
        written = writer.finish(path);
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        filedriver::removePath(path);  // no half-written map stays behind
        noteWrite(*files, path, false);
    }
    if (!written)
        ZARN_THROW("The graphic entity writer refused every map object, cannot finish import.");
    noteWrite(*files, path, true);
    reporter.setPosition(-1);
    // Objects stacked at one position beyond what a plot can hold: one
    // warning per position.
    leftOut.insert(leftOut.end(), writer.leftOut().begin(), writer.leftOut().end());
    for (const auto& left : leftOut)
        warnings.addCount(zarn::format("Objects beyond the capacity of a plot box left out at longitude %.6f\u00B0, "
                                       "latitude %.6f\u00B0",
                                       left.at.x / 3600000.0, left.at.y / 3600000.0),
                          left.count, "object");
    reportWarnings(warnings);
}

void Importer::writeDatabase(const ImportConfig& config,
                             const std::function<void(const std::u16string&)>& complete)
{
    reporter.message(MessageKind::Step, true, "write database files...");
    reporter.start(cache->recordCount());
    // The relation and the two link tables are written one after the other,
    // each file complete before the next begins: at most one file's
    // bookkeeping is held at a time, and a complete file can be packed while
    // the next is written. The link tables follow the relation in the order
    // of their names, so that where each will stand in the archive is known
    // when it is complete. The cache passes that this repeats only read its
    // index.
    auto completed = [&](const char16_t* name) {
        std::u16string path = outputPath + name;
        noteWrite(*files, path, filedriver::exists(path, false));
        complete(path);
    };
    using LinkTable = DatabaseLinkWriter::LinkTable;
    linkWriter->begin(outputPath + u"/", static_cast<uint32_t>(cache->recordCount()),
                      LinkTable::none);
    linkWriter->createRelation();
    const RowColumns columns(config);
    std::vector<std::u16string> values;
    std::u16string name;
    bool stopped = false;
    while (cache->next()) {
        if (!reporter.step()) {
            stopped = true;
            break;
        }
        const auto& identity = cache->currentIdentity();
        if (identity.meat == notWritten)
            continue;
        cache->attributes(values);
        for (int16_t column : columns.notes)
            linkWriter->addNote(valueAt(values, column));
        columns.nameOf(values, name);
        linkWriter->setName(name);
        linkWriter->endRow();
    }
    linkWriter->closeRelation();
    if (stopped) {
        linkWriter->finish();
        return;
    }
    completed(u"/import.ttr");

    for (LinkTable table : {LinkTable::dataToMap, LinkTable::mapToData}) {
        linkWriter->nextLinkTable(table);
        while (cache->next()) {
            const auto& identity = cache->currentIdentity();
            if (identity.meat != notWritten)
                linkWriter->addLinkKey(identity);
        }
        while (cache->next()) {
            const auto& identity = cache->currentIdentity();
            if (identity.meat != notWritten)
                linkWriter->addLinkData(identity);
        }
        linkWriter->completeLinks();
        completed(table == LinkTable::dataToMap ? u"/tie_2_d2m.tth" : u"/tie_2_m2d.tth");
    }
    linkWriter->finish();
    reporter.setPosition(-1);
}

SheetIdentity Importer::identityOf(const ImportConfig& config) const
{
    SheetIdentity identity;
    identity.vendor = SheetRegistry::vendorNumber();
    identity.id = config.id();
    identity.caption = config.name();
    identity.purpose = config.purpose();
    identity.boundary = cache->totalBox();
    return identity;
}

void Importer::writeIdentity(const ImportConfig& config)
{
    noteWrite(*files, outputPath + u"/id.tm6",
              writeSheetIdentity(outputPath + u"/", identityOf(config)));
}

// The files the run writes after the database files: id.tm6 and the icons.
std::vector<UpcomingFile> Importer::upcomingFiles(const ImportConfig& config) const
{
    std::vector<UpcomingFile> upcoming{{u"id.tm6", sheetIdentitySize(identityOf(config))}};
    if (config.meaning() == styles::MeaningIcon)
        for (auto& icon : upcomingIcons(config.styles(), *files))
            upcoming.push_back(std::move(icon));
    return upcoming;
}

// The files this run reads: whatever happens to the output folder, they stay.
void Importer::noteSources(const ImportConfig& config)
{
    for (const IconOfStyle& icon : iconsOfStyles(config.styles()))
        files->source(icon.source);
    files->source(config.openConfig());
}

}  // namespace import
