/*
 * Checks the table of setting declarations against itself, against reads through a store, and
 * against the README. Each path must be unique regardless of case, must be found again by
 * findSettingDecl, and its default must lie in its bounds. A small reader of the README's markdown
 * tables collects the rows of the "Settings" section so that each row can be matched to its
 * declaration in both directions.
 */
#include "base/DSettingDecl.h"

#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QMap>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// One row of a settings table of the README: its key, its value name and its cells by column.
struct ReadmeRow {
    QString key;
    QString name;
    QMap<QString, QString> cells;
    // One-based README line, used only in failure messages.
    int line = 0;
};

// Trims, then strips one pair of backquotes: " `Options` " gives "Options". A lone backquote
// stays, because the size check needs at least two characters.
QString unquote(QString cell) {
    cell = cell.trimmed();
    if (cell.size() >= 2 && cell.startsWith(u'`') && cell.endsWith(u'`'))
        cell = cell.mid(1, cell.size() - 2);
    return cell;
}

// Expects a row that both starts and ends with '|': "| a | b |" splits into "", " a ", " b ", "".
// Dropping the first and last parts leaves "a" and "b". A row without the closing pipe would lose
// its last cell.
QStringList cellsOf(const QString& line) {
    QStringList cells = line.trimmed().split(u'|');
    cells.removeFirst();
    cells.removeLast();
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

// The rows of every table in the README's "Settings" section. A table's key is its "Key"
// column, else the key its heading names in backquotes, else the root.
QList<ReadmeRow> readmeSettingRows(const QString& text) {
    QList<ReadmeRow> rows;
    const QStringList lines = text.split(u'\n');
    // Any "## " heading switches the section. Only the exact "## Settings" turns reading on, and
    // the next level-two heading turns it off.
    bool inSettings = false;
    QString headingKey;
    QStringList header;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(u"## "_s)) {
            inSettings = line == u"## Settings"_s;
            continue;
        }
        if (!inSettings)
            continue;
        // A subheading starts a new table context. Its key is the first backquoted span, so "###
        // `Options` values" gives "Options"; without a closed pair the key is empty, which means
        // the root. Clearing the header makes the next table row a header again.
        if (line.startsWith(u"### "_s)) {
            const qsizetype open = line.indexOf(u'`');
            const qsizetype close = line.indexOf(u'`', open + 1);
            headingKey =
                open >= 0 && close > open ? line.mid(open + 1, close - open - 1) : QString();
            header.clear();
            continue;
        }
        // Any line that is not a table row ends the current table, so the first row of the next
        // table becomes its header.
        if (!line.startsWith(u'|')) {
            header.clear();
            continue;
        }
        const QStringList cells = cellsOf(line);
        if (header.isEmpty()) {
            header = cells;
            continue;
        }
        // Tables of other things (the RDAP answers) have no Value column.
        if (line.startsWith(u"|---"_s) || !header.contains(u"Value"_s))
            continue;
        // Only data rows get this far: the header was taken above, and the "|---" separator and
        // tables without a Value column were skipped.
        ReadmeRow row;
        row.line = i + 1;
        // Cells beyond the header are dropped. A row with fewer cells leaves the later columns out
        // of the map, so value() returns an empty string for them.
        for (qsizetype c = 0; c < header.size() && c < cells.size(); ++c)
            row.cells.insert(header.at(c), cells.at(c));
        // A Key column in the row overrides the key named in the heading.
        row.key = row.cells.contains(u"Key"_s) ? unquote(row.cells.value(u"Key"_s)) : headingKey;
        row.name = unquote(row.cells.value(u"Value"_s));
        rows.append(row);
    }
    return rows;
}

// Builds the lower-cased "key\name" used to match rows regardless of case. "Options" and
// "QueryTimeout" give "options\querytimeout", and an empty key gives just the lower-cased name.
QString pathOf(const QString& key, const QString& name) {
    return (key.isEmpty() ? name : key + u'\\' + name).toLower();
}

}  // namespace

// The second check looks a path up again with its key upper-cased and its name lower-cased. It
// must get the very same declaration, so lookup ignores case. section(0, -2) keeps everything
// before the last backslash.
TEST(SettingDeclTest, EveryDeclarationIsUniqueAndItsDefaultLiesInItsBounds) {
    QSet<QString> seen;
    for (const DSettingDecl& decl : kSettingDecls) {
        const QString path = decl.path();
        EXPECT_FALSE(seen.contains(path.toLower())) << path.toStdString();
        seen.insert(path.toLower());
        EXPECT_EQ(findSettingDecl(path.section(u'\\', 0, -2).toUpper(),
                                  path.section(u'\\', -1).toLower()),
                  &decl)
            << path.toStdString();
        EXPECT_FALSE(decl.meaning.empty()) << path.toStdString();
        if (decl.type == DSettingsStore::Type::Dword) {
            EXPECT_LE(decl.min, decl.max) << path.toStdString();
            EXPECT_TRUE(decl.inBounds(decl.defaultNumber)) << path.toStdString();
            // A spin box can show the meaning of 0 only at its minimum.
            EXPECT_TRUE(decl.zeroMeans.empty() || decl.min == 0) << path.toStdString();
        }
    }
    // An unknown name gives nullptr, not a fallback declaration.
    EXPECT_EQ(findSettingDecl(u"Options", u"NoSuchSetting"), nullptr);
}

// QueryTimeout is bounded from 1 to 3600. A stored 0 reads as 1, while 3601 and 0xFFFFFFFF read as
// 3600. Before anything is written, both settings read as their defaults of 30 and
// "whois.iana.org".
TEST(SettingDeclTest, AStoredValueIsClampedToTheBoundsAndAMissingOneReadsAsTheDefault) {
    DSettingsStore store;
    const DSettingDecl& timeout = settingDecl(u"Options", u"QueryTimeout");
    const DSettingDecl& fallback = settingDecl(u"Options", u"FallbackWhoisServer");
    EXPECT_EQ(timeout.readDword(store), 30u);
    EXPECT_EQ(fallback.readString(store), u"whois.iana.org"_s);
    EXPECT_FALSE(store.keyExists(u"Options"_s));  // reading creates nothing
    const struct {
        quint32 stored;
        quint32 read;
    } cases[] = {{0, 1}, {1, 1}, {45, 45}, {3600, 3600}, {3601, 3600}, {0xFFFFFFFFu, 3600}};
    for (const auto& c : cases) {
        timeout.writeDword(store, c.stored);
        EXPECT_EQ(timeout.readDword(store), c.read) << c.stored;
    }
    store.openKey(u"Options"_s).writeString(u"QueryTimeout"_s, u"45"_s);
    EXPECT_EQ(timeout.readDword(store), 30u);  // another type reads as the default
}

// Expects "min to max" for a bounded number, with ", 0: " and the meaning of zero appended when
// the declaration gives one. The bounds are empty when there are none. A default reads
// "0xFFFFFFFF" for LV_Columns, "built-in" for ProxyPasswordKey, and empty for an empty string.
TEST(SettingDeclTest, ShownDefaultsAndBounds) {
    const struct {
        const DSettingDecl& decl;
        QString path;
        QString defaultShown;
        QString boundsShown;
    } cases[] = {
        {settingDecl(u"Options", u"QueryTimeout"), u"Options\\QueryTimeout"_s, u"30"_s,
         u"1 to 3600"_s},
        {settingDecl(u"Options", u"WhoisPerServer"), u"Options\\WhoisPerServer"_s, u"2"_s,
         u"0 to 1000, 0: no limit"_s},
        {settingDecl(u"Options", u"RecheckDoubtful"), u"Options\\RecheckDoubtful"_s, u"2"_s,
         u"0 to 100"_s},
        {settingDecl(u"Options", u"LV_Columns"), u"Options\\LV_Columns"_s, u"0xFFFFFFFF"_s, {}},
        {settingDecl(u"Options", u"DnsServers"), u"Options\\DnsServers"_s, {}, {}},
        {settingDecl(u"Options", u"ProxyPasswordKey"),
         u"Options\\ProxyPasswordKey"_s,
         u"built-in"_s,
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.decl.path(), c.path);
        EXPECT_EQ(c.decl.defaultShown(), c.defaultShown) << c.path.toStdString();
        EXPECT_EQ(c.decl.boundsShown(), c.boundsShown) << c.path.toStdString();
    }
}

// The README's settings tables name each setting once, and every declared setting with the
// declaration's type, default and range; a key that has declarations lists no other value.
TEST(SettingDeclTest, TheReadmeSettingsTablesMatchTheDeclarations) {
    // The README is found two folders above the fixtures folder. An empty read fails at once, so a
    // missing file cannot pass as matching nothing.
    const QString readme =
        QString::fromUtf8(readFile(QStringLiteral(ORVANDEL_TEST_FIXTURES "/../../README.md")));
    ASSERT_FALSE(readme.isEmpty());
    const QList<ReadmeRow> rows = readmeSettingRows(readme);
    ASSERT_FALSE(rows.isEmpty());

    // Holds the keys that have at least one declaration. A README row under such a key must itself
    // be declared, while rows under other keys are left alone.
    QSet<QString> declaredKeys;
    for (const DSettingDecl& decl : kSettingDecls)
        declaredKeys.insert(DSettingDecl::text(decl.key).toLower());

    // Maps each path to the line where it first appeared, both to report repeats and to check
    // afterwards that every declaration was listed.
    QMap<QString, int> firstLine;
    for (const ReadmeRow& row : rows) {
        const QString path = pathOf(row.key, row.name);
        const std::string where =
            "README.md:" + std::to_string(row.line) + " " + path.toStdString();
        EXPECT_FALSE(firstLine.contains(path))
            << where << " is listed again (first on line " << firstLine.value(path) << ")";
        firstLine.insert(path, row.line);

        const DSettingDecl* decl = findSettingDecl(row.key, row.name);
        if (!decl) {
            EXPECT_FALSE(declaredKeys.contains(row.key.toLower())) << where << " is not declared";
            continue;
        }
        // The Type cell must equal DSettingsStore::typeName exactly, including case.
        EXPECT_EQ(row.cells.value(u"Type"_s), DSettingsStore::typeName(decl->type)) << where;
        if (row.cells.contains(u"Default"_s)) {
            // The README writes the word "empty" where the declaration's default shows as an empty
            // string.
            QString shown = unquote(row.cells.value(u"Default"_s));
            if (shown == u"empty"_s)
                shown.clear();
            EXPECT_EQ(shown, decl->defaultShown()) << where;
        }
        if (row.cells.contains(u"Range"_s)) {
            EXPECT_EQ(row.cells.value(u"Range"_s), decl->boundsShown()) << where;
        }
    }
    // The reverse direction: every declaration needs a row, built from the declaration's own key
    // and name text.
    for (const DSettingDecl& decl : kSettingDecls) {
        EXPECT_TRUE(
            firstLine.contains(pathOf(DSettingDecl::text(decl.key), DSettingDecl::text(decl.name))))
            << decl.path().toStdString() << " is missing from the README";
    }
}
