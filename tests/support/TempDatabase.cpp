/*
 * Keeps a database file inside a temporary folder that is removed along with the object.
 */
#include "TempDatabase.h"

using namespace Qt::StringLiterals;

// m_dir is declared before m_db, so the folder exists when path() is called here.
TempDatabase::TempDatabase() : m_db(std::make_unique<DDatabase>(path())) {}

QString TempDatabase::path() const {
    return m_dir.filePath(u"Orvandel.db"_s);
}

DDatabase& TempDatabase::reopen() {
    m_db.reset();
    m_db = std::make_unique<DDatabase>(path());
    return *m_db;
}
