#include "UiHarness.h"

#include "base/DDataFolderLock.h"

#include "support/DnsFixtureServer.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"
#include "ui/CDlgDetails.h"
#include "ui/CDlgSearchList.h"
#include "ui/CTabModePage.h"
#include "ui/DColorListView.h"
#include "ui/DResultsModel.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

namespace {

// A WHOIS server on 127.0.0.1: names starting with "taken" are registered and name a
// registrar's server (this one again), "slow" names get no answer, "busy" names get
// an answer that says nothing of them (to be checked again), the rest are free.
std::unique_ptr<WhoisFixtureServer> startServer() {
    auto self = std::make_shared<QByteArray>();
    auto server = std::make_unique<WhoisFixtureServer>([self](const QByteArray& request) {
        if (request.isEmpty()) {
            return Reply{};
        }
        QByteArray name = request.trimmed();
        if (name.startsWith('=')) {
            name.remove(0, 1);
        }
        if (name.startsWith("taken")) {
            return Reply{Reply::Mode::Answer,
                         "Domain Name: " + name +
                             "\nRegistrar: Thin Registrar\nWhois Server: " + *self + "\n",
                         0};
        }
        if (name.startsWith("slow")) {
            return Reply{Reply::Mode::Silent, {}, 0};
        }
        if (name.startsWith("busy")) {
            return Reply{Reply::Mode::Answer, "% Unexpected reply\n", 0};
        }
        return Reply{Reply::Mode::Answer, "No match for \"" + name + "\".\n", 0};
    });
    *self = server->hostAndPort();
    return server;
}

void pointAt(DSettingsStore& settings, const QString& host) {
    DSettingsKey options = settings.openKey(u"Options"_s);
    for (const QString& name :
         {u"WhoisServerCom"_s, u"WhoisServerNet"_s, u"FallbackWhoisServer"_s}) {
        options.writeString(name, host);
    }
    options.writeDword(u"QueryTimeout"_s, 5);
    // WHOIS only; neither DNS first nor the check of free answers (no DNS server of ours runs
    // here).
    options.writeDword(u"LookUpType"_s, 0);
    options.writeDword(u"ConfirmFree"_s, 0);
    options.writeDword(u"DnsFirst"_s, 0);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s}) {
        options.writeDword(rank, 0);
    }
}

QStringList column(DResultsModel* model, int column) {
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        texts << model->cellText(row, column);
    }
    return texts;
}

bool allFinal(DResultsModel* model) {
    for (const QString& status : column(model, DResultsModel::ColStatus)) {
        if (status != u"Done"_s && status != u"Get details"_s) {
            return false;
        }
    }
    return true;
}

void add(UiHarness& ui, const QString& names) {
    ui.view->findChild<QPlainTextEdit*>(u"domainsList"_s)->setPlainText(names);
    ui.view->tabs()->setCurrentIndex(MODE_DIRECT);
    QTest::mouseClick(ui.view->page(MODE_DIRECT)->addButton(), Qt::LeftButton);
}

void click(UiHarness& ui, const QString& button) {
    QTest::mouseClick(ui.view->findChild<QPushButton*>(button), Qt::LeftButton);
}

}  // namespace

TEST(LookupTest, LookupSortDeleteAndDetails) {
    UiHarness::ensureApplication();
    const auto server = startServer();
    const QString host = QString::fromLatin1(server->hostAndPort());
    UiHarness ui([&](DSettingsStore& s) { pointAt(s, host); });
    ui.frame->showWithPlacement();
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();

    add(ui, u"taken\nfree"_s);
    ASSERT_EQ(model->rowCount(), 4);
    click(ui, u"startLookup"_s);
    ASSERT_TRUE(waitUntil([&] { return allFinal(model); }, 20000))
        << column(model, DResultsModel::ColStatus).join(u'|').toStdString();
    EXPECT_EQ(column(model, DResultsModel::ColDomain),
              QStringList({u"taken.com"_s, u"taken.net"_s, u"free.com"_s, u"free.net"_s}));
    EXPECT_EQ(
        column(model, DResultsModel::ColAvailability),
        QStringList({u"Registered"_s, u"Registered"_s, u"Not Registered"_s, u"Not Registered"_s}));
    EXPECT_EQ(model->cellText(0, DResultsModel::ColRegistrar), u"Thin Registrar"_s);
    EXPECT_EQ(model->cellText(0, DResultsModel::ColStatus), u"Get details"_s);
    EXPECT_NE(model->cellText(0, DResultsModel::ColLastUpdated), u"Not checked yet"_s);

    pane->view()->selectRow(0);
    EXPECT_TRUE(ui.view->detailsPane()->text().startsWith(u"Domain Name: taken.com"_s));

    // "Get details" in the Status column asks the registrar's server; the link then goes.
    EXPECT_TRUE(model->isActiveCell(0, DResultsModel::ColStatus));
    pane->clickCell(0, DResultsModel::ColStatus);
    ASSERT_TRUE(waitUntil([&] { return allFinal(model) && !ui.manager->IsWorking(); }, 20000))
        << column(model, DResultsModel::ColStatus).join(u'|').toStdString();
    EXPECT_EQ(model->cellText(0, DResultsModel::ColStatus), u"Done"_s);
    EXPECT_EQ(model->data(model->index(0, DResultsModel::ColStatus), Qt::FontRole), QVariant());
    EXPECT_EQ(server->requests().size(), 5);

    // Sorting by header: Availability ascending puts the free names first, a second click
    // reverses; the Status header sorts nothing.
    QHeaderView* header = pane->view()->horizontalHeader();
    pane->clickHeader(DResultsModel::ColAvailability);
    EXPECT_EQ(column(model, DResultsModel::ColAvailability).first(), u"Not Registered"_s);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    pane->clickHeader(DResultsModel::ColAvailability);
    EXPECT_EQ(column(model, DResultsModel::ColAvailability).first(), u"Registered"_s);
    pane->clickHeader(DResultsModel::ColDomain);
    EXPECT_EQ(column(model, DResultsModel::ColDomain),
              QStringList({u"free.com"_s, u"free.net"_s, u"taken.com"_s, u"taken.net"_s}));
    const QStringList before = column(model, DResultsModel::ColDomain);
    pane->clickHeader(DResultsModel::ColStatus);
    EXPECT_EQ(column(model, DResultsModel::ColDomain), before);
    EXPECT_EQ(header->sortIndicatorSection(), DResultsModel::ColDomain);

    // Delete removes the selected row and selects the one now in its place.
    pane->view()->setFocus();
    pane->view()->selectRow(1);
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    EXPECT_EQ(column(model, DResultsModel::ColDomain),
              QStringList({u"free.com"_s, u"taken.com"_s, u"taken.net"_s}));
    EXPECT_EQ(pane->view()->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_EQ(ui.db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 3);
    pane->view()->selectRow(2);
    QTest::keyClick(pane->view(), Qt::Key_Delete);  // the last row: the new last is selected
    EXPECT_EQ(pane->view()->selectionModel()->selectedRows().value(0).row(), 1);

    // A row whose item the manager no longer holds stays put under the Delete key.
    TaskItem stray;
    stray.id = 987654;
    stray.gui_name = u"stray.com"_s;
    pane->onItemAdded(&stray);
    model->flushPending();
    pane->view()->selectRow(model->rowOfId(stray.id));
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    EXPECT_EQ(model->rowCount(), 3);
}

TEST(LookupTest, TheDetailsPaneAsksForTheRecordOfANameFoundByDns) {
    UiHarness::ensureApplication();
    const auto server = startServer();
    // "taken" names have name servers: DNS first finds them registered.
    DnsFixtureServer dns([](const DnsFixtureServer::Question& q) {
        return q.name.startsWith("taken") ? DnsFixtureServer::Answer::Record
                                          : DnsFixtureServer::Answer::NxDomain;
    });
    ASSERT_TRUE(dns.ok());
    const QString host = QString::fromLatin1(server->hostAndPort());
    UiHarness ui([&](DSettingsStore& s) {
        pointAt(s, host);
        s.openKey(u"Options"_s).writeDword(u"DnsFirst"_s, 1);
        s.openKey(u"Options"_s)
            .writeString(u"DnsServers"_s, QString::fromLatin1(dns.hostAndPort()));
    });
    ui.frame->showWithPlacement();
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    const auto asked = [&](const QByteArray& name) {
        int n = 0;
        for (const QByteArray& request : server->requests())
            n += request.trimmed() == name || request.trimmed() == "=" + name ? 1 : 0;
        return n;
    };
    const auto settled = [&] { return !pane->lookupRunning() && ui.manager->IsIdle(); };

    add(ui, u"taken\nfree\ntakenlater"_s);
    click(ui, u"startLookup"_s);
    ASSERT_TRUE(waitUntil(settled, 20000));
    const QString byDns = u"by DNS: Get details"_s;
    ASSERT_EQ(column(model, DResultsModel::ColStatus),
              QStringList({byDns, byDns, u"Done"_s, u"Done"_s, byDns, byDns}));
    EXPECT_EQ(asked("taken.com"), 0);

    // Two rows selected: nothing is asked.
    QItemSelectionModel* selection = pane->view()->selectionModel();
    const auto rowSelection = [&](int first, int last) {
        return QItemSelection(pane->view()->model()->index(first, 0),
                              pane->view()->model()->index(last, DResultsModel::ColumnCount - 1));
    };
    selection->select(rowSelection(0, 1), QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    EXPECT_TRUE(settled());

    // One row: the pane says it asks, then shows the record. Another by-DNS row chosen while
    // that answer is on its way is asked for once the answer is in.
    const QString asking = u"Asking the registry for the record..."_s;
    const auto shown = [&] { return ui.view->detailsPane()->text(); };
    pane->view()->selectRow(0);
    EXPECT_TRUE(shown().startsWith(asking)) << shown().toStdString();
    pane->view()->selectRow(1);
    EXPECT_FALSE(shown().startsWith(asking));
    EXPECT_TRUE(shown().contains(u"Registered by DNS"_s)) << shown().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shown().startsWith(u"Domain Name: taken.net"_s); }, 20000))
        << shown().toStdString();
    ASSERT_TRUE(waitUntil(settled, 20000));
    EXPECT_EQ(model->cellText(0, DResultsModel::ColRegistrar), u"Thin Registrar"_s);
    pane->view()->selectRow(0);
    EXPECT_TRUE(shown().startsWith(u"Domain Name: taken.com"_s)) << shown().toStdString();
    // Once each, however often the rows are shown again.
    const int com = asked("taken.com");
    const int net = asked("taken.net");
    EXPECT_GE(com, 1);
    EXPECT_GE(net, 1);
    pane->view()->selectRow(1);
    pane->view()->selectRow(0);
    ASSERT_TRUE(waitUntil(settled, 20000));
    EXPECT_EQ(asked("taken.com"), com);
    EXPECT_EQ(asked("taken.net"), net);

    // The next start reads the list from the file: every name says what its check left, as it
    // did before (a by-DNS name not yet asked still offers its record).
    pane->view()->clearSelection();
    // The window is built anew on reopening: its model is looked up each time.
    const auto statusByName = [&] {
        DResultsModel* list = ui.view->resultsPane()->model();
        QStringList texts;
        for (int row = 0; row < list->rowCount(); ++row) {
            texts << list->cellText(row, DResultsModel::ColDomain) + u'|' +
                         list->cellText(row, DResultsModel::ColStatus);
        }
        texts.sort();
        return texts;
    };
    const QStringList before = statusByName();
    EXPECT_TRUE(before.contains(u"takenlater.com|"_s + byDns)) << before.join(u' ').toStdString();
    ui.close();
    ui.open();
    ASSERT_TRUE(waitUntil([&] { return ui.view->resultsPane()->model()->rowCount() == 6; }, 20000));
    EXPECT_EQ(statusByName(), before);
}

TEST(LookupTest, AFailedRankQueryKeepsTheVerdictInTheStatusColumn) {
    UiHarness::ensureApplication();
    const auto server = startServer();
    const QString host = QString::fromLatin1(server->hostAndPort());
    quint16 closed = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closed = gone.serverPort();
    }
    const QString rankHost = u"127.0.0.1:%1"_s.arg(closed);
    UiHarness ui([&](DSettingsStore& s) {
        pointAt(s, host);
        s.openKey(u"Options"_s).writeDword(u"CheckGoogleRank"_s, 1);
        s.openKey(u"Services"_s).writeString(u"GoogleRankHost"_s, rankHost);
    });
    ui.frame->showWithPlacement();
    DResultsModel* model = ui.view->resultsPane()->model();

    add(ui, u"taken\nfree"_s);
    click(ui, u"startLookup"_s);
    auto notes = [&] {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row) {
            texts << model->statusNote(row);
        }
        return texts;
    };
    ASSERT_TRUE(
        waitUntil([&] { return ui.manager->IsIdle() && !notes().contains(QString()); }, 20000))
        << column(model, DResultsModel::ColStatus).join(u'|').toStdString();
    EXPECT_EQ(column(model, DResultsModel::ColStatus),
              QStringList({u"Get details"_s, u"Get details"_s, u"Done"_s, u"Done"_s}));
    EXPECT_EQ(
        column(model, DResultsModel::ColAvailability),
        QStringList({u"Registered"_s, u"Registered"_s, u"Not Registered"_s, u"Not Registered"_s}));
    // The tooltip shows the status and, below it, the failed rank query.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString tip =
            model->data(model->index(row, DResultsModel::ColStatus), Qt::ToolTipRole).toString();
        EXPECT_TRUE(
            tip.startsWith(model->status(row) +
                           u"\nGoogle rank: Error while connecting to server (%1)"_s.arg(rankHost)))
            << tip.toStdString();
    }
}

TEST(LookupTest, StopMarksRunningRowsAndBlocksListChanges) {
    UiHarness::ensureApplication();
    const auto server = startServer();
    const QString host = QString::fromLatin1(server->hostAndPort());
    UiHarness ui([&](DSettingsStore& s) { pointAt(s, host); });
    ui.frame->showWithPlacement();
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();

    add(ui, u"free\nslow"_s);
    click(ui, u"startLookup"_s);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList s = column(model, DResultsModel::ColStatus);
            return s[0] == u"Done"_s && s[1] == u"Done"_s && !s[2].isEmpty() && !s[3].isEmpty();
        },
        20000))
        << column(model, DResultsModel::ColStatus).join(u'|').toStdString();

    // While the slow names wait for their answer, nothing leaves the list.
    ASSERT_TRUE(ui.manager->IsWorking());
    pane->view()->selectRow(0);
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    click(ui, u"clearAll"_s);
    pane->clickHeader(DResultsModel::ColAvailability);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(column(model, DResultsModel::ColDomain).first(), u"free.com"_s)
        << "a header click during a lookup keeps the order";

    // The free names count; the slow ones are still out, at the registry. The line follows
    // within a moment.
    const QString counts =
        u"Checked 2 of 4 \u2014 0 registered, 2 free, 0 to check again \u2014 registry: 2 left, "_s;
    EXPECT_TRUE(waitUntil([&] { return ui.frame->statusLine().startsWith(counts); }, 2000))
        << ui.frame->statusLine().toStdString();
    EXPECT_EQ(ui.frame->progressBar()->value(), 2);
    EXPECT_EQ(ui.frame->progressBar()->maximum(), 4);

    // Shift+F5 stops; the queries a stop ends are no outcome.
    QApplication::setActiveWindow(ui.frame.get());
    QTest::keyClick(ui.frame.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(column(model, DResultsModel::ColStatus),
              QStringList({u"Done"_s, u"Done"_s, u"Stoped"_s, u"Stoped"_s}));
    EXPECT_EQ(ui.frame->statusLine(),
              u"Lookup stopped. Checked 2 of 4 \u2014 0 registered, 2 free, 0 to check again"_s);
    EXPECT_TRUE(ui.view->startAction()->isEnabled());
    EXPECT_FALSE(ui.view->stopAction()->isEnabled());

    click(ui, u"clearAll"_s);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(ui.db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 0);
    EXPECT_TRUE(ui.view->detailsPane()->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return ui.frame->statusLine() == u"Ready"_s; }, 2000))
        << "the counts went with the names: " << ui.frame->statusLine().toStdString();
}

// "Add to list" while a lookup runs adds its names: the lookup holds the list already.
TEST(LookupTest, AddToListDuringALookupAddsTheNames) {
    UiHarness::ensureApplication();
    const auto server = startServer();
    const QString host = QString::fromLatin1(server->hostAndPort());
    UiHarness ui([&](DSettingsStore& s) { pointAt(s, host); });
    ui.frame->showWithPlacement();
    DDataFolderLock lock(ui.dir.path());
    ui.view->setListLock(&lock);
    DResultsModel* model = ui.view->resultsPane()->model();

    add(ui, u"slow"_s);
    click(ui, u"startLookup"_s);
    ASSERT_TRUE(waitUntil([&] { return ui.manager->IsWorking(); }, 5000));
    ASSERT_TRUE(lock.isHeld());
    add(ui, u"more"_s);
    EXPECT_EQ(ui.view->page(MODE_DIRECT)->statusLabel()->text(), u"Generated 2 domains"_s)
        << "no zero count, no refusal";
    model->flushPending();
    EXPECT_EQ(column(model, DResultsModel::ColDomain),
              QStringList({u"slow.com"_s, u"slow.net"_s, u"more.com"_s, u"more.net"_s}));
    EXPECT_EQ(ui.db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 4);
    EXPECT_TRUE(lock.isHeld()) << "the lookup still holds the list";
    ui.view->stopAction()->trigger();
    EXPECT_TRUE(waitUntil([&] { return !lock.isHeld(); }, 5000));

    // A lookup that ends by itself lets the list go too, so orvandel-cli may change it.
    add(ui, u"free"_s);
    click(ui, u"startLookup"_s);
    EXPECT_TRUE(lock.isHeld());
    ASSERT_TRUE(waitUntil([&] { return !ui.view->resultsPane()->lookupRunning(); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return !lock.isHeld(); }, 5000));
    ui.view->setListLock(nullptr);
}

// While a lookup runs the status bar counts its outcomes, Start is off and Stop on; at the end
// the count line stays and the commands turn back. A later check of one name is a run of one.
TEST(LookupTest, ProgressCountsAndCommandStates) {
    UiHarness::ensureApplication();
    const auto server = startServer();
    const QString host = QString::fromLatin1(server->hostAndPort());
    UiHarness ui([&](DSettingsStore& s) {
        pointAt(s, host);
        // The doubtful name is counted at once instead of being asked again after a while.
        s.openKey(u"Options"_s).writeDword(u"RecheckDoubtful"_s, 0);
    });
    ui.frame->showWithPlacement();
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    QPushButton* start = ui.view->findChild<QPushButton*>(u"startLookup"_s);
    QPushButton* stop = ui.view->findChild<QPushButton*>(u"stopLookup"_s);
    QProgressBar* bar = ui.frame->progressBar();

    add(ui, u"taken\nfree\nbusy"_s);
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(bar->isVisible());

    QApplication::setActiveWindow(ui.frame.get());
    QTest::keyClick(ui.frame.get(), Qt::Key_F5);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(ui.view->findChild<QPushButton*>(u"clearAll"_s)->isEnabled());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(pane->lookupProgress().total(), 6);

    ASSERT_TRUE(waitUntil([&] { return !pane->lookupRunning(); }, 20000))
        << ui.frame->statusLine().toStdString();
    EXPECT_EQ(ui.frame->statusLine(),
              u"Lookup finished. Checked 6 of 6 \u2014 2 registered, 2 free, 2 to check again"_s);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(bar->isVisible());

    // The Status column's whole text is its tooltip.
    const QModelIndex status = model->index(0, DResultsModel::ColStatus);
    EXPECT_EQ(model->data(status, Qt::ToolTipRole).toString(), model->cellText(0, 14));

    // Check again from the context menu on one row: a run of one name.
    const int busy = model->rowOfId(ui.manager->items().back()->id);
    pane->view()->selectRow(busy);
    pane->command(u"actionCheckAgain"_s)->trigger();
    EXPECT_TRUE(pane->lookupRunning());
    ASSERT_TRUE(waitUntil([&] { return !pane->lookupRunning(); }, 20000));
    EXPECT_EQ(ui.frame->statusLine(),
              u"Lookup finished. Checked 1 of 1 \u2014 0 registered, 0 free, 1 to check again"_s);

    // Start Lookup asks the names without a verdict; the Lookup menu's "Check all again" asks
    // every name.
    QTest::keyClick(ui.frame.get(), Qt::Key_F5);
    EXPECT_EQ(pane->lookupProgress().total(), 2);
    ASSERT_TRUE(waitUntil([&] { return !pane->lookupRunning(); }, 20000));
    QAction* checkAll = nullptr;
    for (QMenu* menu : ui.frame->menuBar()->findChildren<QMenu*>()) {
        if (menu->title() == u"&Lookup"_s && menu->actions().contains(ui.view->checkAllAction())) {
            checkAll = ui.view->checkAllAction();
        }
    }
    ASSERT_TRUE(checkAll);
    checkAll->trigger();
    EXPECT_EQ(pane->lookupProgress().total(), 6);
    EXPECT_FALSE(checkAll->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !pane->lookupRunning(); }, 20000));
    EXPECT_EQ(ui.frame->statusLine(),
              u"Lookup finished. Checked 6 of 6 \u2014 2 registered, 2 free, 2 to check again"_s);
}

// "Check again" stays what it is through a sort, names a failed query's server and error in the
// details pane, and "Get details" at a registrar that knows no such name leaves Registered.
TEST(LookupTest, CheckAgainAndFailuresStayMarkedAndDetailsNeverOverturn) {
    UiHarness::ensureApplication();
    WhoisFixtureServer registrar([](const QByteArray& request) {
        return Reply{Reply::Mode::Answer, "No match for \"" + request.trimmed() + "\".\n", 0};
    });
    const QByteArray registrarHost = registrar.hostAndPort();
    WhoisFixtureServer registry([registrarHost](const QByteArray& request) {
        QByteArray name = request.trimmed();
        if (name.startsWith('=')) {
            name.remove(0, 1);
        }
        if (name.startsWith("taken")) {
            return Reply{Reply::Mode::Answer,
                         "Domain Name: " + name + "\nRegistrar: Thin Registrar\nWhois Server: " +
                             registrarHost + "\nRegistry Expiry Date: 2030-01-01\n",
                         0};
        }
        return Reply{Reply::Mode::Answer, "Please go away for 1300 Seconds\n", 0};
    });
    quint16 closed = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closed = gone.serverPort();
    }
    const QString dead = u"127.0.0.1:%1"_s.arg(closed);
    UiHarness ui([&](DSettingsStore& s) {
        pointAt(s, QString::fromLatin1(registry.hostAndPort()));
        s.openKey(u"Options"_s).writeString(u"WhoisServerNet"_s, dead);
        s.openKey(u"Options"_s).writeDword(u"RecheckDoubtful"_s, 0);
    });
    ui.frame->showWithPlacement();
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();

    add(ui, u"taken\nbusy"_s);
    ASSERT_EQ(model->rowCount(), 4);
    click(ui, u"startLookup"_s);
    const auto settled = [&] {
        return ui.manager->IsIdle() &&
               !column(model, DResultsModel::ColAvailability).contains(QString());
    };
    ASSERT_TRUE(waitUntil(settled, 20000))
        << column(model, DResultsModel::ColAvailability).join(u'|').toStdString();
    EXPECT_EQ(column(model, DResultsModel::ColAvailability),
              QStringList({u"Registered"_s, u"Check again"_s, u"Check again"_s, u"Check again"_s}));
    EXPECT_TRUE(model->cellText(2, DResultsModel::ColStatus).contains(u"go away"_s))
        << model->cellText(2, DResultsModel::ColStatus).toStdString();
    // Not shown as free: no bold type.
    EXPECT_FALSE(model->data(model->index(2, DResultsModel::ColAvailability), Qt::FontRole)
                     .value<QFont>()
                     .bold());

    pane->view()->selectRow(1);
    EXPECT_TRUE(ui.view->detailsPane()->text().startsWith(
        u"Check again: the query failed: %1: "_s.arg(dead)))
        << ui.view->detailsPane()->text().toStdString();

    const int taken =
        static_cast<int>(column(model, DResultsModel::ColDomain).indexOf(u"taken.com"_s));
    ASSERT_GE(taken, 0);
    ASSERT_TRUE(model->isActiveCell(taken, DResultsModel::ColStatus));
    pane->clickCell(taken, DResultsModel::ColStatus);
    ASSERT_TRUE(waitUntil(
        [&] {
            return ui.manager->IsIdle() &&
                   model->cellText(taken, DResultsModel::ColStatus).contains(u"has no record"_s);
        },
        20000))
        << model->cellText(taken, DResultsModel::ColStatus).toStdString();
    EXPECT_EQ(registrar.requests().size(), 1);
    EXPECT_EQ(model->cellText(taken, DResultsModel::ColAvailability), u"Registered"_s);
    EXPECT_EQ(model->cellText(taken, DResultsModel::ColRegistrar), u"Thin Registrar"_s);

    // A sort reads every row back from the table: each keeps what it showed.
    for (int clicks = 0; clicks < 2; ++clicks) {
        pane->clickHeader(DResultsModel::ColAvailability);
        QStringList shown = column(model, DResultsModel::ColAvailability);
        shown.sort();
        EXPECT_EQ(shown, QStringList({u"Check again"_s, u"Check again"_s, u"Check again"_s,
                                      u"Registered"_s}));
    }
}
