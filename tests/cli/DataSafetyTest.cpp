/*
 * Runs the CLI binary through CliRunner under conditions that threaten stored data and checks that
 * it fails loudly without damage. The conditions are a file size limit on the process, a read-only
 * database or data folder, a held data-folder lock, control characters, bad ports, and oversized
 * or BOM-marked input files. Several tests write through DDatabase, DActiveTaskTable or ZoneTable
 * between runs to plant rows the CLI itself would refuse, then check how later runs show or use
 * them. Run-time failures are expected to exit with 1 and refused arguments with 2, naming the
 * cause in the error text.
 */
#include "base/DDataFolderLock.h"
#include "cli/TaskListPrinter.h"
#include "online/DFirstStart.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ZoneTable.h"
#include "support/CliRunner.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The list output has one header line before the domain rows, so one is subtracted. With one
// stored domain, lines() gives 2 and this returns 1.
qsizetype storedCount(const CliRunner& cli) {
    return lines(cli.run({u"list"_s}).out).size() - 1;
}

// Sixty distinct words, word0 to word59. Together with --max-words 3 they give far more
// combinations than the file size limit below leaves room for.
QString manyWords() {
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << u"word%1"_s.arg(i);
    return words.join(u' ');
}

}  // namespace

// The first set makes sure a settings file exists with a known value before the limit applies.
TEST(DataSafetyTest, ConfigSetOnAFullDiskFailsAndKeepsTheSettings) {
    CliRunner cli;
    ASSERT_EQ(
        cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"1"_s}).exitCode, 0);
    const QByteArray good = readFile(cli.settingsFile());
    ASSERT_FALSE(good.isEmpty());
    CliResult r;
    {
        // Room for the lock file, not for the settings with the new value.
        const FileSizeLimit full(300);
        // A 1000-character value cannot fit under the 300-byte limit, so the write must fail.
        r = cli.run(
            {u"config"_s, u"set"_s, u"Services\\VendorSite"_s, u"string"_s, QString(1000, u'v')});
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lines(r.err).size(), 1) << r.err.toStdString();
    // "File too large" is the system's text for a write past the size limit, so the error line
    // carries the cause.
    EXPECT_TRUE(r.err.contains(u"File too large"_s)) << r.err.toStdString();
    // The settings file must be byte-identical to the good copy, and the earlier value must still
    // read back.
    EXPECT_EQ(readFile(cli.settingsFile()), good);
    EXPECT_EQ(cli.run({u"config"_s, u"get"_s, u"Options\\LookUpType"_s}).out, u"1\n"_s);
}

TEST(DataSafetyTest, GenerationOnAFullDiskSaysHowManyWereStored) {
    CliRunner cli;
    // One domain is stored before the limit applies, so the later count can be checked against the
    // list.
    ASSERT_EQ(cli.run({u"generate"_s, u"--mode"_s, u"direct"_s, u"--text"_s, u"first"_s,
                       u"--zones"_s, u".com"_s})
                  .exitCode,
              0);
    CliResult r;
    {
        // Room for a few transactions of candidates, not for all of them.
        const FileSizeLimit full(1536 * 1024);
        r = cli.run({u"generate"_s, u"--mode"_s, u"words"_s, u"--text"_s, manyWords(),
                     u"--max-words"_s, u"3"_s, u"--all-results"_s, u"--zones"_s, u".com"_s});
    }
    // A partial store is a failure: exit 1, the database path named in the error, and no
    // "Generated" summary.
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(cli.databaseFile())) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(u"Generated"_s)) << r.out.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 1);
    // The single output line has five words, with the stored count second and the total fourth, as
    // in "Stored 12 of 400 ...".
    const QStringList words = out.first().split(u' ');
    ASSERT_EQ(words.size(), 5) << out.first().toStdString();
    EXPECT_EQ(words[0], u"Stored"_s);
    // The list also holds the one domain stored by the first run, which this run did not store.
    const qsizetype stored = storedCount(cli) - 1;
    EXPECT_EQ(words[1].toLongLong(), stored) << out.first().toStdString();
    EXPECT_LT(words[1].toLongLong(), words[3].toLongLong());
}

TEST(DataSafetyTest, EveryWriterFailsOnAReadOnlyDatabase) {
    ensureTestApp();
    // Every request gets a "No match" answer from the fixture.
    WhoisFixtureServer whois([](const QByteArray&) {
        return WhoisFixtureServer::Reply{WhoisFixtureServer::Reply::Mode::Answer, "No match\n", 0};
    });
    CliRunner cli;
    // WHOIS unless a flag says otherwise; free answers are not checked against DNS.
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    cli.run({u"config"_s, u"set"_s, u"Options\\ConfirmFree"_s, u"dword"_s, u"0"_s});
    ASSERT_EQ(cli.run({u"zones"_s, u"list"_s}).exitCode, 0);
    // Points .com at the fixture, so a lookup never leaves this machine.
    ASSERT_EQ(cli.run({u"zones"_s, u"change"_s, u".com"_s, u"--server"_s,
                       QString::fromLatin1(whois.hostAndPort())})
                  .exitCode,
              0);
    {
        // The task row is inserted directly, in its own scope, so the database is closed before
        // its permissions change.
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        TaskItem item;
        item.domain_name = "free.com";
        item.gui_name = u"free.com"_s;
        item.whois_server_src = whois.hostAndPort();
        ASSERT_TRUE(table.Insert(&item));
    }
    // Owner and others may only read the database file, so any write attempt must fail.
    QFile::setPermissions(cli.databaseFile(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const QStringList commands[] = {
        {u"generate"_s, u"--mode"_s, u"direct"_s, u"--text"_s, u"new"_s, u"--zones"_s, u".com"_s},
        {u"clear"_s},
        {u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s},
        {u"zones"_s, u"change"_s, u".com"_s, u"--min-length"_s, u"3"_s},
    };
    for (const QStringList& command : commands) {
        // runUnprivileged is used so that the file permissions set above take effect.
        const CliResult r = cli.runUnprivileged(command);
        EXPECT_EQ(r.exitCode, 1) << command.join(u' ').toStdString() << r.out.toStdString();
        // "readonly database" is the message SQLite gives for a write to a read-only file.
        EXPECT_TRUE(r.err.contains(u"readonly database"_s)) << r.err.toStdString();
    }
    // Exactly one WHOIS request reached the fixture across all four commands. The list still holds
    // only the inserted row beside its header.
    EXPECT_EQ(whois.requests().size(), 1);
    EXPECT_EQ(lines(cli.runUnprivileged({u"list"_s}).out).size(), 2);
}

TEST(DataSafetyTest, ListWritersWaitForTheDataFolderLock) {
    ensureTestApp();
    CliRunner cli;
    ASSERT_EQ(cli.run({u"zones"_s, u"list"_s}).exitCode, 0);
    // This test process itself holds the lock, so the holder message names test_cli and this pid.
    DDataFolderLock lock(cli.dataDir());
    ASSERT_TRUE(lock.acquire(false));
    const QString holder =
        u"The list is in use by test_cli (pid %1)"_s.arg(QCoreApplication::applicationPid());
    const QStringList writers[] = {
        {u"generate"_s, u"--mode"_s, u"direct"_s, u"--text"_s, u"x"_s, u"--zones"_s, u".com"_s},
        {u"clear"_s},
        {u"lookup"_s, u"--ranks"_s, u"none"_s},
    };
    for (const QStringList& command : writers) {
        const CliResult r = cli.run(command);
        EXPECT_EQ(r.exitCode, 1) << command.first().toStdString();
        // The whole error is one prefixed line naming the holder, with nothing else.
        EXPECT_EQ(r.err, u"orvandel-cli: "_s + holder + u'\n');
    }
    // None of the refused writers stored anything.
    EXPECT_EQ(storedCount(cli), 0);
    // Commands that only read need no lock and succeed while it is held.
    const QStringList readers[] = {
        {u"list"_s},
        {u"stats"_s},
        {u"zones"_s, u"list"_s},
        {u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, cli.dataDir() + u"/out.csv"_s},
    };
    for (const QStringList& command : readers)
        EXPECT_EQ(cli.run(command).exitCode, 0) << command.first().toStdString();

    // With --wait the writer goes on once the holder lets go.
    QProcess waiting;
    waiting.start(
        CliRunner::binary(),
        {u"--config-dir"_s, cli.configDir(), u"--data-dir"_s, cli.dataDir(), u"generate"_s,
         u"--wait"_s, u"--mode"_s, u"direct"_s, u"--text"_s, u"late"_s, u"--zones"_s, u".com"_s});
    ASSERT_TRUE(waiting.waitForStarted(30000));
    // Still running after 700 ms shows that the writer is waiting on the lock rather than failing
    // at once.
    EXPECT_FALSE(waiting.waitForFinished(700));
    lock.release();
    ASSERT_TRUE(waiting.waitForFinished(60000));
    EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAllStandardError().toStdString();
    // Exactly the one "late" domain was stored once the lock was released.
    EXPECT_EQ(storedCount(cli), 1);
}

TEST(DataSafetyTest, GenerateReadsFilesWithinALimitAndByTheirByteOrderMark) {
    CliRunner cli;
    const QString text = u"caf\u00e9 zwei"_s;
    struct Case {
        const char* what;
        QStringConverter::Encoding encoding;
    };
    const Case cases[] = {{"utf-16le", QStringConverter::Utf16LE},
                          {"utf-16be", QStringConverter::Utf16BE},
                          {"utf-8", QStringConverter::Utf8}};
    for (const Case& c : cases) {
        // WriteBom puts the byte order mark first, so the CLI must pick the encoding from it.
        QStringEncoder encoder(c.encoding, QStringConverter::Flag::WriteBom);
        const QString file = cli.dataDir() + u"/input-"_s + QString::fromLatin1(c.what);
        writeFile(file, encoder.encode(text));
        // Clearing before each encoding makes the checks below see only this file's domains.
        ASSERT_EQ(cli.run({u"clear"_s}).exitCode, 0);
        const CliResult r = cli.run(
            {u"generate"_s, u"--mode"_s, u"direct"_s, u"--file"_s, file, u"--zones"_s, u".com"_s});
        EXPECT_EQ(r.exitCode, 0) << c.what << r.err.toStdString();
        const QString list = cli.run({u"list"_s}).out;
        // The list shows the ASCII form and the display form of the accented name side by side,
        // separated by a tab.
        EXPECT_TRUE(list.contains(u"xn--caf-dma.com\tcaf\u00e9.com"_s)) << c.what;
        EXPECT_TRUE(list.contains(u"zwei.com\tzwei.com"_s)) << c.what;
    }

    // /dev/zero never ends, so reading must stop at the size limit instead of filling memory.
    const CliResult zero = cli.run({u"generate"_s, u"--mode"_s, u"direct"_s, u"--file"_s,
                                    u"/dev/zero"_s, u"--zones"_s, u".com"_s});
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_TRUE(zero.err.contains(u"larger than 16 MiB"_s)) << zero.err.toStdString();
}

TEST(DataSafetyTest, ControlCharactersAreDroppedAndNeverReachTheTerminal) {
    CliRunner cli;
    const CliResult r = cli.run({u"generate"_s, u"--mode"_s, u"direct"_s, u"--text"_s,
                                 u"ab\u001Bcd be\u0007ll good"_s, u"--zones"_s, u".com"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Generated 1 domains\n"_s);
    EXPECT_TRUE(r.err.contains(u"2 skipped as no valid host name: 2 with characters"_s))
        << r.err.toStdString();

    // What is stored already (an older list, a server's answer) is shown escaped.
    TaskItem item;
    // A row the generator would now refuse, written straight into a TaskItem as an older list or a
    // server answer could hold it. The registrar carries control bytes too.
    item.domain_name = "x\x1b[2Jy.com";
    item.gui_name = u"x\u001B[2Jy.com"_s;
    item.last_checked = 1;
    item.is_registered = 1;
    item.mutableResults().registrar = "Evil\x07\xc2\x9b Inc";
    // The same row is printed once for a terminal and once not, to compare escaping.
    for (const bool terminal : {true, false}) {
        QString text;
        QTextStream out(&text);
        TaskListPrinter printer(out, TaskListPrinter::Format::Tsv);
        printer.setTerminal(terminal);
        printer.write(item);
        out.flush();
        // For a terminal the escape byte becomes the text \x1B, and no character below 0x20 except
        // tab and newline may remain.
        if (terminal) {
            EXPECT_TRUE(text.startsWith(u"x\\x1B[2Jy.com\tx\\x1B[2Jy.com\tRegistered\t"_s))
                << text.toStdString();
            for (const QChar c : text)
                EXPECT_TRUE(c == u'\t' || c == u'\n' || c.unicode() >= 0x20) << text.toStdString();
        } else {
            // Off a terminal the raw escape byte is written through unchanged.
            EXPECT_TRUE(text.contains(u'\u001B'));
        }
    }
}

TEST(DataSafetyTest, BadPortsAreRefusedWhereverAServerIsRead) {
    ensureTestApp();
    CliRunner cli;
    // WHOIS unless a flag says otherwise; free answers are not checked against DNS.
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    cli.run({u"config"_s, u"set"_s, u"Options\\ConfirmFree"_s, u"dword"_s, u"0"_s});
    // Ports above 65535, port 0 and a non-numeric port are each refused wherever a server address
    // is taken, through zones, servers, proxies and config values alike.
    const QStringList refused[] = {
        {u"zones"_s, u"add"_s, u".xx"_s, u"--server"_s, u"127.0.0.1:99999"_s},
        {u"zones"_s, u"change"_s, u".com"_s, u"--server"_s, u"whois.example:0"_s},
        {u"servers"_s, u"add"_s, u"127.0.0.1:70000"_s},
        {u"proxies"_s, u"add"_s, u"socks5"_s, u"127.0.0.1"_s, u"99999"_s},
        {u"config"_s, u"set"_s, u"Options\\DnsServers"_s, u"string"_s,
         u"127.0.0.1:53,127.0.0.1:65536"_s},
        {u"config"_s, u"set"_s, u"Services\\AlexaHost"_s, u"string"_s, u"alexa.example:x"_s},
        {u"config"_s, u"set"_s, u"Options\\FallbackWhoisServer"_s, u"string"_s, u"w:99999"_s},
    };
    for (const QStringList& command : refused) {
        const CliResult r = cli.run(command);
        EXPECT_EQ(r.exitCode, 2) << command.join(u' ').toStdString();
        // Each refusal names the valid upper bound, 65535.
        EXPECT_TRUE(r.err.contains(u"65535"_s)) << r.err.toStdString();
    }
    // The refused values were not stored anywhere.
    EXPECT_FALSE(cli.run({u"zones"_s, u"list"_s}).out.contains(u".xx"_s));
    EXPECT_FALSE(cli.run({u"config"_s, u"list"_s}).out.contains(u"65536"_s));

    // A server stored before (or by hand) is not asked on port 43 instead.
    {
        DDatabase db(cli.databaseFile());
        ZoneTable zones(db, WhoisServerDefaults());
        zones.load();
        // Each zone is a copy, so the changed copy must be passed back through changeZone to be
        // stored.
        for (Zone zone : zones.zones()) {
            if (zone.name_zone == u".com"_s) {
                zone.whois_server = u"127.0.0.1:99999"_s;
                zones.changeZone(zone);
            }
        }
        DActiveTaskTable table(db);
        TaskItem item;
        item.domain_name = "x.com";
        item.gui_name = u"x.com"_s;
        // The task names the same bad address, so the lookup reaches it both through the zone and
        // through the task.
        item.whois_server_src = "127.0.0.1:99999";
        ASSERT_TRUE(table.Insert(&item));
    }
    const CliResult r = cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    EXPECT_TRUE(r.err.contains(u"Bad port in the server address 127.0.0.1:99999"_s))
        << r.err.toStdString();
}

TEST(DataSafetyTest, ProxiesImportOnAFullDiskStoresNoneAndSaysSo) {
    CliRunner cli;
    ASSERT_EQ(cli.run({u"proxies"_s, u"list"_s}).exitCode, 0);
    QTemporaryDir dir;
    QByteArray file;
    for (int i = 0; i < 5000; ++i)
        file += "10.1." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250) + ":80\n";
    writeFile(dir.filePath(u"p.txt"_s), file);
    CliResult r;
    {
        // Only 8 KiB of growth beyond the current database size is allowed, too little for 5000
        // rows.
        const FileSizeLimit full(QFileInfo(cli.databaseFile()).size() + 8192);
        r = cli.run({u"proxies"_s, u"import"_s, dir.filePath(u"p.txt"_s)});
    }
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(u"cannot write the database"_s)) << r.err.toStdString();
    // None of the rows is kept; the import reports zero and the proxy list holds only its header.
    EXPECT_TRUE(r.out.startsWith(u"Imported 0 proxies"_s)) << r.out.toStdString();
    EXPECT_EQ(lines(cli.run({u"proxies"_s, u"list"_s}).out).size(), 1);
}

// The first start's update on a disk that fills: the files not stored stay, the first start is
// not marked done, and the next run applies what is left.
TEST(DataSafetyTest, AFailedFirstStartUpdateKeepsItsFiles) {
    ensureTestApp();  // the shipped files are found beside the executable
    CliRunner cli;
    ASSERT_EQ(cli.run({u"zones"_s, u"list"_s}).exitCode, 0);
    // Staged beforehand, so that the limit falls on the database, not on the copies.
    ASSERT_FALSE(DFirstStart(cli.dataDir()).stage().isEmpty());
    CliResult r;
    {
        // The limit of 1200 KiB falls while the staged files are being written into the database.
        const FileSizeLimit full(1200 * 1024);
        r = cli.run({u"update"_s});
    }
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"not stored, kept for the next run"_s)) << r.out.toStdString();
    const QString update = cli.dataDir() + u"/Update"_s;
    // Each "not stored" line starts with the file name before its first colon, and that file must
    // still be in Update.
    for (const QString& line : lines(r.out)) {
        if (line.contains(u"not stored"_s)) {
            EXPECT_TRUE(QFile::exists(update + u'/' + line.section(u':', 0, 0)))
                << line.toStdString();
        }
    }
    // After the failed run the FirstStart file does not read "staged"; after the successful rerun
    // it does.
    EXPECT_NE(readFile(cli.dataDir() + u"/FirstStart"_s).trimmed(), "staged");

    const CliResult again = cli.run({u"update"_s});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains(u"not stored"_s)) << again.out.toStdString();
    // The rerun applies every kept file, leaving the Update folder empty.
    EXPECT_TRUE(QDir(update).isEmpty());
    EXPECT_EQ(readFile(cli.dataDir() + u"/FirstStart"_s).trimmed(), "staged");
    const CliResult words = cli.run({u"generate"_s, u"--mode"_s, u"words"_s, u"--text"_s,
                                     u"quick"_s, u"--thesaurus"_s, u"--zones"_s, u".com"_s});
    // With the thesaurus data in place, "quick" should not end with exactly one generated domain.
    EXPECT_FALSE(words.out.endsWith(u"Generated 1 domains\n"_s)) << words.out.toStdString();
}

TEST(DataSafetyTest, ZonesAreCheckedAndShownWithoutControlCharacters) {
    CliRunner cli;
    ASSERT_EQ(cli.run({u"zones"_s, u"list"_s}).exitCode, 0);
    // Each name is refused with 2: empty labels, a lone dot, an ESC byte, and a leading hyphen.
    for (const QString& bad : {u".."_s, u"."_s, u"a..b"_s, u".e\u001bsc"_s, u"-x"_s})
        EXPECT_EQ(cli.run({u"zones"_s, u"add"_s, bad}).exitCode, 2) << bad.toStdString();
    {
        // Stored by an older version, which took such zones from update files.
        DDatabase db(cli.databaseFile());
        ZoneTable table(db, WhoisServerDefaults{});
        table.load();
        table.addZone(Zone{0, u".e\u001bsc"_s, u"who\u0007is"_s, 1, 0, 0});
    }
    const CliResult r = cli.run({u"zones"_s, u"list"_s});
    // Stored control bytes are listed as \x1B and \x07, and no raw ESC reaches the output.
    EXPECT_TRUE(r.out.contains(u"\t.e\\x1Bsc\twho\\x07is\t"_s)) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0x1b)));
}

// A lock left by another host names that host and its age; it is not waited for, and one older
// than a day is taken over when asked.
TEST(DataSafetyTest, ALockOfAnotherHostIsNamedAndTakenOverOnlyWhenOld) {
    CliRunner cli;
    ASSERT_EQ(cli.run({u"zones"_s, u"list"_s}).exitCode, 0);
    const QString lockFile = cli.dataDir() + u"/Orvandel.lock"_s;
    // Writes a lock naming pid 4242 on another host, then sets its modification time back by the
    // given age, which the CLI reads as the lock's age.
    const auto leaveLock = [&](qint64 ageSeconds) {
        writeFile(lockFile, "4242\norvandel\nfar-away-host\n");
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    };

    leaveLock(3 * 3600);
    // At three hours old the lock is refused whether run plainly, with --wait or with --take-over.
    // No take-over hint is given yet.
    for (const QStringList& command :
         {QStringList{u"clear"_s}, QStringList{u"clear"_s, u"--wait"_s},
          QStringList{u"--take-over"_s, u"clear"_s}}) {
        const CliResult r = cli.run(command);
        EXPECT_EQ(r.exitCode, 1) << command.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(u"(pid 4242) on the host far-away-host, for 3 hours"_s))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(u"--take-over"_s)) << r.err.toStdString();
    }

    // Two days and a minute is past one day, so the hint appears and --take-over then succeeds.
    leaveLock(2 * 86400 + 60);
    const CliResult old = cli.run({u"clear"_s});
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_TRUE(
        old.err.contains(u"for 2 days; if that host no longer uses this folder, run "
                         u"again with --take-over"_s))
        << old.err.toStdString();
    const CliResult taken = cli.run({u"clear"_s, u"--take-over"_s});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
}

// A data folder on a read-only mount (here: a folder and a file nobody may write): the commands
// that only read still work.
TEST(DataSafetyTest, ReadingCommandsWorkOnAReadOnlyDataFolder) {
    CliRunner cli;
    ASSERT_EQ(cli.run({u"generate"_s, u"--mode"_s, u"direct"_s, u"--text"_s, u"kept"_s,
                       u"--zones"_s, u".com"_s})
                  .exitCode,
              0);
    // An unprivileged run first, while the folder is still writable, so later runs only need to
    // read.
    ASSERT_EQ(cli.runUnprivileged({u"zones"_s, u"list"_s}).exitCode, 0);
    QTemporaryDir out;
    // The export target is writable by everyone, so even the unprivileged run can write it.
    QFile::setPermissions(out.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther);
    QFile::setPermissions(cli.databaseFile(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    // The data folder keeps read and search rights but no write right, so no new file such as a
    // lock can be made in it.
    QFile::setPermissions(cli.dataDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::ExeOther);
    const auto run = [&](const QStringList& arguments) {
        QStringList command = QStringList{CliRunner::binary(), u"--config-dir"_s, cli.configDir(),
                                          u"--data-dir"_s, cli.dataDir()} +
                              arguments;
        // Under root, permission bits would not stop writes, so the command is run as uid and gid
        // 65534 with no groups.
        if (geteuid() == 0)
            command = QStringList{u"setpriv"_s, u"--reuid=65534"_s, u"--regid=65534"_s,
                                  u"--clear-groups"_s} +
                      command;
        QProcess process;
        process.start(command.first(), command.mid(1));
        EXPECT_TRUE(process.waitForFinished(60000));
        // stdout and stderr are joined so that any failure message is shown with the check.
        return std::pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() +
                                                               process.readAllStandardError()));
    };
    const auto list = run({u"list"_s});
    EXPECT_EQ(list.first, 0) << list.second.toStdString();
    EXPECT_TRUE(list.second.contains(u"kept.com"_s)) << list.second.toStdString();
    const auto zones = run({u"zones"_s, u"list"_s});
    EXPECT_EQ(zones.first, 0) << zones.second.toStdString();
    const auto exported =
        run({u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, out.filePath(u"l.csv"_s)});
    EXPECT_EQ(exported.first, 0) << exported.second.toStdString();
    EXPECT_TRUE(readFile(out.filePath(u"l.csv"_s)).contains("kept.com"));
    // Writers still fail, with the reason.
    EXPECT_EQ(run({u"clear"_s}).first, 1);
    // Gives the owner write access back to the data folder, so that its files can be removed
    // again.
    QFile::setPermissions(cli.dataDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
