/*
 * Holds a short-form and a full-form word table; inserting empty text returns 0 without touching
 * either table.
 */
#include "DPairDictionary.h"

void DPairDictionary::open(const QString& first, const QString& second) {
    m_first.open(first);
    m_second.open(second);
}

int DPairDictionary::InsertFirst(const QString& text) {
    return text.isEmpty() ? 0 : m_first.Insert(text);
}

int DPairDictionary::InsertSecond(const QString& text) {
    return text.isEmpty() ? 0 : m_second.Insert(text);
}

// Lower-cases the caller's string in place before looking it up.
int DPairDictionary::IdInFirst(QString& text) const {
    text = text.toLower();
    return m_first.IdOf(text);
}

int DPairDictionary::IdInSecond(QString& text) const {
    text = text.toLower();
    return m_second.IdOf(text);
}
