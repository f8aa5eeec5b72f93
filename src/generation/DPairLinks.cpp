/*
 * Stores links between short forms and full forms as (id, AbbrevID, FullID) rows of the table
 * named in open, whose ids come from the pair dictionary's two tables. Link adds a row only when
 * Exists finds none, Unlink deletes every row with both ids, and ShortForms maps a full form's
 * text to its id and the linked ids back to short-form words.
 */
#include "DPairLinks.h"

#include "DPairDictionary.h"
#include "storage/DictionaryQuery.h"
#include "storage/SqlFormat.h"

using namespace Qt::StringLiterals;

void DPairLinks::open(const QString& name) {
    m_name = name;
    DictQuery::createTable(
        m_db, name,
        Sql::format("CREATE TABLE %s (%s INTEGER PRIMARY KEY, %s INTEGER, %s INTEGER);", name,
                    u"id"_s, u"AbbrevID"_s, u"FullID"_s));
    // Short forms are looked up by their full form, and a link is tested by both ids.
    DictQuery::createIndex(m_db, name, u"FullID, AbbrevID"_s, u"FullID"_s);
}

// The callback returns false after the first matching row; one is enough.
bool DPairLinks::Exists(int abbrevId, int fullId) const {
    bool found = false;
    DictQuery::forEachRow(m_db,
                          Sql::format("SELECT %s FROM %s WHERE AbbrevID=%d AND FullID=%d",
                                      u"AbbrevID"_s, m_name, abbrevId, fullId),
                          [&](const CppSQLite3Query&) {
                              found = true;
                              return false;
                          });
    return found;
}

void DPairLinks::Link(int abbrevId, int fullId) {
    if (Exists(abbrevId, fullId))
        return;
    m_db.ExecDml(Sql::format("INSERT INTO %s (%s, %s) VALUES (%d, %d);", m_name, u"AbbrevID"_s,
                             u"FullID"_s, abbrevId, fullId));
}

void DPairLinks::Unlink(int abbrevId, int fullId) {
    m_db.ExecDml(Sql::format("DELETE FROM %s WHERE %s=%d AND %s=%d;", m_name, u"AbbrevID"_s,
                             abbrevId, u"FullID"_s, fullId));
}

void DPairLinks::ShortForms(const QString& text, QStringList& out) const {
    QString lookup = text;
    // IdInSecond lower-cases this copy, not the caller's text; a full form with no row gives id 0.
    const int full = m_pair.IdInSecond(lookup);
    QList<int> ids;
    DictQuery::forEachRow(
        m_db, Sql::format("SELECT %s FROM %s WHERE FullID=%d;", u"AbbrevID"_s, m_name, full),
        [&](const CppSQLite3Query& query) {
            ids.append(query.GetIntField(0));
            return true;
        });
    // An id whose short form has no text is skipped.
    for (int id : ids) {
        const QString word = m_pair.WordInFirst(id);
        if (!word.isEmpty())
            out.append(word);
    }
}

// Begin and Commit bracket a batch of changes in one exclusive transaction; each Begin needs its
// Commit.
void DPairLinks::Begin() {
    m_db.ExecDml(u"BEGIN EXCLUSIVE TRANSACTION datainsertion;"_s);
}

void DPairLinks::Commit() {
    m_db.ExecDml(u"COMMIT TRANSACTION datainsertion;"_s);
}
