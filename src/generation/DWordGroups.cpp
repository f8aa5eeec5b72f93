/*
 * Keeps groups of interchangeable words as (id, WordID, GroupID) rows, each group's id being the
 * id of a key-table row whose text lists the member ids. AddGroup and the removals keep the key
 * row and the member rows together, and Synonyms resolves a word's text to its id and first group,
 * then returns the texts of the other members.
 */
#include "DWordGroups.h"

#include "DWordTable.h"
#include "storage/DictionaryQuery.h"
#include "storage/SqlFormat.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void DWordGroups::open(const QString& name) {
    m_name = name;
    DictQuery::createTable(
        m_db, name,
        Sql::format("CREATE TABLE %s (%s INTEGER PRIMARY KEY, %s INTEGER, %s INTEGER);", name,
                    u"id"_s, u"WordID"_s, u"GroupID"_s));
    // A word's groups and a group's words are asked for at every synonym look-up.
    DictQuery::createIndex(m_db, name, u"WordID"_s, u"WordID"_s);
    DictQuery::createIndex(m_db, name, u"GroupID"_s, u"GroupID"_s);
}

// Ids are sorted as numbers before joining, so one set in any order gives one key: {12, 3, 7}
// gives "3 7 12 ".
QString DWordGroups::groupKey(QList<int> wordIds) {
    std::sort(wordIds.begin(), wordIds.end());
    QString key;
    for (int id : wordIds) {
        key += QString::number(id);
        key += u' ';
    }
    return key;
}

// The first non-zero GroupID among the word's rows, or 0 when it has none; the callback asks for
// more rows only while it has read 0.
int DWordGroups::FirstGroupOf(int wordId) const {
    int result = 0;
    DictQuery::forEachRow(
        m_db, Sql::format("SELECT %s FROM %s WHERE WordID=%d;", u"GroupID"_s, m_name, wordId),
        [&](const CppSQLite3Query& query) {
            result = query.GetIntField(0);
            return result == 0;
        });
    return result;
}

void DWordGroups::GroupsOf(int wordId, QList<int>& out) const {
    DictQuery::forEachRow(
        m_db, Sql::format("SELECT %s FROM %s WHERE WordID=%d;", u"GroupID"_s, m_name, wordId),
        [&](const CppSQLite3Query& query) {
            const int group = query.GetIntField(0);
            if (group != 0)
                out.append(group);
            return true;
        });
}

int DWordGroups::FirstGroupOfWord(const QString& text) const {
    return FirstGroupOf(m_members.IdOf(text));
}

void DWordGroups::Mates(int groupId, int excludedWordId, QStringList& out) const {
    QList<int> ids;
    DictQuery::forEachRow(
        m_db, Sql::format("SELECT %s FROM %s WHERE GroupID=%d;", u"WordID"_s, m_name, groupId),
        [&](const CppSQLite3Query& query) {
            ids.append(query.GetIntField(0));
            return true;
        });
    // Ids are all read first and then turned into words; the excluded word and ids with no text
    // are skipped.
    for (int id : ids) {
        if (id == excludedWordId)
            continue;
        const QString word = m_members.WordOf(id);
        if (!word.isEmpty())
            out.append(word);
    }
}

void DWordGroups::Synonyms(const QString& text, QStringList& out) const {
    const int group = FirstGroupOfWord(text);
    const int self = m_members.IdOf(text);
    Mates(group, self, out);
}

void DWordGroups::AddMember(int wordId, int groupId) {
    m_db.ExecDml(Sql::format("INSERT INTO %s (%s, %s) VALUES (%d, %d);", m_name, u"WordID"_s,
                             u"GroupID"_s, wordId, groupId));
}

// A member set whose key is already stored is left alone, so a group is added once; its id is the
// new key row's id.
void DWordGroups::AddGroup(QList<int> wordIds) {
    std::sort(wordIds.begin(), wordIds.end());
    const QString key = groupKey(wordIds);
    if (m_keys.IdOf(key) != 0)
        return;
    const int group = m_keys.Insert(key);
    for (int id : wordIds)
        AddMember(id, group);
}

void DWordGroups::RemoveGroup(QList<int> wordIds) {
    const int group = m_keys.IdOf(groupKey(std::move(wordIds)));
    if (group != 0)
        RemoveGroupById(group);
}

// Drops the key and every member row of the group.
void DWordGroups::RemoveGroupById(int groupId) {
    m_keys.Remove(groupId);
    m_db.ExecDml(Sql::format("DELETE FROM %s WHERE GroupID=%d;", m_name, groupId));
}

// Removes each group the word is in as a whole, other members included.
void DWordGroups::RemoveWordGroups(int wordId) {
    QList<int> groups;
    GroupsOf(wordId, groups);
    for (int group : groups)
        RemoveGroupById(group);
}

void DWordGroups::Begin() {
    m_db.ExecDml(u"BEGIN EXCLUSIVE TRANSACTION datainsertion;"_s);
}

void DWordGroups::Commit() {
    m_db.ExecDml(u"COMMIT TRANSACTION datainsertion;"_s);
}
