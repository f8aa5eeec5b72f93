#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DDatabase;
class DWordTable;

// Groups of interchangeable words (id, WordID, GroupID). A group's key is its members' ids in
// ascending order, each followed by a blank, stored as a word of the key table.
class DWordGroups {
public:
    DWordGroups(DDatabase& db, DWordTable& members, DWordTable& keys)
        : m_db(db), m_members(members), m_keys(keys) {}

    void open(const QString& name);

    int FirstGroupOf(int wordId) const;
    void GroupsOf(int wordId, QList<int>& out) const;
    int FirstGroupOfWord(const QString& text) const;
    void Mates(int groupId, int excludedWordId, QStringList& out) const;
    // The other words of the word's first group.
    void Synonyms(const QString& text, QStringList& out) const;
    void AddMember(int wordId, int groupId);
    void AddGroup(QList<int> wordIds);
    void RemoveGroup(QList<int> wordIds);
    void RemoveGroupById(int groupId);
    void RemoveWordGroups(int wordId);
    void Begin();
    void Commit();

    static QString groupKey(QList<int> wordIds);

private:
    DDatabase& m_db;
    DWordTable& m_members;
    DWordTable& m_keys;
    QString m_name;
};
