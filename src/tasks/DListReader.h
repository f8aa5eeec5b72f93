#pragma once

#include "storage/TaskItem.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads the stored list on a thread of its own, in the order of a table column, and hands its
// items to the thread that made the reader in batches, so that a window over millions of names
// shows at once and fills while the user can already scroll it.
//
// The rows come through a connection of their own, in one read transaction: the file may be
// written meanwhile (by this program too) without the reader seeing a half of it. The first rows
// come from a query of their own, which the database answers without sorting the whole table,
// so they show before a list of millions has been put in order; the whole list follows from the
// same snapshot, without those rows.
//
// At most a few batches wait at a time, so a receiver slower than the disk does not gather the
// list twice in memory. The receiver gets every batch in order and then the end. cancel() or
// destroying the reader drops the batches not yet taken and stops the thread.
class DListReader {
public:
    using Batch = std::vector<std::unique_ptr<TaskItem>>;
    using BatchReceiver = std::function<void(Batch&& items)>;
    // ok false: the list could not be read to its end; error says why.
    using EndReceiver = std::function<void(bool ok, const QString& error)>;

    DListReader(QString databasePath, int position, bool ascending, BatchReceiver onBatch,
                EndReceiver onEnd);
    ~DListReader();
    DListReader(const DListReader&) = delete;
    DListReader& operator=(const DListReader&) = delete;

    void start();
    // Nothing more is delivered, the end included; the thread stops soon after.
    void cancel();

    static constexpr int kFirstRows = 2000;
    static constexpr std::size_t kBatchRows = 20000;
    static constexpr int kBatchesInFlight = 3;

private:
    void run();
    // Waits for room, then posts the batch to the receiver's thread; false once cancelled.
    bool deliver(Batch&& batch);
    void deliverEnd(bool ok, const QString& error);

    const QString m_path;
    const int m_position;
    const bool m_ascending;
    BatchReceiver m_onBatch;
    EndReceiver m_onEnd;
    QObject m_context;  // lives on the receiver's thread
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_room;
    int m_inFlight = 0;
    bool m_cancelled = false;
};
