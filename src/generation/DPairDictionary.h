#pragma once

#include "DWordTable.h"

// Two word tables: short forms in the first, full forms in the second. Lookups lower-case the
// text they are given.
class DPairDictionary {
public:
    explicit DPairDictionary(DDatabase& db) : m_first(db), m_second(db) {}

    void open(const QString& first, const QString& second);

    int InsertFirst(const QString& text);
    int InsertSecond(const QString& text);
    int IdInFirst(QString& text) const;
    int IdInSecond(QString& text) const;
    QString WordInFirst(int id) const { return m_first.WordOf(id); }

    DWordTable& first() { return m_first; }
    DWordTable& second() { return m_second; }

private:
    DWordTable m_first;
    DWordTable m_second;
};
