#pragma once
// RecordPipe: carries the records a connection delivers to the import cache,
// storing them on a second thread while the caller reads on. Reading the
// source stays on the caller's thread, the one that opened the connection
// (the clients of some databases may be used from that thread only); what
// the second thread does is the cache's work alone: writing each object and
// its values into the cache's working files.
//
// Records travel in batches (at most batchRows records or about batchBytes
// of objects and values each), and at most batchCount batches exist: put()
// waits while every batch is full, so memory stays flat however large the
// source. One thread stores the batches in the order they were filled, each
// record's objects in their order, so what the cache holds does not depend
// on the number of threads.
//
// A source whose rows are made into records by pure work may leave that work
// to the second thread too: the caller fills rows (nextRow(), putRow()) and
// `make` turns each row into its record where it is stored, row by row in
// the order they were put.
//
// With one thread (threads = 1, or a machine with one core) put() stores the
// record at once on the caller's thread, and no thread is started.
//
// An exception thrown by the store on the second thread ends the storing; the
// next put() or finish() throws it again on the caller's thread. Destroying
// the pipe before finish() (the caller threw) drops what is not stored yet
// and joins the thread. The second thread never takes an interrupt (SIGINT,
// SIGTERM, SIGHUP): those stay with the caller's thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "import/ImportDataConnection.h"
#include "magma/model/MpvElements.h"

namespace import {

class RecordPipe {
public:
    using Record = magma::MpvElements<int32_t>;
    using Values = std::vector<std::u16string>;
    using Row = ImportDataConnection::SourceRow;
    // Stores one object with the values of its record.
    using Store = std::function<void(const magma::MpvView<int32_t>& object, const Values& values)>;
    // Makes the record of a row.
    using Make = std::function<void(const Row& row, Record& record)>;

    static constexpr size_t batchRows = 256;
    static constexpr size_t batchBytes = 1 << 20;
    static constexpr size_t batchCount = 3;

    // threads = 0: two on a machine with more than one core, else one.
    explicit RecordPipe(Store store, unsigned threads = 0);
    // Rows made into records by `make` before they are stored.
    RecordPipe(Store store, Make make, unsigned threads = 0);
    ~RecordPipe();
    RecordPipe(const RecordPipe&) = delete;
    RecordPipe& operator=(const RecordPipe&) = delete;

    // The values of the next record, to be filled by the caller before put()
    // (the memory of earlier records' values is reused).
    Values& nextValues();
    // Hands over every object of the record, each with the values filled in
    // through nextValues().
    void put(const Record& record);
    // With `make`: the next row, to be filled by the caller before putRow()
    // (the memory of earlier rows is reused).
    Row& nextRow();
    // Hands over the row filled through nextRow().
    void putRow();
    // Hands over what is left and returns when everything put is stored.
    void finish();

    // Whether a second thread stores the records.
    bool threaded() const { return worker.joinable(); }

private:
    struct Batch;

    void closeRow();
    void handOver();
    void storeBatches();
    void storeRow(const Row& row, int32_t first, int32_t end, const Record& objects);
    void rethrowFailure();

    Store store;
    Make make;
    Row scratch;                         // one thread: the row or the record's values
    Record made;                         // the record `make` made last
    std::unique_ptr<Batch> filling;      // two threads: the batch being filled
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Batch>> full;   // in the order they were filled
    std::vector<std::unique_ptr<Batch>> empty;
    size_t batches = 0;                  // batches made so far
    bool storing = false;                // the second thread holds a batch
    bool stopping = false;
    std::exception_ptr failure;
    std::thread worker;
};

}  // namespace import
