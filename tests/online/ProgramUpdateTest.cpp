/*
 * Tests the program update against a local HttpFixture server and a real minisign key pair. Each
 * test uses publish to serve a ZIP package, its signature and an XML answer that offers version
 * 1.0.0.24. A DProgramUpdate is then run with an Environment whose clock, question, program start
 * and messages are lambdas that record calls. The tests check outcomes, files written to the
 * program folder and Update folder, settings written back, and that unsigned, tampered or hostile
 * packages change nothing. A static test covers version and address helpers.
 */
#include "HttpFixture.h"
#include "base/DSettingsStore.h"
#include "online/DMinisign.h"
#include "online/DProgramUpdate.h"
#include "online/DUpdateManager.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// A ZIP archive of the entries, names written as given.
QByteArray makeZip(const QList<std::pair<QByteArray, QByteArray>>& entries) {
    // Builds the archive with minizip in a temporary file and returns its bytes. Entry names go in
    // as given, so paths like "../../x" or "/etc/x" reach the archive unchanged.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"p.zip"_s));
    zipFile zf = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_BEST_COMPRESSION, 1);
        zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    return readFile(dir.filePath(u"p.zip"_s));
}

// A minisign key pair made by the minisign tool, and signatures made by it.
class Signer {
public:
    // Generates a key pair without a password (-W), overwriting any old one (-f). The second line
    // of the public key file is the key itself, which the update code checks signatures against.
    // If the tool is missing, the key stays empty and ok() is false.
    Signer() {
        QProcess p;
        p.start(u"minisign"_s, {u"-G"_s, u"-W"_s, u"-f"_s, u"-p"_s, pub(), u"-s"_s, sec()});
        p.waitForFinished(30000);
        m_publicKey = readFile(pub()).split('\n').value(1).trimmed();
    }
    bool ok() const { return !m_publicKey.isEmpty(); }
    const QByteArray& publicKey() const { return m_publicKey; }
    // Signs with the secret key and a fixed trusted comment, then returns the contents of the
    // .minisig file the tool wrote.
    QByteArray sign(const QByteArray& data) {
        const QString file = m_dir.filePath(u"data"_s);
        writeFile(file, data);
        QProcess p;
        p.start(u"minisign"_s, {u"-S"_s, u"-s"_s, sec(), u"-m"_s, file, u"-x"_s,
                                file + u".minisig"_s, u"-t"_s, u"test package"_s});
        p.waitForFinished(30000);
        return readFile(file + u".minisig"_s);
    }

private:
    QString pub() const { return m_dir.filePath(u"k.pub"_s); }
    QString sec() const { return m_dir.filePath(u"k.key"_s); }
    QTemporaryDir m_dir;
    QByteArray m_publicKey;
};

// The answer the check-in reads: an interval in seconds, the next check-in address, the offered
// version id, and the package address in the version element.
QByteArray answer(const QByteArray& id, const QByteArray& package, const QByteArray& interval,
                  const QByteArray& checkin) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Info>\n <timer><between_checkins>" +
           interval + "</between_checkins></timer>\n <config><checkin_url>" + checkin +
           "</checkin_url></config>\n <versions><id>" + id + "</id><version>" + package +
           "</version></versions>\n</Info>\n";
}

class ProgramUpdate : public ::testing::Test {
protected:
    // The clock is fixed at 1000000, so every stored NextUpdate is 1000000 plus the answer's
    // interval. ask records the offered id and returns yes; start records the program instead of
    // launching it; tell records messages. Version "1, 0, 0, 23" makes the check-in request build
    // 23.
    void SetUp() override {
        ensureTestApp();
        ASSERT_TRUE(signer.ok()) << "minisign is needed";
        programDir = dir.filePath(u"bin"_s);
        programFile = programDir + u"/orvandel"_s;
        writeFile(programFile, "old program");
        env.dataDir = dir.filePath(u"data"_s);
        env.programFile = programFile;
        env.tempDir = dir.filePath(u"tmp"_s);
        QDir().mkpath(env.tempDir);
        env.publicKey = signer.publicKey();
        env.version = u"1, 0, 0, 23"_s;
        env.timeoutMs = 5000;
        env.now = [] { return qint64(1000000); };
        env.ask = [this](const QString& id) {
            asked.append(id);
            return yes;
        };
        env.start = [this](const QString& program, const QStringList&) {
            started.append(program);
            return true;
        };
        env.tell = [this](const QString& message) { told.append(message); };
        // %d in the address is replaced by the build number, so with build 23 the request is
        // /update/update.xml?build=23.
        root().writeString(u"CheckinURL"_s, http.url("/update/update.xml?build=%d"));
    }
    DSettingsKey root() { return settings.openKey(QString()); }
    QString updateFolder() const { return DUpdateManager::updateFolder(env.dataDir); }
    // Serves the package with its signature and an answer that offers it; the next start
    // checks in there.
    void publish(const QByteArray& zip, const QByteArray& signature) {
        root().writeQword(u"NextUpdate"_s, 0);
        root().writeString(u"CheckinURL"_s, http.url("/update/update.xml?build=%d"));
        http.set("/pkg/orvandel-1.0.0.24.zip", zip);
        http.set("/pkg/orvandel-1.0.0.24.zip.minisig", signature);
        http.set("/update/update.xml?build=23",
                 answer("1.0.0.24", http.url("/pkg/orvandel-1.0.0.24.zip").toUtf8(), "60",
                        http.url("/next.xml?b=%d").toUtf8()));
    }

    QTemporaryDir dir;
    Signer signer;
    HttpFixture http;
    DSettingsStore settings;
    DProgramUpdate::Environment env;
    QString programDir;
    QString programFile;
    QStringList asked;
    QStringList started;
    QStringList told;
    bool yes = true;
};

}  // namespace

TEST_F(ProgramUpdate, InstallsASignedPackageAndStartsTheNewProgram) {
    // Besides the program, the entries are a nested file, a climbing path, an absolute path and a
    // folder entry. Only the last name of each file goes into the Update folder, and nothing is
    // written outside it.
    const QByteArray zip = makeZip({{"orvandel", "new program"},
                                    {"data/dctPhrases.upd", "op,phrase\n+,a b\n"},
                                    {"../../escape.upd", "climbing"},
                                    {"/etc/Domain.upd", "absolute"},
                                    {"folder/", ""}});
    publish(zip, signer.sign(zip));
    DProgramUpdate update(settings, env);
    EXPECT_TRUE(update.run());
    EXPECT_EQ(update.outcome(), DProgramUpdate::Outcome::Restarted);
    // The route was registered without a version word; this line shows the client sends HTTP/1.1
    // even though the fixture answers with HTTP/1.0.
    EXPECT_EQ(http.requestLines().value(0), "GET /update/update.xml?build=23 HTTP/1.1");
    EXPECT_TRUE(http.requests().value(0).contains("User-Agent: Mozilla/4.0 (compatible; )\r\n"));
    EXPECT_EQ(asked, QStringList{u"1.0.0.24"_s});
    EXPECT_EQ(started, QStringList{programFile});

    // The program moved aside and replaced; the other entries by their last name in Update/.
    EXPECT_EQ(readFile(programFile), "new program");
    EXPECT_EQ(readFile(programFile + u'_'), "old program");
    EXPECT_EQ(readFile(updateFolder() + u"/dctPhrases.upd"_s), "op,phrase\n+,a b\n");
    EXPECT_EQ(readFile(updateFolder() + u"/escape.upd"_s), "climbing");
    EXPECT_EQ(readFile(updateFolder() + u"/Domain.upd"_s), "absolute");
    // Three files: the program entry goes to the program file and the folder entry writes nothing.
    EXPECT_EQ(QDir(updateFolder()).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"escape.upd"_s)));
    EXPECT_FALSE(QFile::exists(env.dataDir + u"/escape.upd"_s));
    // Nothing is left in the temporary folder.
    EXPECT_TRUE(QDir(env.tempDir).isEmpty());

    // The answer's interval and address are stored.
    EXPECT_EQ(root().readQword(u"NextUpdate"_s, 0), 1000060);
    EXPECT_EQ(root().readDword(u"BetweenCheckins"_s, 0), 60u);
    EXPECT_EQ(root().readString(u"CheckinURL"_s), http.url("/next.xml?b=%d"));

    // The next start removes the old program file and waits for the interval.
    DProgramUpdate again(settings, env);
    // NextUpdate 1000060 is later than the clock's 1000000, so the run is NotDue. It still removes
    // the "_" copy of the old program.
    EXPECT_FALSE(again.run());
    EXPECT_EQ(again.outcome(), DProgramUpdate::Outcome::NotDue);
    EXPECT_FALSE(QFile::exists(programFile + u'_'));
}

// The new program runs on the folders the old one was started with: the program's own start
// hands every argument over.
TEST_F(ProgramUpdate, TheNewProgramGetsTheArgumentsOfTheOldOne) {
    const QString record = dir.filePath(u"arguments.txt"_s);
    // The script writes the arguments, one per line, to a .part file and then renames it, so the
    // polling loop never reads a half-written record.
    const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                              QFile::encodeName(record) + ".part && mv " +
                              QFile::encodeName(record) + ".part " + QFile::encodeName(record) +
                              "\n";
    const QByteArray zip = makeZip({{"orvandel", script}});
    publish(zip, signer.sign(zip));
    // defaults passes on the application's own arguments without the program name; the test then
    // swaps in its own arguments and a real start.
    const DProgramUpdate::Environment program = DProgramUpdate::defaults(env.dataDir);
    EXPECT_EQ(program.arguments, QCoreApplication::arguments().mid(1));
    env.start = program.start;
    env.arguments = {u"--data-dir"_s, u"/data folder/a"_s, u"--config-dir=/c"_s, u"-x"_s};
    DProgramUpdate update(settings, env);
    EXPECT_TRUE(update.run());
    // Polls up to 500 times 10 ms, about five seconds, for the started script to write its record.
    for (int i = 0; i < 500 && !QFile::exists(record); ++i)
        QThread::msleep(10);
    EXPECT_EQ(readFile(record), "--data-dir\n/data folder/a\n--config-dir=/c\n-x\n");
}

TEST_F(ProgramUpdate, RefusesUnsignedTamperedAndForeignPackages) {
    const QByteArray zip = makeZip({{"orvandel", "evil program"}, {"dctPhrases.upd", "x"}});
    QByteArray tampered = zip;
    // Flipping the lowest bit of the middle byte keeps the archive size but breaks the signature
    // made for the original bytes.
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
    // A second key pair, so its signatures are well-formed but do not match the fixture's public
    // key.
    Signer other;
    const struct {
        const char* what;
        QByteArray package;
        QByteArray signature;
    } cases[] = {
        {"unsigned", zip, QByteArray()},
        {"tampered", tampered, signer.sign(zip)},
        {"another key", zip, other.sign(zip)},
        {"junk signature", zip, "untrusted comment: x\nAAAA\ntrusted comment: y\nBBBB\n"},
    };
    for (const auto& c : cases) {
        publish(c.package, c.signature);
        // The signature path is served with an empty body; it is not left unrouted, which would
        // give a 404.
        if (c.signature.isEmpty())
            http.set("/pkg/orvandel-1.0.0.24.zip.minisig", {});
        // Each case is run as due, because a failed run may have stored a later NextUpdate.
        root().writeQword(u"NextUpdate"_s, 0);
        DProgramUpdate update(settings, env);
        EXPECT_FALSE(update.run()) << c.what;
        EXPECT_EQ(update.outcome(), DProgramUpdate::Outcome::Failed) << c.what;
        EXPECT_EQ(readFile(programFile), "old program") << c.what;
        EXPECT_FALSE(QFile::exists(updateFolder())) << c.what;
        EXPECT_TRUE(QDir(env.tempDir).isEmpty()) << c.what;
        EXPECT_TRUE(started.isEmpty()) << c.what;
    }
}

TEST_F(ProgramUpdate, RefusesHostileArchivesWhole) {
    const struct {
        const char* what;
        QList<std::pair<QByteArray, QByteArray>> entries;
    } cases[] = {
        // An entry past the 3,000,000-byte buffer (it packs to a few kilobytes).
        {"oversized entry", {{"dctPhrases.upd", "ok"}, {"bomb.upd", QByteArray(3000001, '\0')}}},
        {"too many entries",
         [] {
             QList<std::pair<QByteArray, QByteArray>> many;
             // Using <= makes kMaxEntries + 1 entries, one over the limit.
             for (int i = 0; i <= DProgramUpdate::kMaxEntries; ++i)
                 many.append({"f" + QByteArray::number(i) + ".upd", "x"});
             return many;
         }()},
    };
    for (const auto& c : cases) {
        const QByteArray zip = makeZip(c.entries);
        publish(zip, signer.sign(zip));
        root().writeQword(u"NextUpdate"_s, 0);
        DProgramUpdate update(settings, env);
        EXPECT_FALSE(update.run()) << c.what;
        EXPECT_EQ(update.outcome(), DProgramUpdate::Outcome::Failed) << c.what;
        EXPECT_FALSE(QFile::exists(updateFolder())) << c.what;
    }
    // Not a ZIP at all, though signed.
    publish("plain text", signer.sign("plain text"));
    root().writeQword(u"NextUpdate"_s, 0);
    DProgramUpdate update(settings, env);
    update.run();
    EXPECT_EQ(update.outcome(), DProgramUpdate::Outcome::Failed);
}

TEST_F(ProgramUpdate, KeepsThePackageWhenTheProgramFolderCannotBeWritten) {
    // The program's folder does not exist, so the new program cannot be written. The package is
    // then copied to dataDir, its path is passed to tell, and the other entries still reach the
    // Update folder.
    env.programFile = dir.filePath(u"missing-folder/orvandel"_s);
    const QByteArray zip = makeZip({{"orvandel", "new program"}, {"dctPhrases.upd", "x"}});
    publish(zip, signer.sign(zip));
    DProgramUpdate update(settings, env);
    EXPECT_FALSE(update.run());
    EXPECT_EQ(update.outcome(), DProgramUpdate::Outcome::Kept);
    const QString kept = env.dataDir + u"/orvandel-1.0.0.24.zip"_s;
    EXPECT_EQ(told, QStringList{kept});
    EXPECT_EQ(readFile(kept), zip);
    EXPECT_EQ(readFile(updateFolder() + u"/dctPhrases.upd"_s), "x");
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(ProgramUpdate, ChecksInAtMostOncePerIntervalAndFailsQuietly) {
    // No server at the address: the start goes on at once and the next check is 12 hours on.
    root().writeString(u"CheckinURL"_s, u"http://127.0.0.1:1/update.xml?build=%d"_s);
    QElapsedTimer clock;
    clock.start();
    DProgramUpdate offline(settings, env);
    EXPECT_FALSE(offline.run());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(offline.outcome(), DProgramUpdate::Outcome::NoAnswer);
    EXPECT_EQ(root().readQword(u"NextUpdate"_s, 0), 1000000 + 43200);
    EXPECT_EQ(root().readString(u"CheckinURL"_s), u"http://127.0.0.1:1/update.xml?build=%d"_s);

    // Not yet due: nothing is asked of the server.
    root().writeString(u"CheckinURL"_s, http.url("/u?build=%d"));
    // NextUpdate is still 1043200 against a clock of 1000000, so no request reaches the server.
    DProgramUpdate early(settings, env);
    early.run();
    EXPECT_EQ(early.outcome(), DProgramUpdate::Outcome::NotDue);
    EXPECT_TRUE(http.requests().isEmpty());

    const struct {
        const char* version;
        QByteArray body;
        DProgramUpdate::Outcome outcome;
        bool asked;
    } cases[] = {
        {"1.0.0.23", answer("1.0.0.23", "x", "60", "c"), DProgramUpdate::Outcome::Current, false},
        {"1.0.0.99", answer("1.0.0.100", "x", "60", "c"), DProgramUpdate::Outcome::Failed, true},
        // Four build digits sort before three as text: not offered.
        {"1.0.0.999", answer("1.0.0.1000", "x", "60", "c"), DProgramUpdate::Outcome::Current,
         false},
        {"1.0.0.23", "<?xml?><other/>", DProgramUpdate::Outcome::NoAnswer, false},
        {"1.0.0.23", "<Info/>", DProgramUpdate::Outcome::NoAnswer, false},
    };
    for (const auto& c : cases) {
        env.version = QString::fromLatin1(c.version);
        const int build = DProgramUpdate::parseVersion(env.version)[3];
        http.set("/u?build=" + QByteArray::number(build), c.body);
        root().writeQword(u"NextUpdate"_s, 0);
        root().writeString(u"CheckinURL"_s, http.url("/u?build=%d"));
        asked.clear();
        DProgramUpdate update(settings, env);
        update.run();
        EXPECT_EQ(update.outcome(), c.outcome) << c.version;
        EXPECT_EQ(!asked.isEmpty(), c.asked) << c.version;
    }

    // "No" changes nothing else; an answer without values empties the address and sets the
    // interval to 0, so the next start checks again.
    yes = false;
    env.version = u"1.0.0.1"_s;
    http.set("/u?build=1", "<?xml?><info><versions><id>2.0</id></versions></info>");
    root().writeQword(u"NextUpdate"_s, 0);
    root().writeString(u"CheckinURL"_s, http.url("/u?build=%d"));
    DProgramUpdate declined(settings, env);
    declined.run();
    EXPECT_EQ(declined.outcome(), DProgramUpdate::Outcome::Declined);
    EXPECT_EQ(root().readString(u"CheckinURL"_s, u"unset"_s), QString());
    EXPECT_EQ(root().readQword(u"NextUpdate"_s, -1), 1000000);
}

TEST(ProgramUpdateText, ReadsVersionsAndAddresses) {
    // Commas or dots separate the parts; a leading "v" is skipped, missing parts become 0, and
    // parts past the fourth are dropped.
    EXPECT_EQ(DProgramUpdate::parseVersion(u"1, 0, 0, 23"_s), (std::array<int, 4>{1, 0, 0, 23}));
    EXPECT_EQ(DProgramUpdate::parseVersion(u"1.0.0.23"_s), (std::array<int, 4>{1, 0, 0, 23}));
    EXPECT_EQ(DProgramUpdate::parseVersion(u"v2.5"_s), (std::array<int, 4>{2, 5, 0, 0}));
    EXPECT_EQ(DProgramUpdate::parseVersion(u"1.2.3.4.5"_s), (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(DProgramUpdate::versionText({1, 0, 0, 23}), u"01.00.00.023"_s);
    // Only the first %d is replaced; the second stays as written.
    EXPECT_EQ(DProgramUpdate::checkinAddress(u"http://h/u?b=%d&c=%d"_s, 23),
              u"http://h/u?b=23&c=%d"_s);
    // Keeps only the digits in order: " 1a2 s" gives 12, and an empty string gives 0.
    EXPECT_EQ(DProgramUpdate::digitsOf(u" 1a2 s"_s), 12u);
    EXPECT_EQ(DProgramUpdate::digitsOf(QString()), 0u);
}
