#pragma once

#include "storage/DDatabase.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A database in a fresh temporary folder, opened and reopened at will.
class TempDatabase {
public:
    TempDatabase();

    QString path() const;
    DDatabase& db() { return *m_db; }
    // Closes the connection and opens the file again, as a new start of the program does.
    DDatabase& reopen();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DDatabase> m_db;
};
