#include "UiHarness.h"

#include "storage/DActiveTaskTable.h"
#include "storage/ZoneTable.h"
#include "support/StoredList.h"
#include "support/TestApp.h"
#include "ui/CDlgSearchList.h"
#include "ui/CListDomains.h"
#include "ui/CTabModePage.h"
#include "ui/DColorListView.h"
#include "ui/DOutsideChanges.h"
#include "ui/DResultsFilter.h"
#include "ui/DResultsModel.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QClipboard>
#include <QDataStream>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

void addNames(UiHarness& ui, const QString& names) {
    ui.view->findChild<QPlainTextEdit*>(u"domainsList"_s)->setPlainText(names);
    ui.view->tabs()->setCurrentIndex(MODE_DIRECT);
    QTest::mouseClick(ui.view->page(MODE_DIRECT)->addButton(), Qt::LeftButton);
    ui.view->resultsPane()->model()->flushPending();
}

// Gives the row of the name a verdict: free, registered or to check again.
void setVerdict(UiHarness& ui, const QString& name, const QString& verdict) {
    DResultsModel* model = ui.view->resultsPane()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->cellText(row, DResultsModel::ColDomain) != name) {
            continue;
        }
        TaskItem* item = ui.manager->FindItem(model->idAt(row));
        item->last_checked = 1204708020;
        item->is_registered = verdict == u"registered"_s;
        if (verdict == u"again"_s) {
            item->check_flags |= DOUBTFUL_MARK;
        }
        model->refreshRow(row, *item);
        return;
    }
    ADD_FAILURE() << "no row " << name.toStdString();
}

QStringList shownNames(CDlgSearchList* pane) {
    QStringList names;
    QAbstractItemModel* shown = pane->view()->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        names << shown->index(row, DResultsModel::ColDomain).data().toString();
    }
    return names;
}

QStringList exportedNames(CDlgSearchList* pane) {
    QStringList names;
    for (const TaskItem* item : pane->itemsToExport()) {
        names << item->display_name();
    }
    return names;
}

}  // namespace

// The filter bar shows one kind of row and the names holding a text, counts what it shows, and
// the export takes what is shown (or the rows selected); rows that change follow the filter.
TEST(ReadableListTest, FilterBarShowsOneKindAndExportTakesWhatIsShown) {
    UiHarness ui;
    addNames(ui, u"bakery\nbread\ncake"_s);
    CDlgSearchList* pane = ui.view->resultsPane();
    ASSERT_EQ(pane->model()->rowCount(), 6);
    setVerdict(ui, u"bakery.com"_s, u"free"_s);
    setVerdict(ui, u"bread.com"_s, u"free"_s);
    setVerdict(ui, u"bakery.net"_s, u"registered"_s);
    setVerdict(ui, u"cake.com"_s, u"again"_s);
    auto* count = pane->findChild<QLabel*>(u"filterCount"_s);
    EXPECT_TRUE(waitUntil([&] { return count->text() == u"6 names"_s; }, 2000))
        << count->text().toStdString();

    using Show = DResultsFilter::Show;
    const struct {
        Show show;
        QString text;
        QStringList names;
    } cases[] = {
        {Show::Free, {}, {u"bakery.com"_s, u"bread.com"_s}},
        {Show::Registered, {}, {u"bakery.net"_s}},
        {Show::CheckAgain, {}, {u"cake.com"_s}},
        {Show::All, u"BAK"_s, {u"bakery.com"_s, u"bakery.net"_s}},
        {Show::Free, u"bread"_s, {u"bread.com"_s}},
        {Show::Registered, u"cake"_s, {}},
        {Show::All,
         {},
         {u"bakery.com"_s, u"bakery.net"_s, u"bread.com"_s, u"bread.net"_s, u"cake.com"_s,
          u"cake.net"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(u' ').toStdString());
        pane->setFilter(static_cast<int>(c.show), c.text);
        QStringList shown = shownNames(pane);
        shown.sort();
        EXPECT_EQ(shown, c.names);
        QStringList exported = exportedNames(pane);
        exported.sort();
        EXPECT_EQ(exported, c.names);
        EXPECT_TRUE(pane->findChild<QToolButton*>(
                            QList<QString>{u"filterAll"_s, u"filterFree"_s, u"filterRegistered"_s,
                                           u"filterCheckAgain"_s}[static_cast<int>(c.show)])
                        ->isChecked());
    }
    EXPECT_EQ(count->text(), u"6 names"_s);

    // Typing filters once the typing pauses; the count says how many of all are shown.
    pane->findChild<QToolButton*>(u"filterFree"_s)->click();
    EXPECT_EQ(count->text(), u"2 of 6 names shown"_s);
    pane->findChild<QLineEdit*>(u"filterText"_s)->setText(u"bread"_s);
    EXPECT_TRUE(waitUntil([&] { return shownNames(pane) == QStringList{u"bread.com"_s}; }, 2000));
    EXPECT_EQ(count->text(), u"1 of 6 names shown"_s);
    pane->setFilter(static_cast<int>(Show::Free), {});

    // A name that turns free joins the free rows.
    setVerdict(ui, u"cake.net"_s, u"free"_s);
    EXPECT_EQ(shownNames(pane).size(), 3);

    // Several rows selected: the export takes them; copying takes the selection.
    QItemSelection selection;
    for (int row : {0, 2}) {
        const QModelIndex index = pane->view()->model()->index(row, 0);
        selection.select(index, index.siblingAtColumn(DResultsModel::ColumnCount - 1));
    }
    pane->view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const QStringList shown = shownNames(pane);
    EXPECT_EQ(exportedNames(pane), QStringList({shown[0], shown[2]}));
    pane->copySelectedNames();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown[0] + u'\n' + shown[2] + u'\n');
    // A click on a shown row acts on that row's name, not on the model's row of that number.
    ui.desktop.opened.clear();
    pane->view()->selectionModel()->clearSelection();
    pane->view()->selectRow(2);
    pane->command(u"actionOpenInBrowser"_s)->trigger();
    EXPECT_EQ(ui.desktop.opened, QStringList({u"http://"_s + shown[2]}));
}

// A fresh list shows no rank columns (their checks are off); one whose check is on shows, and
// a column mask the user chose decides alone. Domain, Availability, Registrar, the dates, Last
// updated and Status fit 1600 pixels.
TEST(ReadableListTest, RankColumnsFollowTheirChecksAndTheRestFits) {
    UiHarness ui;
    CDlgSearchList* pane = ui.view->resultsPane();
    DColorListView* list = pane->view();
    const auto hidden = [&] {
        QList<int> columns;
        for (int column = 0; column < DResultsModel::ColumnCount; ++column) {
            if (list->isColumnHidden(column)) {
                columns << column;
            }
        }
        return columns;
    };
    EXPECT_EQ(hidden(), QList<int>({9, 10, 11, 12}));

    ManagerOptions options;
    const struct {
        quint32 mask;
        quint32 google;
        quint32 alexa;
        quint32 shown;
    } cases[] = {
        {0xFFFFFFFFu, 0, 0, 0x07F}, {0xFFFFFFFFu, 1, 0, 0x0FF},
        {0xFFFFFFFFu, 0, 1, 0x17F}, {0x7FFu, 0, 0, 0x7FF},  // chosen on the List Options page
        {0x001u, 1, 1, 0x001},
    };
    for (const auto& c : cases) {
        options.CheckGoogleRank = c.google;
        options.CheckAlexaRank = c.alexa;
        EXPECT_EQ(CDlgSearchList::shownColumns(c.mask, options), c.shown) << std::hex << c.mask;
    }
    ui.manager->options().CheckGoogleRank = 1;
    pane->refreshColumns();
    EXPECT_EQ(hidden(), QList<int>({10, 11, 12}));
    ui.manager->options().CheckGoogleRank = 0;
    pane->refreshColumns();

    ui.frame->resize(1600, 1000);
    ui.frame->show();
    QTest::qWait(20);
    const int statusAt =
        list->horizontalHeader()->sectionViewportPosition(DResultsModel::ColStatus);
    EXPECT_GT(statusAt, 0);
    EXPECT_LT(statusAt + 100, list->viewport()->width()) << "Status starts in view, with room";
    const QFontMetrics metrics = list->fontMetrics();
    EXPECT_GE(list->columnWidth(DResultsModel::ColDomain),
              metrics.horizontalAdvance(u"Bake Breadstuffs Online.com"_s));
    EXPECT_GE(list->columnWidth(DResultsModel::ColLastUpdated),
              metrics.horizontalAdvance(u"2008-3-5 10:07:00"_s));
}

// After Clear All the count line says the window is ready; Edit > Copy is on while rows are
// selected, wherever the focus is, and copies them as Ctrl+C does.
TEST(ReadableListTest, ClearResetsTheCountAndCopyFollowsTheSelection) {
    // F5 starts a real lookup: its queries go to a closed port on this machine.
    UiHarness ui([](DSettingsStore& settings) {
        DSettingsKey options = settings.openKey(u"Options"_s);
        for (const QString& name :
             {u"WhoisServerCom"_s, u"WhoisServerNet"_s, u"FallbackWhoisServer"_s}) {
            options.writeString(name, u"127.0.0.1:9"_s);
        }
        options.writeDword(u"LookUpType"_s, 0);
        options.writeDword(u"ConfirmFree"_s, 0);
        options.writeDword(u"DnsFirst"_s, 0);
    });
    addNames(ui, u"alpha"_s);
    CDlgSearchList* pane = ui.view->resultsPane();
    ui.frame->show();
    QApplication::setActiveWindow(ui.frame.get());
    QAction* copy = ui.frame->action(u"actionCopy"_s);
    auto* words = ui.view->findChild<QPlainTextEdit*>(u"domainsList"_s);
    words->setFocus();
    ui.frame->updateCommandStates();
    EXPECT_FALSE(copy->isEnabled());
    pane->view()->selectRow(1);
    words->setFocus();
    ui.frame->updateCommandStates();
    EXPECT_TRUE(copy->isEnabled());
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"alpha.net\n"_s);

    // Text selected in an edit box is what Copy takes then.
    words->selectAll();
    ui.frame->updateCommandStates();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"alpha"_s);

    // A finished run's count line goes with the names it counted.
    setVerdict(ui, u"alpha.com"_s, u"free"_s);
    QTest::keyClick(ui.frame.get(), Qt::Key_F5);
    ui.view->stopAction()->trigger();
    EXPECT_TRUE(ui.frame->statusLine().startsWith(u"Lookup stopped."_s))
        << ui.frame->statusLine().toStdString();
    ui.view->clearAction()->trigger();
    ASSERT_EQ(pane->model()->rowCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return ui.frame->statusLine() == u"Ready"_s; }, 2000))
        << ui.frame->statusLine().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return pane->findChild<QLabel*>(u"filterCount"_s)->text() == u"0 names"_s; }, 2000));
}

// A placement made on a larger screen is fitted into the screen; the window's least size fits
// a 1024x700 screen.
TEST(ReadableListTest, PlacementFitsTheScreen) {
    const QRect screen(0, 0, 1024, 700);
    const struct {
        QRect placement;
        QRect fitted;
    } cases[] = {
        {QRect(100, 50, 600, 400), QRect(100, 50, 600, 400)},
        {QRect(0, 0, 1920, 1200), QRect(0, 0, 1024, 700)},
        {QRect(800, 600, 600, 400), QRect(424, 300, 600, 400)},
        {QRect(-300, -50, 600, 400), QRect(0, 0, 600, 400)},
        {QRect(500, -20, 2000, 300), QRect(0, 0, 1024, 300)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMainFrame::fitted(c.placement, screen), c.fitted) << c.placement.x();
    }

    UiHarness ui;
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (qint32 v : {44, 0, 1, -1, -1, -1, -1, -200, -100, 2800, 1900}) {
        out << v;
    }
    ui.settings.openKey(u"WndPosition"_s).writeBinary(u"PosData"_s, record);
    ui.frame->showWithPlacement();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect shown = ui.frame->geometry();
    const QSize least = ui.frame->minimumSizeHint();
    EXPECT_TRUE(available.contains(shown.topLeft()));
    EXPECT_LE(shown.height(), available.height());
    EXPECT_LE(shown.width(), qMax(available.width(), least.width()));
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 700);
}

// What another process (orvandel-cli) writes into the database and the settings file shows
// when the window looks: new rows, the zones' selection, the lookup options.
TEST(ReadableListTest, ChangesByAnotherProcessAreReadAgain) {
    UiHarness ui;
    addNames(ui, u"alpha"_s);
    CDlgSearchList* pane = ui.view->resultsPane();
    DOutsideChanges outside(*ui.frame, *ui.preferences,
                            DPreferencesContext{*ui.manager, *ui.state, ui.settings, ui.desktop});
    EXPECT_EQ(outside.check(), DOutsideChanges::None);

    {
        DDatabase other(ui.db->path());
        DActiveTaskTable table(other);
        TaskItem item;
        item.domain_name = "beta.org";
        item.gui_name = u"beta.org"_s;
        ASSERT_TRUE(table.InsertNew(&item));
        table.ReleaseStatements();
        ZoneTable zones(other, WhoisServerDefaults());
        zones.load();
        zones.setSelectionAll(0);
    }
    const int changed = outside.check();
    EXPECT_TRUE(changed & DOutsideChanges::Rows);
    EXPECT_TRUE(changed & DOutsideChanges::Zones);
    EXPECT_EQ(pane->model()->rowCount(), 3);
    EXPECT_EQ(pane->model()->rowOfId(pane->model()->idAt(2)), 2);
    QStringList names;
    for (int row = 0; row < pane->model()->rowCount(); ++row) {
        names << pane->model()->cellText(row, DResultsModel::ColDomain);
    }
    EXPECT_TRUE(names.contains(u"beta.org"_s)) << names.join(u' ').toStdString();
    auto* zoneList = ui.view->findChild<CListDomains*>();
    for (int i = 0; i < zoneList->count(); ++i) {
        EXPECT_EQ(zoneList->item(i)->checkState(), Qt::Unchecked) << i;
    }
    EXPECT_EQ(outside.check(), DOutsideChanges::None) << "nothing new";
}

// A list too long to read before the window shows is read on another thread: the window comes
// with its first rows, says it is still reading, and keeps the lookup and the sort back until
// the whole list is in, in name order.
TEST(ReadableListTest, ALongListFillsAfterTheWindowShows) {
    UiHarness ui;
    const QString path = ui.db->path();
    ui.close();
    const int rows = COrvandelView::kReadAtOnce + 5000;
    ASSERT_EQ(storeNamesOutOfOrder(path, rows).size(), rows);
    ui.open();
    CDlgSearchList* pane = ui.view->resultsPane();
    ASSERT_TRUE(ui.view->readingList());
    EXPECT_FALSE(ui.view->startAction()->isEnabled());
    EXPECT_FALSE(ui.view->clearAction()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return pane->model()->rowCount() > 0; }, 20000));
    if (ui.view->readingList()) {
        pane->clickHeader(DResultsModel::ColScore);
        EXPECT_EQ(pane->sortColumn(), DResultsModel::ColDomain) << "no sort while reading";
        QTest::qWait(150);
        EXPECT_TRUE(pane->findChild<QLabel*>(u"filterCount"_s)->text().startsWith(u"Reading"_s));
    }
    ASSERT_TRUE(waitUntil([&] { return !ui.view->readingList(); }, 60000));
    EXPECT_TRUE(ui.view->startAction()->isEnabled());
    ASSERT_EQ(pane->model()->rowCount(), rows);
    EXPECT_EQ(ui.manager->itemCount(), rows);
    for (int row = 1; row < rows; ++row) {
        ASSERT_LT(pane->model()->cellText(row - 1, DResultsModel::ColDomain),
                  pane->model()->cellText(row, DResultsModel::ColDomain))
            << row;
    }
    QTest::qWait(150);
    EXPECT_EQ(pane->findChild<QLabel*>(u"filterCount"_s)->text(),
              u"%1 names"_s.arg(QLocale().toString(rows)));
}

// A sort of a long list takes turns of the event loop; the list may change in between (here a
// row is deleted), and the order put in place is still the sort's, the selection kept.
TEST(ReadableListTest, ALongListSortsInTurnsAndSurvivesAChangeMeanwhile) {
    UiHarness ui;
    const QString path = ui.db->path();
    ui.close();
    const int rows = CDlgSearchList::kSortInTurns + 1000;
    ASSERT_EQ(storeNamesOutOfOrder(path, rows).size(), rows);
    ui.open();
    CDlgSearchList* pane = ui.view->resultsPane();
    ASSERT_TRUE(waitUntil([&] { return !ui.view->readingList(); }, 60000));
    DResultsModel* model = pane->model();
    const qint32 chosen = model->idAt(rows / 2);
    pane->view()->selectionModel()->select(
        pane->view()->viewIndex(rows / 2),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // The third click sorts a list not in name order: its keys take a turn more.
    for (const int click : {1, 2, 3}) {
        const bool change = click == 2;
        SCOPED_TRACE(change ? "a row deleted meanwhile" : "nothing changed");
        const bool descending = click == 2;  // each click turns the order round
        pane->clickHeader(DResultsModel::ColDomain);
        ASSERT_TRUE(pane->sorting());
        if (change) {
            ASSERT_EQ(ui.manager->RemoveItems(
                          {model->idAt(0) == chosen ? model->idAt(1) : model->idAt(0)}),
                      1);
            model->removeRowsAt({model->idAt(0) == chosen ? 1 : 0});
        }
        ASSERT_TRUE(waitUntil([&] { return !pane->sorting(); }, 30000));
        ASSERT_EQ(model->rowCount(), click >= 2 ? rows - 1 : rows);
        for (int row = 1; row < model->rowCount(); ++row) {
            const QString a = model->cellText(row - 1, DResultsModel::ColDomain);
            const QString b = model->cellText(row, DResultsModel::ColDomain);
            ASSERT_TRUE(descending ? a > b : a < b) << row;
            ASSERT_EQ(ui.manager->items()[static_cast<size_t>(row)]->id, model->idAt(row));
        }
        const QList<QModelIndex> selected = pane->view()->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(model->idAt(pane->view()->modelRow(selected.front())), chosen);
    }
}

// A long selection leaves the list at once and the file on another thread; the lookup, the sort
// and the clear wait until the file is written.
TEST(ReadableListTest, ALongSelectionIsDeletedWithoutHoldingTheWindow) {
    UiHarness ui;
    const QString path = ui.db->path();
    ui.close();
    const int rows = 3 * CDlgSearchList::kDeleteInBackground;
    ASSERT_EQ(storeNamesOutOfOrder(path, rows).size(), rows);
    ui.open();
    CDlgSearchList* pane = ui.view->resultsPane();
    ASSERT_TRUE(waitUntil([&] { return !ui.view->readingList(); }, 20000));
    DResultsModel* model = pane->model();
    ASSERT_EQ(model->rowCount(), rows);
    // Every other row of the first two thirds.
    QItemSelection selection;
    QStringList kept;
    for (int row = 0; row < rows; ++row) {
        if (row < 2 * rows / 3 && row % 2 == 0) {
            selection.select(pane->view()->viewIndex(row), pane->view()->viewIndex(row));
        } else {
            kept << model->cellText(row, DResultsModel::ColDomain);
        }
    }
    pane->view()->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    std::optional<DDatabaseLock> hold;  // keeps the file busy, so that the wait is seen
    hold.emplace(*ui.db);
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    EXPECT_EQ(ui.desktop.questions.size(), 1);
    EXPECT_EQ(model->rowCount(), kept.size());
    EXPECT_TRUE(pane->deleting());
    EXPECT_FALSE(ui.view->startAction()->isEnabled());
    EXPECT_FALSE(ui.view->clearAction()->isEnabled());
    pane->clickHeader(DResultsModel::ColScore);
    EXPECT_EQ(pane->sortColumn(), DResultsModel::ColDomain) << "no sort while deleting";
    hold.reset();

    ASSERT_TRUE(waitUntil([&] { return !pane->deleting(); }, 20000));
    EXPECT_TRUE(ui.view->startAction()->isEnabled());
    EXPECT_EQ(ui.manager->itemCount(), kept.size());
    QStringList stored;
    ui.manager->table().ForEachRow(12, true,
                                   [&stored](TaskItem&& item) { stored << item.gui_name; });
    EXPECT_EQ(stored, kept);
}
