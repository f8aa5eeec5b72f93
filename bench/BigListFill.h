#pragma once

#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"

#include <QByteArray>
#include <QString>

// Stores a list of rows names in the data folder's database as a generation stores it: each of
// three zones' names in turn, with scattered stems, so that name order and id order differ.
// Checked, every name holds the verdict a lookup that asked DNS first leaves: registered, by DNS.
inline bool fillBigList(const QString& dataDir, int rows, const QByteArray& whoisServer,
                        bool checked = false) {
    static const char* const zones[] = {".com", ".net", ".org"};
    DDatabase db(dataDir + QStringLiteral("/Orvandel.db"));
    if (!db.isOpen())
        return false;
    DActiveTaskTable table(db);
    DInsertBatch batch(db);
    const int perZone = rows / 3;
    bool ok = true;
    for (int zone = 0; zone < 3 && ok; ++zone) {
        for (int i = 0; i < perZone && ok; ++i) {
            const quint32 key = static_cast<quint32>(i) * 2654435761u;
            TaskItem item;
            item.domain_name =
                "w" + QByteArray::number(key, 36) + QByteArray::number(i) + zones[zone];
            item.gui_name = QString::fromLatin1(item.domain_name);
            item.whois_server_src = whoisServer;
            if (checked) {
                item.last_checked = 1797533938;
                item.is_registered = 1;
                item.mutableResults().outcome = TaskOutcome::Registered;
                item.mutableResults().status = "by DNS";
            }
            batch.beforeRow();
            if (zone == 0 && i == 0)
                table.BeginRun();
            ok = table.InsertNew(&item);
            batch.afterRow();
        }
    }
    batch.finish();
    return table.EndRun() && ok;
}
