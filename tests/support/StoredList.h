#pragma once

#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"

#include <QStringList>

// Stores a list of rows names ("n<k>.com") in the database file, in an order other than the
// names' (as a generation stores them, so that ids and names run in different orders), and
// gives the names stored; empty when a row could not be stored.
inline QStringList storeNamesOutOfOrder(const QString& path, int rows) {
    QStringList names;
    DDatabase db(path);
    DActiveTaskTable table(db);
    DInsertBatch batch(db);
    for (int i = 0; i < rows; ++i) {
        TaskItem item;
        item.domain_name =
            "n" + QByteArray::number((static_cast<qint64>(i) * 7919) % rows) + ".com";
        item.gui_name = QString::fromLatin1(item.domain_name);
        batch.beforeRow();
        if (!table.InsertNew(&item))
            return {};
        batch.afterRow();
        names.append(item.gui_name);
    }
    batch.finish();
    return names;
}
