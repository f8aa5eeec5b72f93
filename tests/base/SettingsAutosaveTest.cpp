#include "base/DQuitSignals.h"
#include "base/DSettingsAutosave.h"
#include "base/DSettingsStore.h"

#include "support/QtPrinters.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

// A change reaches the file shortly after it is made, also one made on a worker thread, without
// anyone calling save; a change of another process made meanwhile survives the merge.
TEST(SettingsAutosaveTest, WritesChangesShortlyAfterTheyAreMade) {
    ensureTestApp();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    DSettingsStore store(file);
    DSettingsAutosave autosave(store, 50);
    auto stored = [&](const QString& key, const QString& name) {
        DSettingsStore other(file);
        other.load();
        return other.openKey(key).readString(name);
    };
    store.openKey(u"Languages"_s).writeString(u"LanguageFileName"_s, u"German.lng"_s);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(waitUntil(
        [&] { return stored(u"Languages"_s, u"LanguageFileName"_s) == u"German.lng"_s; }, 5000));

    {
        DSettingsStore other(file);
        other.load();
        other.openKey(u"Other"_s).writeString(u"Value"_s, u"theirs"_s);
        ASSERT_TRUE(other.save());
    }
    QThread* worker = QThread::create(
        [&] { store.openKey(u"BanerManager"_s).writeString(u"CheckinURL"_s, u"http://a/"_s); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(waitUntil(
        [&] { return stored(u"BanerManager"_s, u"CheckinURL"_s) == u"http://a/"_s; }, 5000));
    EXPECT_EQ(stored(u"Other"_s, u"Value"_s), u"theirs"_s);
    EXPECT_EQ(stored(u"Languages"_s, u"LanguageFileName"_s), u"German.lng"_s);
}

// A failing save is told once, not at every change; the changes stay pending for a later save.
TEST(SettingsAutosaveTest, AFailureIsToldOnce) {
    ensureTestApp();
    QTemporaryDir dir;
    const QString blocker = dir.filePath(u"config"_s);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The settings folder is a file: every save fails.
    DSettingsStore store(blocker + u"/settings.json"_s);
    DSettingsAutosave autosave(store, 10);
    QStringList told;
    QObject::connect(&autosave, &DSettingsAutosave::saveFailed,
                     [&](const QString& reason) { told.append(reason); });
    for (quint32 i = 1; i <= 3; ++i) {
        store.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, i);
        waitUntil([] { return false; }, 100);
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(blocker)) << told.first().toStdString();
    QFile::remove(blocker);
    EXPECT_TRUE(autosave.saveNow());
    DSettingsStore reread(blocker + u"/settings.json"_s);
    reread.load();
    EXPECT_EQ(reread.openKey(u"Options"_s).readDword(u"QueryTimeout"_s, 0), 3u);
}

// SIGTERM, SIGINT and SIGHUP arrive as a Qt signal on the event loop instead of ending the
// process; the previous handling comes back afterwards.
TEST(QuitSignalsTest, TurnsSignalsIntoAQtSignal) {
    ensureTestApp();
    QList<int> received;
    {
        DQuitSignals signals_;
        QObject::connect(&signals_, &DQuitSignals::received,
                         [&](int number) { received.append(number); });
        for (int number : {SIGTERM, SIGINT, SIGHUP}) {
            ::raise(number);
            EXPECT_TRUE(waitUntil([&] { return received.contains(number); }, 5000)) << number;
        }
    }
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
