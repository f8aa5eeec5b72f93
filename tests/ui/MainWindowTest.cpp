#include "UiHarness.h"

#include "export/DExportWriter.h"
#include "storage/DActiveTaskTable.h"
#include "storage/ZoneTable.h"
#include "ui/CDlgDetails.h"
#include "ui/CDlgSearchList.h"
#include "ui/CListDomains.h"
#include "ui/CTabAdvancedMode.h"
#include "ui/CTabModePage.h"
#include "ui/DColorListView.h"
#include "ui/DResultsModel.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

QByteArray placement(const std::array<qint32, 11>& values) {
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (qint32 v : values) {
        out << v;
    }
    return record;
}

template <typename T>
T* child(QObject* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

void addToList(UiHarness& ui, int mode) {
    ui.view->tabs()->setCurrentIndex(mode);
    QTest::mouseClick(ui.view->page(mode)->addButton(), Qt::LeftButton);
}

int tableRows(DDatabase& db) {
    return db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s);
}

}  // namespace

TEST(MainWindowTest, PlacementRecord) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool maximised;
        QRect normal;
    };
    const Case cases[] = {
        {"first start", std::nullopt, true, {}},
        {"40 bytes are ignored", QByteArray(40, '\0'), true, {}},
        {"normal record", placement({44, 0, 1, -1, -1, -1, -1, 100, 120, 1300, 920}), false,
         QRect(100, 120, 1200, 800)},
        {"maximised record", placement({44, 0, 3, -1, -1, -1, -1, 50, 60, 1250, 860}), true,
         QRect(50, 60, 1200, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui;
        if (c.stored) {
            ui.settings.openKey(u"WndPosition"_s).writeBinary(u"PosData"_s, *c.stored);
        }
        ui.frame->showWithPlacement();
        EXPECT_EQ(ui.frame->isMaximized(), c.maximised);
        if (!c.normal.isNull()) {
            EXPECT_EQ(ui.frame->normalGeometry(), c.normal);
        }
        ui.frame->close();
        const QByteArray written = ui.settings.openKey(u"WndPosition"_s).readBinary(u"PosData"_s);
        ASSERT_EQ(written.size(), 44);
        EXPECT_EQ(written.left(4), QByteArray("\x2c\0\0\0", 4));
        EXPECT_EQ(written.at(8), c.maximised ? 3 : 1);
    }
}

TEST(MainWindowTest, MenusHoldOnlyWorkingCommands) {
    UiHarness ui;
    QStringList menus;
    for (QAction* menu : ui.frame->menuBar()->actions()) {
        menus << menu->text();
    }
    EXPECT_EQ(menus, QStringList({u"&File"_s, u"&Edit"_s, u"&Tools"_s, u"&View"_s, u"&Help"_s}));
    QStringList buttons;
    for (QAction* a : ui.frame->mainToolBar()->actions()) {
        buttons << (a->isSeparator() ? u"|"_s : a->toolTip());
    }
    EXPECT_EQ(buttons, QStringList({u"Export"_s, u"|"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"|"_s,
                                    u"Preferences"_s, u"Languages"_s, u"|"_s, u"Statistics"_s,
                                    u"|"_s, u"About"_s}));
    EXPECT_EQ(ui.frame->action(u"actionCut"_s)->statusTip(),
              u"Cut the selection and put it on the Clipboard"_s);
    EXPECT_EQ(ui.frame->vendorToolBar()->actions().size(), 7);  // six pages, one separator

    ui.frame->action(u"actionVendor6"_s)->trigger();
    EXPECT_EQ(ui.desktop.opened, QStringList({ui.vendor->pages().at(5).address}));
    ui.frame->action(u"actionAbout"_s)->trigger();
    EXPECT_EQ(ui.desktop.abouts, 1);
}

TEST(MainWindowTest, ToolbarAndStatusBarToggle) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    ui.frame->action(u"actionToolbar"_s)->trigger();
    EXPECT_FALSE(ui.frame->mainToolBar()->isVisible());
    EXPECT_TRUE(ui.frame->vendorToolBar()->isVisible());
    EXPECT_TRUE(ui.frame->menuBar()->isVisible());
    EXPECT_FALSE(ui.frame->action(u"actionToolbar"_s)->isChecked());
    ui.frame->action(u"actionToolbar"_s)->trigger();
    EXPECT_TRUE(ui.frame->mainToolBar()->isVisible());

    ui.frame->action(u"actionStatusBar"_s)->trigger();
    EXPECT_FALSE(ui.frame->statusBar()->isVisible());
    ui.frame->action(u"actionStatusBar"_s)->trigger();
    EXPECT_TRUE(ui.frame->statusBar()->isVisible());
}

TEST(MainWindowTest, EditCommandsFollowFocusAndSelection) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    QApplication::setActiveWindow(ui.frame.get());
    QGuiApplication::clipboard()->setText(u"pasted"_s);

    auto* edit = child<QPlainTextEdit>(ui.view, u"domainsList"_s);
    edit->setPlainText(u"hello"_s);
    edit->setFocus();
    edit->selectAll();
    ui.frame->updateCommandStates();
    EXPECT_TRUE(ui.frame->action(u"actionCut"_s)->isEnabled());
    EXPECT_TRUE(ui.frame->action(u"actionCopy"_s)->isEnabled());
    EXPECT_TRUE(ui.frame->action(u"actionPaste"_s)->isEnabled());

    ui.frame->action(u"actionCut"_s)->trigger();
    EXPECT_EQ(edit->toPlainText(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"hello"_s);
    EXPECT_FALSE(ui.frame->action(u"actionCut"_s)->isEnabled()) << "nothing selected now";
    ui.frame->action(u"actionPaste"_s)->trigger();
    EXPECT_EQ(edit->toPlainText(), u"hello"_s);

    ui.view->resultsPane()->view()->setFocus();
    ui.frame->updateCommandStates();
    EXPECT_FALSE(ui.frame->action(u"actionPaste"_s)->isEnabled());
    EXPECT_FALSE(ui.frame->action(u"actionCopy"_s)->isEnabled());
}

TEST(MainWindowTest, FirstStartShowsDefaults) {
    UiHarness ui;
    QWidget* v = ui.view;
    EXPECT_EQ(child<QComboBox>(v, u"hyphens"_s)->currentText(), u"Optional"_s);
    EXPECT_EQ(child<QLineEdit>(v, u"maxWords"_s)->text(), u"2"_s);
    EXPECT_EQ(child<QLineEdit>(v, u"maxResults"_s)->text(), u"100"_s);
    EXPECT_TRUE(child<QLineEdit>(v, u"maxResults"_s)->isEnabled());
    EXPECT_EQ(child<QLineEdit>(v, u"maxLength"_s)->text(), u"60"_s);
    EXPECT_FALSE(child<QCheckBox>(v, u"allResults"_s)->isChecked());
    EXPECT_EQ(child<QComboBox>(v, u"maxWordAlternatives"_s)->currentText(), u"3"_s);
    EXPECT_TRUE(child<QCheckBox>(v, u"useAllWords"_s)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(v, u"usePhraseDictionary"_s)->isChecked());
    EXPECT_EQ(ui.view->tabs()->currentIndex(), 0);

    QTest::mouseClick(child<QCheckBox>(v, u"allResults"_s), Qt::LeftButton);
    EXPECT_FALSE(child<QLineEdit>(v, u"maxResults"_s)->isEnabled());
}

TEST(MainWindowTest, NumberEditsTakeDigitsOnly) {
    struct Case {
        const char* typed;
        QString shown;
        quint32 stored;
    };
    const Case cases[] = {
        {"12a3", u"123"_s, 123},
        {"", QString(), 0},
        {"-5", u"5"_s, 5},
        {"999999999999", u"9999999999"_s, 4294967295u},
    };
    UiHarness ui;
    auto* edit = child<QLineEdit>(ui.view, u"maxWords"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), c.shown);
        ui.view->storeView();
        EXPECT_EQ(ui.state->taskBuilderSettings().MaxWords, c.stored);
    }
}

TEST(MainWindowTest, TypedTextSurvivesAnImmediateClose) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"kept.com"_s);
    ui.close();
    ui.open();
    EXPECT_EQ(child<QPlainTextEdit>(ui.view, u"domainsList"_s)->toPlainText(), u"kept.com"_s);
}

TEST(MainWindowTest, CtrlTabCyclesPages) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    QApplication::setActiveWindow(ui.frame.get());
    for (int expected : {1, 2, 3, 0}) {
        QWidget* focus = ui.view->page(ui.view->tabs()->currentIndex());
        focus->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(ui.view->tabs()->currentIndex(), expected);
    }
}

TEST(MainWindowTest, AdvancedGroupEditing) {
    UiHarness ui;
    auto* page = static_cast<CTabAdvancedMode*>(ui.view->page(MODE_ADVANCED));
    auto* list = child<QListWidget>(page, u"groupsList"_s);
    auto* words = child<QLineEdit>(page, u"groupWords"_s);

    page->addGroup();  // empty edit
    page->deleteGroup();
    page->applyGroup();
    EXPECT_EQ(list->count(), 0);

    for (const QString& text : {u"best top"_s, u"hotel"_s, u"deals"_s}) {
        words->setText(text);
        page->addGroup();
    }
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 2);
    page->deleteGroup();  // the last one: the one before it is selected
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(words->text(), u"hotel"_s);
    list->setCurrentRow(0);
    page->deleteGroup();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(words->text(), u"hotel"_s);
    page->storePage();
    ASSERT_EQ(ui.state->taskBuilderSettings().Groups.size(), 1);
    EXPECT_EQ(ui.state->taskBuilderSettings().Groups[0].Words, u"hotel"_s);
}

TEST(MainWindowTest, ZoneChecksReachTheTable) {
    UiHarness ui;
    auto* zones = child<CListDomains>(ui.view, u"zoneList"_s);
    ASSERT_GE(zones->count(), 2);
    zones->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(ui.state->zones().zones()[1].is_selected, 0);
    ZoneTable reread(*ui.db, WhoisServerDefaults());
    EXPECT_EQ(reread.zones()[1].is_selected, 0);

    zones->setAll(true);
    reread.load();
    for (const Zone& zone : reread.zones()) {
        EXPECT_EQ(zone.is_selected, 1);
    }
    zones->setAll(false);
    for (const Zone& zone : ui.state->zones().zones()) {
        EXPECT_EQ(zone.is_selected, 0);
    }
}

TEST(MainWindowTest, AddToListFillsTheResults) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha\nbeta"_s);
    addToList(ui, MODE_DIRECT);

    DResultsModel* model = ui.view->resultsPane()->model();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(tableRows(*ui.db), 4);
    EXPECT_EQ(ui.view->page(MODE_DIRECT)->statusLabel()->text(), QString());
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(model->cellText(row, 0).endsWith(row % 2 ? u".net"_s : u".com"_s));
        EXPECT_EQ(model->cellText(row, DResultsModel::ColAvailability), QString());
        EXPECT_EQ(model->cellText(row, DResultsModel::ColLastUpdated), u"Not checked yet"_s);
        EXPECT_EQ(model->data(model->index(row, 0), Qt::BackgroundRole).value<QColor>(),
                  QColor(0, 0xFF, 0));
    }

    // The same names again add nothing; Simple words reports its count.
    child<QPlainTextEdit>(ui.view, u"wordsList"_s)->setPlainText(u"alpha"_s);
    addToList(ui, MODE_SIMPLE_WORDS);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(ui.view->page(MODE_SIMPLE_WORDS)->statusLabel()->text(), u"Generated 2 domains"_s);

    // The list comes back from the table at the next start, ordered by name.
    ui.close();
    ui.open();
    EXPECT_EQ(ui.view->resultsPane()->model()->totalRows(), 4);
}

TEST(MainWindowTest, CancelStopsALongGeneration) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    QStringList words;
    for (int i = 0; i < 40; ++i) {
        words << u"word%1"_s.arg(i);
    }
    child<QPlainTextEdit>(ui.view, u"wordsList"_s)->setPlainText(words.join(u'\n'));
    QTest::mouseClick(child<QCheckBox>(ui.view, u"allResults"_s), Qt::LeftButton);
    child<QLineEdit>(ui.view, u"maxWords"_s)->setText(u"3"_s);
    child<QCheckBox>(ui.view, u"useAllWords"_s)->setChecked(false);
    // 40 + 40*39*2 + 40*39*38*4 stems with optional hyphens, in two zones.
    const quint32 all = (40u + 40u * 39 * 2 + 40u * 39 * 38 * 4) * 2;

    // Cancel once the progress dialog has been up for a moment, however slow the machine is.
    QTimer poll;
    int seenTicks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* cancel = dialog ? dialog->findChild<QPushButton*>(u"progressCancel"_s) : nullptr;
        if (cancel && ++seenTicks >= 5) {
            poll.stop();
            cancel->click();
        }
    });
    poll.start(20);
    ui.view->tabs()->setCurrentIndex(MODE_SIMPLE_WORDS);
    ui.view->page(MODE_SIMPLE_WORDS)->storePage();
    const quint32 count = ui.view->addToList(MODE_SIMPLE_WORDS);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, all);
    EXPECT_EQ(ui.view->resultsPane()->model()->rowCount(), static_cast<int>(count));
    EXPECT_EQ(tableRows(*ui.db), static_cast<int>(count));
}

TEST(MainWindowTest, DetailsShowTheSelectedReply) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha"_s);
    addToList(ui, MODE_DIRECT);
    CDlgSearchList* pane = ui.view->resultsPane();
    TaskItem* first = ui.manager->FindItem(pane->model()->idAt(0));
    ASSERT_NE(first, nullptr);
    first->mutableResults().raw_data = "Domain Name: ALPHA.COM\r\nRegistrar: X\nEnd";

    pane->view()->selectRow(0);
    EXPECT_EQ(ui.view->detailsPane()->text(), u"Domain Name: ALPHA.COM\nRegistrar: X\nEnd"_s);
    pane->view()->selectRow(1);
    EXPECT_EQ(ui.view->detailsPane()->text(), QString());
}

TEST(MainWindowTest, ExportWritesTheListOrReportsWhy) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha\nbeta"_s);
    addToList(ui, MODE_DIRECT);
    const QList<const TaskItem*> items = ui.view->resultsPane()->itemsInRowOrder();
    ASSERT_EQ(items.size(), 4);

    struct Case {
        int filter;
        DExportWriter::Format format;
    };
    for (const Case& c :
         {Case{0, DExportWriter::Format::Html}, Case{1, DExportWriter::Format::Csv}}) {
        const QString path = ui.dir.filePath(u"report%1"_s.arg(c.filter));
        ui.desktop.saveChoice = DDesktop::SaveChoice{path, c.filter};
        ui.frame->action(u"actionExport"_s)->trigger();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), DExportWriter::build(c.format, items, 0xFFFFFFFF));
    }
    EXPECT_TRUE(ui.desktop.errors.isEmpty());

    const QString missing = ui.dir.filePath(u"no/such/folder/report.xls"_s);
    ui.desktop.saveChoice = DDesktop::SaveChoice{missing, 0};
    ui.frame->action(u"actionExport"_s)->trigger();
    ASSERT_EQ(ui.desktop.errors.size(), 1);
    EXPECT_TRUE(ui.desktop.errors[0].contains(missing));

    ui.desktop.saveChoice.reset();  // cancelled
    ui.frame->action(u"actionExport"_s)->trigger();
    EXPECT_EQ(ui.desktop.errors.size(), 1);
}

TEST(MainWindowTest, AvailabilityClicksOpenAddresses) {
    UiHarness ui;
    ui.state->zones().addZone(Zone{0, u".de"_s, u"whois.de.example"_s, 1, 0xFFFFFF, 0});
    ui.close();
    ui.open();
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha\nshop.de"_s);
    addToList(ui, MODE_DIRECT);
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    model->flushPending();

    const QString site = ui.vendor->site();
    struct Case {
        const char* name;
        qint32 registered;
        qint64 checked;
        QStringList opened;
    };
    const Case cases[] = {
        {"alpha.com", 0, 0, {}},  // never checked: not a link
        {"alpha.com", 1, 1204708020, {u"http://alpha.com"_s}},
        {"alpha.net",
         0,
         1204708020,
         {site +
          u"/alanadi2_manipulated.php?domainquery=alpha&domain_suffix=net&smart_search=1"_s}},
        {"shop.de.com",
         0,
         1204708020,
         {site +
          u"/alanadi2_manipulated.php?domainquery=shop.de&domain_suffix=com&smart_search=1"_s}},
        {"shop.de", 0, 1204708020, {}},  // a zone the vendor does not sell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            TaskItem* item = ui.manager->FindItem(model->idAt(r));
            if (item && item->query_name == c.name) {
                row = r;
                item->is_registered = c.registered;
                item->last_checked = c.checked;
                model->refreshRow(r, *item);
            }
        }
        ASSERT_GE(row, 0);
        ui.desktop.opened.clear();
        pane->clickCell(row, DResultsModel::ColAvailability);
        pane->clickCell(row, DResultsModel::ColDomain);
        EXPECT_EQ(ui.desktop.opened, c.opened);
    }

    // The hand cursor shows over the link of a checked row only.
    ui.frame->showWithPlacement();
    DColorListView* list = pane->view();
    const auto cursorOver = [&](int row, int column) {
        const QRect cell = list->visualRect(model->index(row, column));
        QMouseEvent move(QEvent::MouseMove, QPointF(cell.center()),
                         list->viewport()->mapToGlobal(QPointF(cell.center())), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        return list->viewport()->cursor().shape();
    };
    const int checkedRow = model->rowOfId(ui.manager->items().front()->id);
    TaskItem* checked = ui.manager->FindItem(model->idAt(checkedRow));
    checked->last_checked = 1204708020;
    model->refreshRow(checkedRow, *checked);
    EXPECT_EQ(cursorOver(checkedRow, DResultsModel::ColAvailability), Qt::PointingHandCursor);
    EXPECT_EQ(cursorOver(checkedRow, DResultsModel::ColDomain), Qt::ArrowCursor);

    // A row whose item the manager does not hold: clicks do nothing.
    TaskItem stray;
    stray.id = 987654;
    stray.query_name = "stray.com";
    stray.display_name = u"stray.com"_s;
    stray.last_checked = 1204708020;
    stray.is_registered = 1;
    pane->onItemAdded(&stray);
    model->flushPending();
    const int strayRow = model->rowOfId(stray.id);
    ASSERT_GE(strayRow, 0);
    ui.desktop.opened.clear();
    for (int column = 0; column < DResultsModel::ColumnCount; ++column) {
        pane->clickCell(strayRow, column);
    }
    EXPECT_TRUE(ui.desktop.opened.isEmpty());
    EXPECT_EQ(pane->itemsInRowOrder().size(), model->rowCount() - 1) << "skipped by the export";
}
