/*
 * Tests the dictionary store over a database file in a temporary directory. Building a
 * DDictionaries on a fresh database is expected to create its tables. Word, group and short-form
 * link tables are checked through their own methods and through row counts read with plain SQL. A
 * database that was never opened is expected to give empty look-ups, and a file whose tables were
 * made without indexes is expected to get them, judged by SQLite's query plans.
 */
#include "generation/DDictionaries.h"
#include "storage/DDatabase.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Members are built in declaration order, so the directory must come before the database that
// takes a path inside it, and the database before the store that is built on it.
class DictionaryStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DDatabase db{dir.filePath(u"Orvandel.db"_s)};
    DDictionaries dict{db};
};

// Constructing the fixture's store alone is expected to leave all thirteen tables in the file.
TEST_F(DictionaryStore, CreatesEveryTable) {
    for (const QString& name :
         {u"Dictionary"_s, u"ThesaurusGroups"_s, u"Thesaurus"_s, u"AlternativesDictionary"_s,
          u"AlternativesGroups"_s, u"Alternatives"_s, u"Acronyms1Dict"_s, u"Acronyms2Dict"_s,
          u"AcronymsGroups"_s, u"NetSpeek1Dict"_s, u"NetSpeek2Dict"_s, u"NetSpeekGroups"_s,
          u"Phrases"_s})
        EXPECT_TRUE(db.TableExists(name)) << name.toStdString();
}

TEST_F(DictionaryStore, WordTable) {
    // Five inserts give four rows: inserting "it's" again is expected to add nothing. IdOf and
    // WordOf give 0 or an empty string for a word or id that is not there.
    const int id = dict.Dictionary.Insert(u"it's"_s);
    dict.Dictionary.Insert(u"it's"_s);
    dict.Dictionary.Insert(u"Bookshop"_s);
    dict.Dictionary.Insert(u"books"_s);
    dict.Dictionary.Insert(u"notebook"_s);
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM Dictionary;"_s), 4);
    EXPECT_EQ(dict.Dictionary.IdOf(u"it's"_s), id);
    // The id look-up is case-sensitive, so "It's" does not find "it's".
    EXPECT_EQ(dict.Dictionary.IdOf(u"It's"_s), 0);
    EXPECT_EQ(dict.Dictionary.WordOf(id), u"it's"_s);
    EXPECT_EQ(dict.Dictionary.WordOf(999), QString());

    QStringList found;
    // Match takes an SQL LIKE pattern and returns whether anything matched. "book%" is expected to
    // catch "Bookshop" despite its capital, but not "notebook", whose "book" is not at the start.
    EXPECT_TRUE(dict.Dictionary.Match(u"book%"_s, found));
    EXPECT_EQ(found, (QStringList{u"Bookshop"_s, u"books"_s}));
    found.clear();
    EXPECT_FALSE(dict.Dictionary.Match(u"x%"_s, found));

    dict.Dictionary.Remove(id);
    EXPECT_EQ(dict.Dictionary.IdOf(u"it's"_s), 0);
}

TEST_F(DictionaryStore, Groups) {
    const int a = dict.Dictionary.Insert(u"a"_s);
    const int b = dict.Dictionary.Insert(u"b"_s);
    const int c = dict.Dictionary.Insert(u"c"_s);
    const int lone = dict.Dictionary.Insert(u"lone"_s);
    // The group key sorts the ids ascending and writes each one followed by a space, so {42, 3,
    // 17} becomes "3 17 42 ".
    EXPECT_EQ(DWordGroups::groupKey({42, 3, 17}), u"3 17 42 "_s);

    dict.Thesaurus.AddGroup({c, a, b});
    // {c, a, b} and {a, b, c} give the same key, so the row count is 3 for that group plus 1 for
    // the group of "lone": 4.
    dict.Thesaurus.AddGroup({a, b, c});  // the same key changes nothing
    dict.Thesaurus.AddGroup({lone});
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM Thesaurus;"_s), 4);

    QStringList synonyms;
    // Synonyms are the other members of the word's group, without the word itself. A group of one,
    // or a word in no group, adds nothing to the list.
    dict.Thesaurus.Synonyms(u"b"_s, synonyms);
    EXPECT_EQ(synonyms, (QStringList{u"a"_s, u"c"_s}));
    synonyms.clear();
    dict.Thesaurus.Synonyms(u"lone"_s, synonyms);
    dict.Thesaurus.Synonyms(u"none"_s, synonyms);
    EXPECT_TRUE(synonyms.isEmpty());

    // The group is found by its key, so the order of the ids given does not matter.
    // RemoveWordGroups then drops the last group, and both the member rows and the group rows are
    // expected to be gone.
    dict.Thesaurus.RemoveGroup({b, c, a});
    EXPECT_EQ(dict.Thesaurus.FirstGroupOfWord(u"a"_s), 0);
    EXPECT_NE(dict.Thesaurus.FirstGroupOfWord(u"lone"_s), 0);
    dict.Thesaurus.RemoveWordGroups(lone);
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM Thesaurus;"_s), 0);
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM ThesaurusGroups;"_s), 0);
}

TEST_F(DictionaryStore, ShortFormsLowerCaseTheLookup) {
    // The pair keeps the short forms (first) and the full forms (second), and the links table
    // joins their ids. Linking the same pair twice is expected to leave one row, and an empty
    // first form gives id 0.
    auto& pair = dict.Acronyms;
    auto& links = dict.AcronymsGroups;
    const int asap = pair.InsertFirst(u"asap"_s);
    const int full = pair.InsertSecond(u"as soon as possible"_s);
    links.Link(asap, full);
    links.Link(asap, full);
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM AcronymsGroups;"_s), 1);
    EXPECT_EQ(pair.InsertFirst(QString()), 0);

    // ShortForms lower-cases the text before the look-up, so the title-cased phrase finds "asap"
    // as well.
    for (const QString& text : {u"as soon as possible"_s, u"As Soon As Possible"_s}) {
        QStringList forms;
        links.ShortForms(text, forms);
        EXPECT_EQ(forms, QStringList{u"asap"_s}) << text.toStdString();
    }
    QString mixed = u"AS SOON as possible"_s;
    // IdInSecond takes its text by reference and lower-cases it in place, as the check of the
    // variable afterwards shows.
    EXPECT_EQ(pair.IdInSecond(mixed), full);
    EXPECT_EQ(mixed, u"as soon as possible"_s);

    links.Unlink(asap, full);
    QStringList forms;
    links.ShortForms(u"as soon as possible"_s, forms);
    EXPECT_TRUE(forms.isEmpty());
}

// Every look-up on the unopened database is expected to return 0, false or nothing, and the shared
// list stays empty across all three calls.
TEST(DictionaryStoreClosed, LookupsGiveEmptyResults) {
    DDatabase db;  // never opened
    DDictionaries dict(db);
    QStringList out;
    EXPECT_EQ(dict.Dictionary.IdOf(u"a"_s), 0);
    EXPECT_FALSE(dict.Dictionary.Match(u"%"_s, out));
    dict.Thesaurus.Synonyms(u"a"_s, out);
    dict.AcronymsGroups.ShortForms(u"a"_s, out);
    EXPECT_TRUE(out.isEmpty());
}

}  // namespace

namespace {

// The plan SQLite picks for a look-up: a full scan reads every row of a 65,000-row thesaurus at
// each synonym asked for.
QString planOf(DDatabase& db, const QString& sql) {
    // Each row of SQLite's EXPLAIN QUERY PLAN output carries its detail text in column 3; the rows
    // are joined one per line.
    QString plan;
    CppSQLite3Query query = db.ExecQuery(u"EXPLAIN QUERY PLAN "_s + sql);
    for (; !query.Eof(); query.NextRow())
        plan += query.GetStringField(3) + u'\n';
    return plan;
}

TEST(DictionaryLookUps, UseIndexesAlsoInAFileMadeWithoutThem) {
    QTemporaryDir dir;
    DDatabase db{dir.filePath(u"Orvandel.db"_s)};
    // These tables are made first with only their columns and no index, as an older file might
    // have them.
    for (const QString& name : {u"Thesaurus"_s, u"Alternatives"_s})
        db.ExecDml(
            u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, WordID INTEGER, GroupID INTEGER);"_s.arg(
                name));
    for (const QString& name : {u"AcronymsGroups"_s, u"NetSpeekGroups"_s})
        db.ExecDml(
            u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, AbbrevID INTEGER, FullID INTEGER);"_s.arg(
                name));
    // Constructing the store on that file is expected to add the missing indexes.
    DDictionaries dict{db};
    for (const QString& sql : {
             u"SELECT GroupID FROM Thesaurus WHERE WordID=1;"_s,
             u"SELECT WordID FROM Thesaurus WHERE GroupID=1;"_s,
             u"SELECT GroupID FROM Alternatives WHERE WordID=1;"_s,
             u"SELECT WordID FROM Alternatives WHERE GroupID=1;"_s,
             u"SELECT AbbrevID FROM AcronymsGroups WHERE FullID=1;"_s,
             u"SELECT AbbrevID FROM NetSpeekGroups WHERE AbbrevID=1 AND FullID=2"_s,
         }) {
        // Every listed look-up must name an index ("USING") and read no table in full ("SCAN");
        // this covers both directions of the two group tables and the two link tables.
        const QString plan = planOf(db, sql);
        EXPECT_TRUE(plan.contains(u"USING"_s) && !plan.contains(u"SCAN"_s))
            << sql.toStdString() << ": " << plan.toStdString();
    }
}

}  // namespace
