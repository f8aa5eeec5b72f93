/*
 * Checks how DUpdateManager applies the update files it finds in its folder: each test writes
 * files there through the fixture helpers, runs applyListFiles or applyProxyFile, then inspects
 * the zone table, the dictionaries, the proxy list, the returned reports, the progress it was
 * shown, and whether each file was deleted or kept. The fixture builds the database, the
 * dictionaries, the zone and proxy tables and the manager over one database inside a temporary
 * directory. SetUp loads zones and proxies and creates the folder before any file is written.
 * RecordingProgress stands in for the progress display, recording captions and step texts and
 * raising cancellation when its predicate asks for it.
 */
#include "base/DSettingsStore.h"
#include "generation/DDictionaries.h"
#include "online/DUpdateManager.h"
#include "online/DUpdateProgress.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/ZoneTable.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <functional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Records what the update shows; cancels when the predicate says so.
class RecordingProgress : public DUpdateProgress {
public:
    // Called on every SetStep with the latest caption and the count of non-empty steps since that
    // caption's SetRange. A true result cancels the rest of the run.
    std::function<bool(const QString& caption, int steps)> cancelWhen;
    // One entry per SetRange call, in call order, duplicates kept, so it records which files were
    // shown and in what order.
    QStringList captions;
    // Distinct non-empty step texts in first-seen order. A text repeated by later records is
    // listed once.
    QStringList steps;
    int shown = 0;
    // Never reset once set, so every isCancelled check later in the same run sees the
    // cancellation.
    mutable bool cancelled = false;

    void Show() override { ++shown; }
    void SetRange(quint32, const QString& caption) override {
        captions.append(caption);
        // Restarting the count on each new caption lets a predicate say "the third step of this
        // file" rather than of the whole run.
        m_steps = 0;
    }
    void SetStep(const QString& text, quint32) override {
        if (!text.isEmpty() && !steps.contains(text))
            steps.append(text);
        if (!text.isEmpty())
            ++m_steps;
        // value() returns an empty string when SetStep comes before any SetRange, where indexing
        // would be out of range.
        if (cancelWhen && cancelWhen(captions.value(captions.size() - 1), m_steps))
            cancelled = true;
    }
    bool isCancelled() const override { return cancelled; }

private:
    // Number of non-empty SetStep calls since the last SetRange.
    int m_steps = 0;
};

// Members are built in declaration order. The directory comes before the database whose file lives
// in it, the database before every table, and the folder before the manager, so reordering them
// would hand unbuilt objects to constructors.
class UpdateManager : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DDatabase db{dir.filePath(u"Orvandel.db"_s)};
    DSettingsStore settings;
    DDictionaries dict{db};
    ZoneTable zones{db, WhoisServerDefaults{}};
    ProxyList proxies{db};
    // The folder path is derived from the temporary directory. It does not exist until SetUp
    // creates it.
    QString folder = DUpdateManager::updateFolder(dir.path());
    DUpdateManager manager{db, dict, zones, proxies, settings, folder};

    // Loading zones and proxies first makes zone() and proxies.records() reflect the database. The
    // folder is made here because write() cannot create it.
    void SetUp() override {
        zones.load();
        proxies.load();
        QDir().mkpath(folder);
    }
    // A failed ASSERT here only leaves this helper, and the test goes on without the file. Opening
    // with WriteOnly truncates, so a second write of the same name replaces the earlier content.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool present(const QString& name) const { return QFile::exists(folder + u'/' + name); }
    // The table name is spliced into the SQL text, so it takes only the fixed names the tests
    // pass.
    qint64 rows(const QString& table) {
        return db.ExecScalar(u"SELECT COUNT(*) FROM %1;"_s.arg(table));
    }
    // Match with the pattern "%" lists every stored word of the table, as the phrase check below
    // relies on.
    QStringList words(DWordTable& table) {
        QStringList out;
        table.Match(u"%"_s, out);
        return out;
    }
    // Sorted so that comparisons do not depend on the order in which the store returns the
    // synonyms.
    QStringList synonyms(const QString& word) {
        QStringList out;
        dict.Thesaurus.Synonyms(word, out);
        out.sort();
        return out;
    }
    // Linear search by exact zone name. It returns nullptr when no zone has that name.
    const Zone* zone(const QString& name) {
        for (const Zone& z : zones.zones())
            if (z.name_zone == name)
                return &z;
        return nullptr;
    }
};

TEST_F(UpdateManager, AppliesEachKindOfFileAndDeletesIt) {
    // Ops seen here are "+" add, "*" change and "-" remove, plus an unknown "?" that must be
    // ignored. The first line is a header and is skipped.
    write(u"Domain.upd"_s,
          "op,zone,server,len,colour\n+,.io,whois.nic.io,2,#ff00ff\n+,.ai,whois.nic.ai,1,0xff00ff\n"
          "+,.me,whois.nic.me,3,FF00FF\n*,.com,whois.example,4,10\n-,.net\n?,.tv,x,1,1\n");
    // This file uses semicolons. "gone" is added and then removed, "never" is removed without
    // existing, and the last record carries an empty word.
    write(u"dctDictionary.upd"_s, "op;word\n+;sun\n*;moon\n+;gone\n-;gone\n-;never\n+;\n");
    write(u"dctPhrases.upd"_s, "op,phrase\n+,sun rise\n");
    write(u"dctAcronyms.upd"_s,
          "op,short,long\n+,ASAP,As Soon As Possible\n+,fyi,for your info\n"
          "-,fyi,for your info\n-,zzz,sleep\n-,asap,other\n");
    write(u"dctNetSpeek.upd"_s, "op,a,b\n+,4,for\n+,u,you\n");
    write(u"dctThesaurus.upd"_s,
          "op,words\n+,Fast,Quick,Rapid\n+,big,,large\n+,sun,star\n-,sun,star\n");
    write(u"dctAlternatives.upd"_s, "op,words\n+,get,my,the\n");

    RecordingProgress progress;
    // One report comes back per kind of list file, seven in all.
    const QList<DUpdateFileReport> reports = manager.applyListFiles(progress);
    ASSERT_EQ(reports.size(), 7);
    // True because applying Domain.upd changed the zone table. The empty run in the next test gets
    // false.
    EXPECT_TRUE(manager.reloadZones());

    // Zones: the colour's trailing hexadecimal run in three spellings; new zones unselected.
    for (const QString& name : {u".io"_s, u".ai"_s, u".me"_s}) {
        ASSERT_TRUE(zone(name)) << qPrintable(name);
        EXPECT_EQ(zone(name)->colour, 0xFF00FF);
        EXPECT_EQ(zone(name)->is_selected, 0);
    }
    EXPECT_EQ(zone(u".me"_s)->min_length, 3);
    EXPECT_EQ(zone(u".com"_s)->whois_server, u"whois.example"_s);
    // "10" is read as hexadecimal, giving 0x10 = 16 rather than ten.
    EXPECT_EQ(zone(u".com"_s)->colour, 0x10);
    EXPECT_FALSE(zone(u".net"_s));
    // ".tv" came with the unknown op "?", so it was never added.
    EXPECT_FALSE(zone(u".tv"_s));

    // Words and phrases; "-" of an unknown word and an empty word change nothing.
    EXPECT_EQ(words(dict.Phrases), QStringList{u"sun rise"_s});
    EXPECT_EQ(dict.Dictionary.IdOf(u"gone"_s), 0);
    EXPECT_NE(dict.Dictionary.IdOf(u"moon"_s), 0);
    // The record with an empty word stored nothing under the empty string.
    EXPECT_EQ(dict.Dictionary.IdOf(QString()), 0);

    // Pairs: stored lower-case; a removal whose first word is unknown changes nothing, one
    // whose second word is unknown adds it and removes nothing.
    QStringList shortForms;
    dict.AcronymsGroups.ShortForms(u"as soon as possible"_s, shortForms);
    EXPECT_EQ(shortForms, QStringList{u"asap"_s});
    EXPECT_EQ(dict.Acronyms.first().IdOf(u"zzz"_s), 0);
    // The removal "-,asap,other" leaves the group alone but still enters "other" into the second
    // word table.
    EXPECT_NE(dict.Acronyms.second().IdOf(u"other"_s), 0);
    // Only the ASAP group remains: the fyi group was added then removed, and the zzz removal found
    // nothing.
    EXPECT_EQ(rows(u"AcronymsGroups"_s), 1);
    shortForms.clear();
    dict.NetSpeekGroups.ShortForms(u"you"_s, shortForms);
    EXPECT_EQ(shortForms, QStringList{u"u"_s});

    // Groups: lower-cased words in one group; an empty value makes no group; the removal
    // takes the group made of the same words away.
    EXPECT_EQ(synonyms(u"fast"_s), (QStringList{u"quick"_s, u"rapid"_s}));
    // "+,big,,large" carries an empty value, so no group is made and "large" is never stored (next
    // line).
    EXPECT_EQ(synonyms(u"big"_s), QStringList{});
    EXPECT_EQ(dict.Dictionary.IdOf(u"large"_s), 0);
    EXPECT_EQ(synonyms(u"sun"_s), QStringList{});
    // One group is left, fast/quick/rapid, since sun/star was added and then removed.
    EXPECT_EQ(rows(u"ThesaurusGroups"_s), 1);
    EXPECT_EQ(dict.Alternatives.FirstGroupOfWord(u"my"_s) != 0, true);

    for (const DUpdateFileReport& r : reports) {
        EXPECT_TRUE(r.present && r.deleted && !r.cancelled) << qPrintable(r.file);
        EXPECT_FALSE(present(r.file)) << qPrintable(r.file);
    }
    // Captions follow a fixed file order: the domain list, then the six dictionary files.
    EXPECT_EQ(progress.captions,
              (QStringList{u"Updating domain list"_s, u"Updating Dictionary..."_s,
                           u"Updating Phrases list..."_s, u"Updating Acronyms list..."_s,
                           u"Updating NetSpeek..."_s, u"Updating Thesaurus..."_s,
                           u"Updating Alternatives list..."_s}));
    // The domain file's step text repeats its caption, and each dictionary file shows "Step k/6"
    // for its fixed position among the six.
    EXPECT_EQ(progress.steps,
              (QStringList{u"Updating domain list"_s, u"Step 1/6"_s, u"Step 2/6"_s, u"Step 3/6"_s,
                           u"Step 4/6"_s, u"Step 5/6"_s, u"Step 6/6"_s}));
}

TEST_F(UpdateManager, ShowsProgressOnlyForFilesWithRecords) {
    RecordingProgress none;
    manager.applyListFiles(none);
    // With no files present nothing is shown, and no zone reload is asked for.
    EXPECT_EQ(none.shown, 0);
    EXPECT_FALSE(manager.reloadZones());

    // A header-only file is deleted without showing anything; only the phrases show.
    write(u"dctDictionary.upd"_s, "op,word\n");
    write(u"dctPhrases.upd"_s, "op,phrase\n+,a b\n");
    RecordingProgress progress;
    manager.applyListFiles(progress);
    EXPECT_EQ(progress.shown, 1);
    EXPECT_EQ(progress.captions, QStringList{u"Updating Phrases list..."_s});
    // Phrases keeps "Step 2/6" even though the Dictionary file showed nothing, because the number
    // is the file's position and not a count of files processed.
    EXPECT_EQ(progress.steps, QStringList{u"Step 2/6"_s});
    // The header-only Dictionary file is still deleted.
    EXPECT_FALSE(present(u"dctDictionary.upd"_s));
    EXPECT_FALSE(present(u"dctPhrases.upd"_s));
}

TEST_F(UpdateManager, CancelKeepsWhatWasAppliedAndTheUnfinishedFiles) {
    // The header line's content does not matter: the single "h" is skipped like any header.
    write(u"Domain.upd"_s, "h\n+,.io,whois.nic.io,1,0\n");
    write(u"dctAcronyms.upd"_s, "h\n+,a,one\n+,b,two\n+,c,three\n");
    write(u"dctThesaurus.upd"_s, "h\n+,x,y\n");
    RecordingProgress progress;
    // Cancels on the third non-empty step shown under the acronyms caption. With this predicate
    // two of the three acronym records end up stored.
    progress.cancelWhen = [](const QString& caption, int steps) {
        return caption == u"Updating Acronyms list..."_s && steps == 3;
    };
    const QList<DUpdateFileReport> reports = manager.applyListFiles(progress);
    // The domain file was finished before the cancel, so it is deleted. The two files reached
    // after it stay.
    EXPECT_FALSE(present(u"Domain.upd"_s));
    EXPECT_TRUE(present(u"dctAcronyms.upd"_s));
    EXPECT_TRUE(present(u"dctThesaurus.upd"_s));
    // Two records were applied and committed; the thesaurus was only opened.
    EXPECT_EQ(rows(u"AcronymsGroups"_s), 2);
    EXPECT_EQ(rows(u"ThesaurusGroups"_s), 0);
    EXPECT_FALSE(db.inTransaction());
    // Report positions follow the fixed file order, with Acronyms at 3 and Thesaurus at 5. An
    // entry exists for every kind even when its file is absent.
    EXPECT_TRUE(reports.at(3).cancelled);
    EXPECT_TRUE(reports.at(5).cancelled);

    // The next run applies the kept files from their start without doubling anything.
    RecordingProgress again;
    manager.applyListFiles(again);
    // Three rows, not five: rerunning a, b and c over the stored a and b does not duplicate them.
    EXPECT_EQ(rows(u"AcronymsGroups"_s), 3);
    EXPECT_EQ(rows(u"ThesaurusGroups"_s), 1);
    EXPECT_FALSE(present(u"dctAcronyms.upd"_s));
}

TEST_F(UpdateManager, CancelDuringTheZoneFileKeepsItForTheNextRun) {
    write(u"Domain.upd"_s, "h\n+,.io,a,1,0\n+,.ai,b,1,0\n");
    RecordingProgress progress;
    // Cancels at the second step of the domain file, partway through its two records.
    progress.cancelWhen = [](const QString&, int steps) { return steps == 2; };
    manager.applyListFiles(progress);
    EXPECT_TRUE(present(u"Domain.upd"_s));
    RecordingProgress again;
    manager.applyListFiles(again);
    manager.reloadZones();
    EXPECT_TRUE(zone(u".io"_s));
    EXPECT_TRUE(zone(u".ai"_s));
    // The row count must match what one uninterrupted application gives, so replaying ".io" on the
    // rerun added no second row.
    EXPECT_EQ(rows(u"domains"_s), 4);
}

TEST_F(UpdateManager, AppliesTheProxyFileByHeaderNames) {
    // Columns are found by header name, not position, and appear in another order than in the list
    // files. h3 is added then removed, "*" changes h2's port to 9, and "?" is an unknown flag.
    write(u"Proxy.upd"_s,
          "flag;Type;IP;Port;User;Password\n+;7;10.0.0.1;1080;;\n+;3;h2;1081;bob;secret\n"
          "+;1;h3;1082;;\n-;1;h3;1082;;\n*;1;h2;9;;\n?;1;h4;1083;;\n");
    const DUpdateFileReport report = manager.applyProxyFile();
    EXPECT_TRUE(report.present && report.deleted);
    EXPECT_EQ(report.file, u"Proxy.upd"_s);
    // Each record is counted under its flag; an unknown flag changes nothing.
    EXPECT_EQ(report.records, 6);
    EXPECT_EQ(std::tuple(report.added, report.removed, report.changed, report.ignored),
              std::tuple(3, 1, 1, 1));
    EXPECT_FALSE(present(u"Proxy.upd"_s));
    const QList<ProxyRecord> list = proxies.records();
    ASSERT_EQ(list.size(), 2);
    QMap<QByteArray, ProxyRecord> byHost;
    for (const ProxyRecord& r : list)
        byHost.insert(r.host, r);
    EXPECT_EQ(byHost.value("10.0.0.1").type, PROXYTYPE_NOPROXY);
    EXPECT_EQ(byHost.value("h2").type, PROXYTYPE_SOCKS4);
    EXPECT_EQ(byHost.value("h2").port, 9);
    // The password is kept only in its scrambled form.
    EXPECT_EQ(
        ProxyList::unscramble(byHost.value("h2").password, ProxyList::keyFromSettings(settings)),
        QByteArray());
}

TEST_F(UpdateManager, JunkFilesChangeNothingAndAreRemoved) {
    // The explicit length keeps the embedded zero byte that a C-string constructor would stop at.
    QByteArray junk("\x00\xff\xfe;\x01\n\x80,\xc3\n", 10);
    // Five thousand more lines of digits, separators and control bytes make the junk large as well
    // as malformed.
    for (int i = 0; i < 5000; ++i)
        junk += QByteArray::number(i * 7919) + ";\"\x01\x02\n";
    // The same junk goes under every known update file name, the proxy file included.
    for (const auto& file : DUpdateManager::files())
        write(file.name, junk);
    const qint64 zonesBefore = rows(u"domains"_s);
    RecordingProgress progress;
    manager.applyProxyFile();
    manager.applyListFiles(progress);
    EXPECT_EQ(rows(u"domains"_s), zonesBefore);
    EXPECT_EQ(rows(u"Dictionary"_s), 0);
    EXPECT_EQ(proxies.count(), 0);
    // Every junk file is deleted even though none of it was applied.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(UpdateManager, AProxyRecordWithANulHostIsIgnoredAndTheRestStored) {
    // Header names in yet another order. "sizeof - 1" drops the terminator but keeps the NUL
    // inside the second host. The NUL host, the host with a space and the host starting with "-"
    // make up the three ignored records.
    static const char kFile[] =
        "IP,Port,Type,flag\n10.0.0.1,1080,3,+\nev\0il,80,3,+\nbad host,81,3,+\n-x,82,3,+\n";
    write(u"Proxy.upd"_s, QByteArray(kFile, sizeof kFile - 1));
    const DUpdateFileReport report = manager.applyProxyFile();
    EXPECT_FALSE(report.failed) << report.error.toStdString();
    EXPECT_EQ(report.ignored, 3);
    EXPECT_TRUE(report.deleted);
    ASSERT_EQ(proxies.count(), 1);
    EXPECT_EQ(proxies.records().first().host, "10.0.0.1");
}

// A disk that fills while a file is applied: nothing of it is stored, the file stays and is
// applied whole on the next run.
TEST_F(UpdateManager, AFileWhoseTransactionFailsIsKept) {
    // Twenty thousand records are far more than the 4096 bytes of room allowed below.
    QByteArray words = "op,word\n";
    for (int i = 0; i < 20000; ++i)
        words += "+,phrase number " + QByteArray::number(i) + '\n';
    write(u"dctPhrases.upd"_s, words);
    RecordingProgress progress;
    QList<DUpdateFileReport> reports;
    {
        // Truncating the write-ahead log moves its pages into the main file, so the size read next
        // is the real one and the limit leaves exactly 4096 bytes of growth.
        db.ExecDml(u"PRAGMA wal_checkpoint(TRUNCATE);"_s);
        // The limit lives only inside this block, and the retry below runs without it.
        const FileSizeLimit full(QFileInfo(dir.filePath(u"Orvandel.db"_s)).size() + 4096);
        reports = manager.applyListFiles(progress);
    }
    const auto phrases = std::find_if(reports.begin(), reports.end(),
                                      [](const auto& r) { return r.file == u"dctPhrases.upd"_s; });
    ASSERT_NE(phrases, reports.end());
    EXPECT_TRUE(phrases->failed);
    EXPECT_FALSE(phrases->error.isEmpty());
    EXPECT_FALSE(phrases->deleted);
    EXPECT_TRUE(present(u"dctPhrases.upd"_s));
    // The file is applied in one transaction, so the failure stores none of its records.
    EXPECT_EQ(rows(dict.Phrases.name()), 0);

    // The write error the database recorded is cleared before the retry.
    db.clearWriteError();
    for (const DUpdateFileReport& r : manager.applyListFiles(progress))
        EXPECT_FALSE(r.failed) << r.file.toStdString();
    EXPECT_FALSE(present(u"dctPhrases.upd"_s));
    // All 20000 phrases are stored on the retry, and the file is then deleted.
    EXPECT_EQ(rows(dict.Phrases.name()), 20000);
}

}  // namespace

namespace {

// A FIFO or a link to /dev/zero in the update folder would never end: it is refused unread and
// stays, reported as not applied.
TEST_F(UpdateManager, OnlyRegularFilesAreRead) {
    // A FIFO under the phrases file name. Opening it for reading would wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u"/dctPhrases.upd"_s).constData(), 0600), 0);
    // A symbolic link under the domain file name that points at an endless device.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, folder + u"/Domain.upd"_s));
    RecordingProgress progress;
    const QList<DUpdateFileReport> reports = manager.applyListFiles(progress);
    int refused = 0;
    for (const DUpdateFileReport& r : reports) {
        if (r.file == u"dctPhrases.upd"_s || r.file == u"Domain.upd"_s) {
            EXPECT_TRUE(r.present && r.failed) << r.file.toStdString();
            EXPECT_EQ(r.error, u"not a regular file"_s);
            ++refused;
        }
    }
    // Exactly the two special files are refused, and no other report claims that error.
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(present(u"dctPhrases.upd"_s));
}

}  // namespace

namespace {

// A zone file is checked as "zones add" checks: what it would refuse is ignored and counted.
TEST_F(UpdateManager, ZonesFromAFileAreCheckedAsZonesAddChecksThem) {
    const qint64 before = rows(u"domains"_s);
    // Only ".good" and ".co.good" are valid. The six refused carry port 99999, which is above
    // 65535, a negative minimum length, no leading dot, a bare ".", "..", and an escape character.
    write(u"Domain.upd"_s,
          "op,zone,whois_server,min_length,colour\n"
          "+,.good,whois.nic.good,1,FFFFFF\n"
          "+,.port,whois.nic.port:99999,1,FFFFFF\n"
          "+,.negative,whois.nic.negative,-3,FFFFFF\n"
          "+,nodot,whois.nic.nodot,1,FFFFFF\n"
          "+,.,whois.nic.x,1,FFFFFF\n"
          "+,..,whois.nic.x,1,FFFFFF\n"
          "+,.e\x1bsc,whois.nic.x,1,FFFFFF\n"
          "+,.co.good,whois.nic.good,2,00FF00\n");
    RecordingProgress progress;
    const QList<DUpdateFileReport> reports = manager.applyListFiles(progress);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first().file, u"Domain.upd"_s);
    EXPECT_EQ(reports.first().added, 2);
    EXPECT_EQ(reports.first().ignored, 6);
    // The table grows by the two accepted zones only.
    EXPECT_EQ(rows(u"domains"_s), before + 2);
}

}  // namespace

// A zone file may name each zone's RDAP service; one without that column (as every file before
// it) still applies and leaves a zone's service as it was.
TEST_F(UpdateManager, ZoneFilesWithAndWithoutTheRdapColumnApply) {
    // rdap_url is a sixth, optional column. An empty value stores an empty service, and a URL
    // without a trailing slash gains one (checked below).
    write(u"Domain.upd"_s,
          "op,zone,whois_server,min_length,colour,rdap_url\n"
          "+,.de,whois.denic.test,1,FFFFFF,https://rdap.denic.test/\n"
          "+,.io,whois.nic.io,1,FFFFFF,\n"
          "*,.com,whois.example,1,10,http://127.0.0.1:8080/rdap\n");
    RecordingProgress progress;
    manager.applyListFiles(progress);
    ASSERT_TRUE(manager.reloadZones());
    ASSERT_TRUE(zone(u".de"_s));
    EXPECT_EQ(zone(u".de"_s)->rdap_url, u"https://rdap.denic.test/"_s);
    EXPECT_TRUE(zone(u".io"_s)->rdap_url.isEmpty());
    EXPECT_EQ(zone(u".com"_s)->rdap_url, u"http://127.0.0.1:8080/rdap/"_s);

    // A five-column file changes .de's server and length but leaves its stored RDAP service
    // untouched.
    write(u"Domain.upd"_s,
          "op,zone,server,len,colour\n*,.de,whois.other.test,2,FFFFFF\n+,.ai,whois.nic.ai,1,0\n");
    manager.applyListFiles(progress);
    ASSERT_TRUE(manager.reloadZones());
    EXPECT_EQ(zone(u".de"_s)->whois_server, u"whois.other.test"_s);
    EXPECT_EQ(zone(u".de"_s)->min_length, 2);
    EXPECT_EQ(zone(u".de"_s)->rdap_url, u"https://rdap.denic.test/"_s);
    ASSERT_TRUE(zone(u".ai"_s));
    EXPECT_TRUE(zone(u".ai"_s)->rdap_url.isEmpty());
    EXPECT_FALSE(present(u"Domain.upd"_s));
}
