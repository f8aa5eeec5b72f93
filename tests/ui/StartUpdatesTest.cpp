#include "UiHarness.h"
#include "online/DUpdateManager.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"
#include "ui/CListDomains.h"
#include "ui/CProgressDlg.h"
#include "ui/DStartUpdates.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// What a progress dialog showed while the start updates ran: its title, step text and
// whether it could be seen, sampled every few milliseconds.
struct Seen {
    QStringList titles;
    QStringList texts;
    bool visible = false;
    bool dialog = false;
};

Seen runStartUpdates(UiHarness& ui) {
    Seen seen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CProgressDlg*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            seen.dialog = true;
            if (dialog->windowOpacity() > 0.5)
                seen.visible = true;
            if (!seen.titles.contains(dialog->windowTitle()))
                seen.titles.append(dialog->windowTitle());
            if (!dialog->text().isEmpty() && !seen.texts.contains(dialog->text()))
                seen.texts.append(dialog->text());
        }
    });
    sampler.start(5);
    DStartUpdates updates(ui.frame.get(), *ui.core);
    updates.setShippedFolder(QString());
    updates.applyListUpdates();
    return seen;
}

}  // namespace

TEST(StartUpdates, NoFilesShowNothing) {
    UiHarness ui;
    const Seen seen = runStartUpdates(ui);
    EXPECT_FALSE(seen.visible);
}

TEST(StartUpdates, APhrasesFileShowsItsCaptionAndStepThenGoes) {
    UiHarness ui;
    const QString folder = DUpdateManager::updateFolder(ui.dir.path());
    QByteArray phrases = "op,phrase\n";
    for (int i = 0; i < 40000; ++i)
        phrases += "+,phrase number " + QByteArray::number(i) + "\n";
    writeFile(folder + u"/dctPhrases.upd"_s, phrases);
    writeFile(folder + u"/Domain.upd"_s, "op,zone\n+,.zz,whois.nic.zz,1,0\n");
    const Seen seen = runStartUpdates(ui);
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.titles.contains(u"Updating Phrases list..."_s))
        << seen.titles.join(u'|').toStdString();
    EXPECT_TRUE(seen.texts.contains(u"Step 2/6"_s)) << seen.texts.join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(folder + u"/dctPhrases.upd"_s));
    EXPECT_EQ(ui.db->ExecScalar(u"SELECT COUNT(*) FROM Phrases;"_s), 40000);
    // The zone list and its control show the new zone once the dialog is gone.
    auto* zones = ui.frame->findChild<CListDomains*>();
    ASSERT_TRUE(zones);
    EXPECT_FALSE(zones->findItems(u".zz"_s, Qt::MatchStartsWith).isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<CProgressDlg*>(w) && w->isVisible());
}

// An update service that takes the connection and never answers holds the check for the whole
// query time-out; the shipped first-start files are applied before it, not after.
TEST(StartUpdates, ShippedFilesComeBeforeASilentUpdateService) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.append(socket);
    });
    UiHarness ui([&](DSettingsStore& settings) {
        settings.openKey(QString()).writeString(
            u"CheckinURL"_s, u"http://127.0.0.1:%1/update.xml?build=%d"_s.arg(silent.serverPort()));
        settings.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, 4);
    });
    QTemporaryDir shipped;
    writeFile(shipped.filePath(u"Domain.upd"_s), "op,zone\n+,.zz,whois.nic.zz,1,0\n");
    DStartUpdates updates(ui.frame.get(), *ui.core);
    updates.setShippedFolder(shipped.path());
    bool zoneDuringCheck = false;
    QTimer::singleShot(1500, [&] {
        zoneDuringCheck =
            ui.db->ExecScalar(u"SELECT COUNT(*) FROM domains WHERE name_zone='.zz';"_s) > 0;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(updates.run());
    EXPECT_GE(clock.elapsed(), 3000) << "the check did not wait for the silent service";
    // The check may block this thread: then the connection still waits in the server's queue.
    EXPECT_TRUE(!held.isEmpty() || silent.waitForNewConnection(2000))
        << "the service was not asked";
    EXPECT_TRUE(zoneDuringCheck);
}
