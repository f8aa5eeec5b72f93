/*
 * Checks DSettingsStore: typed values under case-insensitive key paths, reads that fall back to
 * defaults, and keys that cannot be opened. It also covers the JSON file on disk: how it is saved,
 * loaded, set aside when unreadable, and merged with changes another process saved. Every test
 * uses its own store, and most use a file in a fresh temporary folder.
 */
#include "base/DSettingsStore.h"

#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Lists the copies the store made of a settings file it could not read. The copies are matched by
// the "settings.json.unreadable-" prefix.
QStringList asideFiles(const QString& dir) {
    return QDir(dir).entryList({u"settings.json.unreadable-*"_s}, QDir::Files);
}

}  // namespace

// Each of the four readers returns its default both for a missing value and for a value of another
// type. The last four checks show that a value of the matching type is read as stored.
TEST(SettingsStoreTest, MissingValueOrOtherTypeReadsAsDefault) {
    DSettingsStore store;
    DSettingsKey key = store.openKey(u"Options"_s);
    key.writeString(u"AsString"_s, u"7"_s);
    key.writeDword(u"AsDword"_s, 7);
    key.writeQword(u"AsQword"_s, 7);
    key.writeBinary(u"AsBinary"_s, "7");

    for (const QString& name : {u"Missing"_s, u"AsString"_s, u"AsQword"_s, u"AsBinary"_s})
        EXPECT_EQ(key.readDword(name, 42), 42u) << name.toStdString();
    for (const QString& name : {u"Missing"_s, u"AsString"_s, u"AsDword"_s, u"AsBinary"_s})
        EXPECT_EQ(key.readQword(name, -5), -5) << name.toStdString();
    for (const QString& name : {u"Missing"_s, u"AsDword"_s, u"AsQword"_s, u"AsBinary"_s})
        EXPECT_EQ(key.readString(name, u"d"_s), u"d"_s) << name.toStdString();
    for (const QString& name : {u"Missing"_s, u"AsString"_s, u"AsDword"_s, u"AsQword"_s})
        EXPECT_EQ(key.readBinary(name, "d"), "d") << name.toStdString();

    EXPECT_EQ(key.readDword(u"AsDword"_s, 42), 7u);
    EXPECT_EQ(key.readQword(u"AsQword"_s, 0), 7);
    EXPECT_EQ(key.readString(u"AsString"_s), u"7"_s);
    EXPECT_EQ(key.readBinary(u"AsBinary"_s), "7");
}

// readDword with a minimum of 1 and a maximum of 3 clamps the value: 7 reads as 3, 0 as 1, and
// 0xFFFFFFFF as 3. A value already inside the bounds, such as 2, is unchanged.
TEST(SettingsStoreTest, DwordBoundsClampTheValueRead) {
    DSettingsStore store;
    DSettingsKey key = store.openKey(u"TaskBuilder"_s);
    struct Case {
        quint32 stored;
        quint32 expected;
    };
    const Case cases[] = {{7, 3}, {3, 3}, {0, 1}, {2, 2}, {0xFFFFFFFF, 3}};
    for (const Case& c : cases) {
        key.writeDword(u"CurrentTab"_s, c.stored);
        EXPECT_EQ(key.readDword(u"CurrentTab"_s, 0, 1, 3), c.expected) << c.stored;
    }
    // Without bounds nothing is clamped; the default is not clamped either.
    EXPECT_EQ(key.readDword(u"CurrentTab"_s, 0), 0xFFFFFFFFu);
    EXPECT_EQ(key.readDword(u"Missing"_s, 9, 1, 3), 9u);
}

// Three paths cannot be opened: one with an empty segment between two backslashes, one with a
// segment that is only a space, and one with a leading backslash. Such a key reads defaults, drops
// writes, and hands out subkeys that do the same. Opening with create set to false neither creates
// the key nor opens it. The real Options value stays 1 throughout.
TEST(SettingsStoreTest, KeyThatCannotBeOpenedGivesDefaultsAndIgnoresWrites) {
    DSettingsStore store;
    store.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 1);
    for (const QString& path : {u"Options\\\\Broken"_s, u"Options\\ "_s, u"\\Options"_s}) {
        DSettingsKey key = store.openKey(path);
        EXPECT_FALSE(key.isOpen()) << path.toStdString();
        key.writeDword(u"LookUpType"_s, 5);
        EXPECT_EQ(key.readDword(u"LookUpType"_s, 3), 3u);
        EXPECT_TRUE(key.subkey(u"Sub"_s).readString(u"X"_s, u"d"_s) == u"d"_s);
    }
    DSettingsKey missing = store.openKey(u"NotThere"_s, false);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(store.keyExists(u"NotThere"_s));
    EXPECT_EQ(store.openKey(u"Options"_s).readDword(u"LookUpType"_s, 0), 1u);
}

// Paths and value names match regardless of case. A leading "Software\Orvandel\" is accepted, and
// so is '/' as a separator. The subkey name keeps its first spelling, "TabAdnanced".
TEST(SettingsStoreTest, NamesAndPathsIgnoreCase) {
    DSettingsStore store;
    store.openKey(u"TaskBuilder\\TabAdnanced"_s).writeDword(u"GroupsCount"_s, 2);
    EXPECT_EQ(store.openKey(u"taskbuilder\\tabadnanced"_s).readDword(u"groupscount"_s, 0), 2u);
    EXPECT_EQ(store.openKey(u"Software\\Orvandel\\TASKBUILDER/TabAdnanced"_s)
                  .readDword(u"GROUPSCOUNT"_s, 0),
              2u);
    // Writing under another spelling replaces the value rather than adding a second one.
    store.openKey(u"TASKBUILDER\\TABADNANCED"_s).writeDword(u"groupsCOUNT"_s, 3);
    EXPECT_EQ(store.values(u"TaskBuilder\\TabAdnanced"_s).size(), 1);
    EXPECT_EQ(store.openKey(u"TaskBuilder"_s).subkeyNames(), QStringList{u"TabAdnanced"_s});
}

// The store creates the missing "sub" folder and leaves only settings.json in it. All four types
// survive the round trip, including 0xFFFFFFFF, a negative 64-bit number, quotes, non-Latin text,
// a newline and zero bytes. The empty path stands for the root key, and a key opened without any
// values is saved too.
TEST(SettingsStoreTest, SavedTreeReadsBackWithEveryType) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"sub/settings.json"_s);
    {
        DSettingsStore store(file);
        ASSERT_TRUE(store.load());
        DSettingsKey key = store.openKey(u"Options"_s);
        key.writeDword(u"LV_Columns"_s, 0xFFFFFFFF);
        key.writeQword(u"Big"_s, -(qint64(1) << 62));
        key.writeString(u"Text"_s, u"it's \"quoted\" \u00e9\u4e2d\n"_s);
        key.writeBinary(u"Bytes"_s, QByteArray("\0\x01\xff", 3));
        store.openKey(u""_s).writeQword(u"NextUpdate"_s, 1700000000);
        store.openKey(u"Empty\\Key"_s);
        QString error;
        ASSERT_TRUE(store.save(&error)) << error.toStdString();
    }
    EXPECT_EQ(QDir(dir.filePath(u"sub"_s)).entryList(QDir::Files), QStringList{u"settings.json"_s});
    DSettingsStore store(file);
    ASSERT_TRUE(store.load());
    EXPECT_TRUE(store.loadWarning().isEmpty());
    const DSettingsKey key = store.openKey(u"Options"_s, false);
    EXPECT_EQ(key.readDword(u"LV_Columns"_s, 0), 0xFFFFFFFFu);
    EXPECT_EQ(key.readQword(u"Big"_s, 0), -(qint64(1) << 62));
    EXPECT_EQ(key.readString(u"Text"_s), u"it's \"quoted\" \u00e9\u4e2d\n"_s);
    EXPECT_EQ(key.readBinary(u"Bytes"_s), QByteArray("\0\x01\xff", 3));
    EXPECT_EQ(store.openKey(u""_s).readQword(u"NextUpdate"_s, 0), 1700000000);
    EXPECT_TRUE(store.keyExists(u"Empty\\Key"_s));
}

// The save fails because a file stands where the folder should be. The error names the path, and
// the blocking file keeps its content.
TEST(SettingsStoreTest, FailedSaveReportsAndKeepsTheOldFile) {
    QTemporaryDir dir;
    // A file stands where the folder of the settings file should be.
    writeFile(dir.filePath(u"blocked"_s), "x");
    DSettingsStore store(dir.filePath(u"blocked/settings.json"_s));
    store.openKey(u"Options"_s).writeDword(u"A"_s, 1);
    QString error;
    EXPECT_FALSE(store.save(&error));
    EXPECT_TRUE(error.contains(u"blocked"_s)) << error.toStdString();
    EXPECT_EQ(readFile(dir.filePath(u"blocked"_s)), "x");
}

// The four cases are a broken document, an array, a string, and an object over 17 MiB. In each
// case load returns false, and the warning names both the file and its copy. The copy keeps the
// exact bytes, and the tree starts empty.
TEST(SettingsStoreTest, UnparseableFileIsKeptAsideWithAWarning) {
    const QByteArray bad[] = {
        "{",
        "[1, 2]",
        "\"text\"",
        // Well formed but larger than any settings tree: set aside unread.
        "{\"Options\": {\"Junk\": \"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}}",
    };
    for (const QByteArray& content : bad) {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"settings.json"_s);
        writeFile(file, content);
        DSettingsStore store(file);
        EXPECT_FALSE(store.load()) << content.left(40).toStdString();
        EXPECT_TRUE(store.loadWarning().contains(file)) << store.loadWarning().toStdString();
        const QStringList aside = asideFiles(dir.path());
        ASSERT_EQ(aside.size(), 1) << content.left(40).toStdString();
        EXPECT_TRUE(store.loadWarning().contains(aside.first()));
        EXPECT_EQ(readFile(dir.filePath(aside.first())), content);
        EXPECT_EQ(store.openKey(u"Options"_s).readDword(u"A"_s, 9), 9u);

        // The next save writes a fresh file and leaves the kept one alone.
        store.openKey(u"Options"_s).writeDword(u"A"_s, 1);
        EXPECT_TRUE(store.save());
        EXPECT_EQ(readFile(dir.filePath(aside.first())), content);
        DSettingsStore again(file);
        EXPECT_TRUE(again.load());
        EXPECT_EQ(again.openKey(u"Options"_s).readDword(u"A"_s, 9), 1u);
    }
}

// Two unreadable files set aside one right after the other must both survive. The name of the copy
// must therefore differ even within the same second.
TEST(SettingsStoreTest, TwoBadFilesInOneSecondAreBothKept) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    for (const QByteArray& content : {QByteArray("{first"), QByteArray("{second")}) {
        writeFile(file, content);
        DSettingsStore store(file);
        EXPECT_FALSE(store.load());
    }
    QStringList kept;
    for (const QString& name : asideFiles(dir.path()))
        kept << QString::fromLatin1(readFile(dir.filePath(name)));
    kept.sort();
    EXPECT_EQ(kept, (QStringList{u"{first"_s, u"{second"_s}));
}

// Loading a missing file and reading from a key that is not created leaves no file behind.
TEST(SettingsStoreTest, NothingIsWrittenUntilSomethingChanges) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    {
        DSettingsStore store(file);
        store.load();
        store.openKey(u"Options"_s, false).readDword(u"LookUpType"_s, 0);
    }
    EXPECT_FALSE(QFile::exists(file));
}

// Shows the file format. The top-level names are full key paths, and each value maps a value name
// to an object holding one type tag and its value. Five entries are malformed: A has a text for a
// dword, B an unknown tag, C a binary the store rejects, D a plain number, and Broken is a key
// that is not an object. Each is named in the warning and reads as the default. The good entries
// still load, and the file is neither moved nor rewritten.
TEST(SettingsStoreTest, MalformedEntriesFallBackAloneAndTheFileStays) {
    const QByteArray content =
        "{\"Software\\\\Orvandel\\\\Options\": {\"A\": {\"dword\": \"text\"}, "
        "\"B\": {\"float\": 1}, \"C\": {\"binary\": \"abc\"}, \"D\": 7, "
        "\"Good\": {\"dword\": 4}},"
        " \"Software\\\\Orvandel\\\\Broken\": 5,"
        " \"Software\\\\Orvandel\\\\Services\": {\"Host\": {\"string\": \"h:4343\"}}}";
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    writeFile(file, content);
    DSettingsStore store(file);
    EXPECT_FALSE(store.load());
    for (const QString& name :
         {u"Options\\A"_s, u"Options\\B"_s, u"Options\\C"_s, u"Options\\D"_s, u"Broken"_s})
        EXPECT_TRUE(store.loadWarning().contains(name)) << store.loadWarning().toStdString();
    EXPECT_TRUE(asideFiles(dir.path()).isEmpty());
    EXPECT_EQ(readFile(file), content);
    const DSettingsKey options = store.openKey(u"Options"_s, false);
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        EXPECT_EQ(options.readDword(name, 9), 9u) << name.toStdString();
    EXPECT_EQ(options.readDword(u"Good"_s, 9), 4u);
    EXPECT_EQ(store.openKey(u"Services"_s, false).readString(u"Host"_s), u"h:4343"_s);
}

// A key 2000 levels deep in the file is refused with a warning shorter than 1000 characters, so
// the warning does not repeat the path. The other keys still load, and none of the deep key's
// levels is created. A path of exactly kMaxDepth segments opens, and one more segment does not.
TEST(SettingsStoreTest, KeysDeeperThanTheLimitAreRefused) {
    QString deep;
    for (int i = 0; i < 2000; ++i)
        deep += u"K\\"_s;
    deep += u"Leaf"_s;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    QJsonObject root{{DSettingsStore::rootPath() + u'\\' + deep,
                      QJsonObject{{u"V"_s, QJsonObject{{u"dword"_s, 1}}}}},
                     {u"Software\\Orvandel\\Options"_s,
                      QJsonObject{{u"LookUpType"_s, QJsonObject{{u"dword"_s, 1}}}}}};
    writeFile(file, QJsonDocument(root).toJson());
    DSettingsStore store(file);
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(store.loadWarning().isEmpty());
    EXPECT_LT(store.loadWarning().size(), 1000);
    EXPECT_EQ(store.openKey(u"Options"_s, false).readDword(u"LookUpType"_s, 0), 1u);
    EXPECT_FALSE(store.keyExists(u"K"_s));
    EXPECT_FALSE(store.openKey(deep).isOpen());

    QString levels = u"L"_s;
    for (int i = 1; i < DSettingsStore::kMaxDepth; ++i)
        levels += u"\\L"_s;
    EXPECT_TRUE(store.openKey(levels).isOpen());
    EXPECT_FALSE(store.openKey(levels + u"\\L"_s).isOpen());
}

// FileSizeLimit keeps writes to 1024 bytes, and the 4000-character value exceeds that. The failed
// save reports the file and "too large", keeps the old bytes, and leaves no other file in the
// folder.
TEST(SettingsStoreTest, FullDiskSaveFailsAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    {
        DSettingsStore store(file);
        store.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 1);
        ASSERT_TRUE(store.save());
    }
    const QByteArray good = readFile(file);
    DSettingsStore store(file);
    ASSERT_TRUE(store.load());
    store.openKey(u"Options"_s).writeString(u"DnsServers"_s, QString(4000, u'x'));
    QString error;
    {
        const FileSizeLimit full(1024);
        EXPECT_FALSE(store.save(&error));
    }
    EXPECT_TRUE(error.contains(file) && error.contains(u"too large"_s)) << error.toStdString();
    EXPECT_EQ(readFile(file), good);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"settings.json"_s});
    // The change is still pending and reaches the file once there is room.
    EXPECT_TRUE(store.save());
    DSettingsStore again(file);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.openKey(u"Options"_s).readString(u"DnsServers"_s).size(), 4000);
}

// The merge keeps only what each store changed relative to what it loaded. longRun wrote back the
// 0 it had loaded for LookUpType, so the command's 1 stays. Its change of QueryTimeout from 30 to
// 5 wins. The command's new value and its deleted key survive longRun's save.
TEST(SettingsStoreTest, SaveMergesIntoWhatAnotherProcessSaved) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    {
        DSettingsStore first(file);
        first.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 0);
        first.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, 30);
        first.openKey(u"Old"_s).writeDword(u"X"_s, 1);
        ASSERT_TRUE(first.save());
    }
    // A long run (the older copy) and a short command both read the file.
    DSettingsStore longRun(file);
    ASSERT_TRUE(longRun.load());
    DSettingsStore command(file);
    ASSERT_TRUE(command.load());
    command.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 1);
    command.openKey(u"Services"_s).writeString(u"AlexaHost"_s, u"a:81"_s);
    command.deleteKey(u"Old"_s);
    ASSERT_TRUE(command.save());

    // The long run writes back every value it holds but changed only one of them.
    longRun.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 0);
    longRun.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, 5);
    ASSERT_TRUE(longRun.save());

    DSettingsStore result(file);
    ASSERT_TRUE(result.load());
    EXPECT_EQ(result.openKey(u"Options"_s).readDword(u"LookUpType"_s, 9), 1u);
    EXPECT_EQ(result.openKey(u"Options"_s).readDword(u"QueryTimeout"_s, 9), 5u);
    EXPECT_EQ(result.openKey(u"Services"_s).readString(u"AlexaHost"_s), u"a:81"_s);
    EXPECT_FALSE(result.keyExists(u"Old"_s));
    // The saving process now sees the other's changes too.
    EXPECT_EQ(longRun.openKey(u"Services"_s).readString(u"AlexaHost"_s), u"a:81"_s);
}

// A long run takes in what a command saved meanwhile, its own unsaved changes staying on top;
// its own saves and an unchanged file are no news.
TEST(SettingsStoreTest, ReloadTakesInWhatAnotherProcessSaved) {
    // reloadIfChangedOnDisk returns true only for a file that another process saved since this
    // store last read or wrote it.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    DSettingsStore longRun(file);
    ASSERT_TRUE(longRun.load());
    EXPECT_FALSE(longRun.reloadIfChangedOnDisk()) << "no file yet";
    longRun.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, 30);
    ASSERT_TRUE(longRun.save());
    EXPECT_FALSE(longRun.reloadIfChangedOnDisk()) << "its own save";

    DSettingsStore command(file);
    ASSERT_TRUE(command.load());
    command.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 1);
    command.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, 10);
    ASSERT_TRUE(command.save());

    longRun.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, 5);  // not saved yet
    // The command's LookUpType of 1 comes in, while longRun's pending QueryTimeout of 5 stays
    // above the command's 10. A second call finds nothing new.
    ASSERT_TRUE(longRun.reloadIfChangedOnDisk());
    EXPECT_EQ(longRun.openKey(u"Options"_s).readDword(u"LookUpType"_s, 9), 1u);
    EXPECT_EQ(longRun.openKey(u"Options"_s).readDword(u"QueryTimeout"_s, 9), 5u);
    EXPECT_FALSE(longRun.reloadIfChangedOnDisk());

    // A file being replaced by something unreadable is no news either: the tree stays.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    // A file that cannot be parsed is not taken in. The call returns false, and the tree loaded
    // earlier stays as it was.
    EXPECT_FALSE(longRun.reloadIfChangedOnDisk());
    EXPECT_EQ(longRun.openKey(u"Options"_s).readDword(u"LookUpType"_s, 9), 1u);
}
