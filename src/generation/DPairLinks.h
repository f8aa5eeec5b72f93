#pragma once

#include <QString>
#include <QStringList>

class DDatabase;
class DPairDictionary;

// Links a short form of a pair dictionary's first table to a full form of its second
// (id, AbbrevID, FullID).
class DPairLinks {
public:
    DPairLinks(DDatabase& db, DPairDictionary& pair) : m_db(db), m_pair(pair) {}

    void open(const QString& name);

    bool Exists(int abbrevId, int fullId) const;
    void Link(int abbrevId, int fullId);
    void Unlink(int abbrevId, int fullId);
    // The short forms linked to the text's full form, in row order.
    void ShortForms(const QString& text, QStringList& out) const;
    void Begin();
    void Commit();

private:
    DDatabase& m_db;
    DPairDictionary& m_pair;
    QString m_name;
};
