#pragma once

#include <QString>
#include <QStringList>

class DDatabase;

// A table of unique words or phrases (id, Word). Every lookup is a query; nothing is cached.
class DWordTable {
public:
    explicit DWordTable(DDatabase& db) : m_db(db) {}

    // Creates the table when it is missing.
    void open(const QString& name);
    const QString& name() const { return m_name; }

    int Insert(const QString& text);
    int IdOf(const QString& text) const;
    QString WordOf(int id) const;
    // Appends every non-empty word matching the LIKE pattern, in the database's row order.
    bool Match(const QString& pattern, QStringList& out) const;
    void Remove(int id);
    // True when the table holds no word (or cannot be read).
    bool IsEmpty() const;
    void Begin();
    void Commit();

private:
    DDatabase& m_db;
    QString m_name;
};
