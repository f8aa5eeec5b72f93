/*
 * Reads the list on a thread of its own, through its own read-only connection and inside one
 * transaction. It first queries up to kFirstRows rows. If it gets that many, it queries the whole
 * ordered list and skips the rows already sent. Each batch is posted to the thread of m_context.
 * deliver blocks while three batches are waiting and wakes on cancel. The end is posted after the
 * last batch unless the reader has been cancelled.
 */
#include "DListReader.h"

#include "base/ThreadHandOver.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"

#include <utility>

using namespace Qt::StringLiterals;

DListReader::DListReader(QString databasePath, int position, bool ascending, BatchReceiver onBatch,
                         EndReceiver onEnd)
    : m_path(std::move(databasePath)),
      m_position(position),
      m_ascending(ascending),
      m_onBatch(std::move(onBatch)),
      m_onEnd(std::move(onEnd)) {}

DListReader::~DListReader() {
    // Cancelling before the join wakes a deliver that is waiting for room, so run() can return and
    // the join ends.
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void DListReader::start() {
    // Once the thread exists, another start does nothing.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void DListReader::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_room.notify_all();
}

bool DListReader::deliver(Batch&& batch) {
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_cancelled || m_inFlight < kBatchesInFlight; });
        if (m_cancelled)
            return false;
        ++m_inFlight;
    }
    auto items = std::make_shared<Batch>(std::move(batch));
    // The count drops before m_onBatch runs, so the reader can assemble the next batch while the
    // receiver works. A cancel that arrives after posting drops the batch here.
    HandOver::post(&m_context, [this, items] {
        bool cancelled = false;
        {
            std::lock_guard lock(m_mutex);
            --m_inFlight;
            cancelled = m_cancelled;
        }
        m_room.notify_all();
        if (!cancelled)
            m_onBatch(std::move(*items));
    });
    return true;
}

void DListReader::deliverEnd(bool ok, const QString& error) {
    // The error is captured by value because it outlives the call to run().
    HandOver::post(&m_context, [this, ok, error] {
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return;
        }
        m_onEnd(ok, error);
    });
}

void DListReader::run() {
    DDatabase db;
    if (!db.openReadOnly(m_path)) {
        deliverEnd(false, db.openError());
        return;
    }
    DActiveTaskTable table(db);
    int error = 0;
    // One snapshot for both queries.
    db.ExecDml(u"BEGIN;"_s, &error);
    // If BEGIN fails, nothing is read and the end reports failure with the generic message.
    bool ok = error == 0;
    Batch batch;
    TaskItem item;
    int first = 0;
    if (ok) {
        for (bool more = table.SelectAll(m_position, m_ascending, &item, kFirstRows); more;
             more = table.Next(&item)) {
            batch.push_back(std::make_unique<TaskItem>(std::move(item)));
            // The moved-from item is reset so that the next row fills an empty item.
            item = TaskItem();
        }
        table.Close();
        first = static_cast<int>(batch.size());
        ok = deliver(std::move(batch));
        batch = Batch();
    }
    // Fewer rows than asked for: that was the whole list.
    if (ok && first == kFirstRows) {
        // SelectAll counts as the first row passed. With first equal to 2000, the loop calls Next
        // 1999 more times without reading, and the Next(&item) below then reads row 2001.
        bool more = table.SelectAll(m_position, m_ascending, nullptr);
        for (int skipped = 1; more && skipped < first; ++skipped)
            more = table.Next(nullptr);
        if (more)
            more = table.Next(&item);
        batch.reserve(kBatchRows);
        // Reading stops as soon as deliver reports a cancel.
        for (; more && ok; more = table.Next(&item)) {
            batch.push_back(std::make_unique<TaskItem>(std::move(item)));
            item = TaskItem();
            if (batch.size() == kBatchRows) {
                ok = deliver(std::move(batch));
                batch = Batch();
                batch.reserve(kBatchRows);
            }
        }
        table.Close();
        if (ok && !batch.empty())
            ok = deliver(std::move(batch));
    }
    // Ends the read transaction whether or not reading succeeded.
    db.ExecDml(u"COMMIT;"_s);
    {
        std::lock_guard lock(m_mutex);
        // After a cancel no end is delivered, as cancel() promises.
        if (m_cancelled)
            return;
    }
    deliverEnd(ok, ok ? QString() : u"the list could not be read to its end"_s);
}
