#include "import/RecordPipe.h"

#include "filedriver/InterruptCleanup.h"
#include "zarn/WorkerPool.h"

namespace import {

// The records of one batch: their objects in one collection, each record's
// end position in it, and each record's row (its values).
struct RecordPipe::Batch {
    Record objects;
    std::vector<int32_t> ends;
    std::vector<Row> sourceRows;  // grows to the most records a batch held; reused
    size_t rows = 0;
    size_t bytes = 0;  // of the objects' parts and values put, roughly

    bool isFull() const { return rows >= batchRows || bytes >= batchBytes; }

    void clear()
    {
        // A batch that once held a very large object gives its memory back.
        objects.clear(objects.byteSize() > int32_t(2 * batchBytes));
        ends.clear();
        rows = 0;
        bytes = 0;
    }
};

namespace {

size_t partBytes(const magma::MpvView<int32_t>& object)
{
    return sizeof(object.base) + size_t(object.pointCount) * sizeof(*object.points)
           + (object.text.size() + object.second.size()) * sizeof(char16_t)
           + size_t(object.houseSize) + size_t(object.pictureSize);
}

}  // namespace

RecordPipe::RecordPipe(Store storeObject, unsigned threads)
    : RecordPipe(std::move(storeObject), Make(), threads)
{
}

RecordPipe::RecordPipe(Store storeObject, Make makeRecord, unsigned threads)
    : store(std::move(storeObject)), make(std::move(makeRecord))
{
    if (threads == 0)
        threads = zarn::WorkerPool::cores() > 1 ? 2 : 1;
    if (threads < 2)
        return;
    filling = std::make_unique<Batch>();
    batches = 1;
    // The thread starts with the interrupts held back and keeps that mask.
    filedriver::InterruptsHeld held;
    worker = std::thread([this] { storeBatches(); });
}

RecordPipe::~RecordPipe()
{
    if (!worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

RecordPipe::Values& RecordPipe::nextValues()
{
    return nextRow().values;
}

RecordPipe::Row& RecordPipe::nextRow()
{
    if (!threaded())
        return scratch;
    Batch& batch = *filling;
    if (batch.sourceRows.size() <= batch.rows)
        batch.sourceRows.resize(batch.rows + 1);
    return batch.sourceRows[batch.rows];
}

// Stores the objects first..end of `objects` with the row's values; with
// `make`, the objects of the record it makes of the row.
void RecordPipe::storeRow(const Row& row, int32_t first, int32_t end, const Record& objects)
{
    if (make) {
        make(row, made);
        for (int32_t i = 0; i < made.count(); ++i)
            store(made.view(i), row.values);
        return;
    }
    for (int32_t i = first; i < end; ++i)
        store(objects.view(i), row.values);
}

void RecordPipe::putRow()
{
    if (!threaded()) {
        storeRow(scratch, 0, 0, made);
        return;
    }
    closeRow();
}

void RecordPipe::put(const Record& record)
{
    if (!threaded()) {
        storeRow(scratch, 0, record.count(), record);
        return;
    }
    Batch& batch = *filling;
    for (int32_t i = 0; i < record.count(); ++i) {
        magma::MpvView<int32_t> object = record.view(i);
        batch.objects.add(object);
        batch.bytes += partBytes(object);
    }
    closeRow();
}

// Ends the row being filled: its values count towards the batch, which is
// handed over when full.
void RecordPipe::closeRow()
{
    Batch& batch = *filling;
    for (const std::u16string& value : batch.sourceRows[batch.rows].values)
        batch.bytes += value.size() * sizeof(char16_t);
    batch.ends.push_back(batch.objects.count());
    ++batch.rows;
    if (batch.isFull())
        handOver();
}

// Takes an empty batch, waiting while every batch is full, and queues the
// one filled. Throws what the second thread failed with.
void RecordPipe::handOver()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return failure || !empty.empty() || batches < batchCount; });
    if (failure)
        rethrowFailure();
    std::unique_ptr<Batch> next;
    if (!empty.empty()) {
        next = std::move(empty.back());
        empty.pop_back();
    } else {
        next = std::make_unique<Batch>();
        ++batches;
    }
    full.push_back(std::move(filling));
    filling = std::move(next);
    changed.notify_all();
}

void RecordPipe::finish()
{
    if (!threaded())
        return;
    if (filling->rows > 0)
        handOver();
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return failure || (full.empty() && !storing); });
    if (failure)
        rethrowFailure();
}

void RecordPipe::rethrowFailure()
{
    std::rethrow_exception(failure);
}

// The second thread: stores the full batches in order until stopped or
// failed.
void RecordPipe::storeBatches()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [&] { return stopping || !full.empty(); });
        if (stopping)
            return;
        std::unique_ptr<Batch> batch = std::move(full.front());
        full.pop_front();
        storing = true;
        hold.unlock();
        try {
            int32_t first = 0;
            for (size_t row = 0; row < batch->rows; ++row) {
                storeRow(batch->sourceRows[row], first, batch->ends[row], batch->objects);
                first = batch->ends[row];
            }
        } catch (...) {
            hold.lock();
            failure = std::current_exception();
            storing = false;
            changed.notify_all();
            return;
        }
        batch->clear();
        hold.lock();
        storing = false;
        empty.push_back(std::move(batch));
        changed.notify_all();
    }
}

}  // namespace import
