/*
 * Drives the main window through a UiHarness that owns the frame, the view with its mode pages and
 * results pane, a settings store, a database, the task manager and a desktop object. The desktop
 * object records opened addresses, about boxes, questions and errors, and replays queued answers
 * and save-dialog choices. Most tests type names into a page and run its add step to generate
 * rows. They then act through menu actions, key clicks or pane calls, and check the results model,
 * the task table and what the desktop recorded. Settings outlive ui.close() and ui.open(), which
 * is how behaviour after a restart is checked.
 */
#include "UiHarness.h"

#include "export/DExportWriter.h"
#include "storage/DActiveTaskTable.h"
#include "storage/ZoneTable.h"
#include "support/TestApp.h"
#include "ui/CDlgDetails.h"
#include "ui/CDlgSearchList.h"
#include "ui/CListDomains.h"
#include "ui/CTabAdvancedMode.h"
#include "ui/CTabModePage.h"
#include "ui/DColorListView.h"
#include "ui/DResultsModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Packs the eleven values as little-endian 32-bit integers, so every record is 44 bytes. That is
// the size the window reads and writes under WndPosition/PosData, and the first value in each case
// below is that size.
QByteArray placement(const std::array<qint32, 11>& values) {
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    // Set explicitly because QDataStream writes big-endian by default, and the window expects the
    // low byte first.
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

// Makes the mode current first, so the click goes through the same path as a user pressing that
// page's add button.
void addToList(UiHarness& ui, int mode) {
    ui.view->tabs()->setCurrentIndex(mode);
    QTest::mouseClick(ui.view->page(mode)->addButton(), Qt::LeftButton);
}

// Counts the rows stored in the task table, so tests can check that generated or deleted names
// reach the database and not only the model.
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
    // In the normal record, the last four values 100,120,1300,920 give a normal geometry at
    // (100,120) that is 1300-100 = 1200 wide and 920-120 = 800 high. The third value 1 or 3 picks
    // normal or maximised. With no record, or a record of the wrong size, the window starts
    // maximised.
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
        // Reads the stored record, if any, before showing.
        ui.frame->showWithPlacement();
        EXPECT_EQ(ui.frame->isMaximized(), c.maximised);
        if (!c.normal.isNull()) {
            EXPECT_EQ(ui.frame->normalGeometry(), c.normal);
        }
        // Closing writes a fresh record even on first start: 44 bytes, the size 0x2c = 44 in the
        // first four bytes, and byte 8 (the low byte of the third value) set to 3 when maximised
        // and 1 otherwise.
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
    // Menu titles are compared in order, with their mnemonic ampersands.
    for (QAction* menu : ui.frame->menuBar()->actions()) {
        menus << menu->text();
    }
    EXPECT_EQ(menus, QStringList({u"&File"_s, u"&Edit"_s, u"&Lookup"_s, u"&Tools"_s, u"&View"_s,
                                  u"&Help"_s}));
    QStringList buttons;
    for (QAction* a : ui.frame->mainToolBar()->actions()) {
        // Separators become "|", so the grouping of the buttons is checked as well as their
        // tooltips.
        buttons << (a->isSeparator() ? u"|"_s : a->toolTip());
    }
    EXPECT_EQ(buttons, QStringList({u"Export"_s, u"|"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"|"_s,
                                    u"Preferences"_s, u"Languages"_s, u"|"_s, u"Statistics"_s,
                                    u"|"_s, u"About"_s}));
    EXPECT_EQ(ui.frame->action(u"actionCut"_s)->statusTip(),
              u"Cut the selection and put it on the Clipboard"_s);
    EXPECT_EQ(ui.frame->vendorToolBar()->actions().size(), 7);  // six pages, one separator

    // actionVendor6 maps to index 5 of the vendor's pages, the sixth one; the desktop records the
    // address it was asked to open.
    ui.frame->action(u"actionVendor6"_s)->trigger();
    EXPECT_EQ(ui.desktop.opened, QStringList({ui.vendor->pages().at(5).address}));
    ui.frame->action(u"actionAbout"_s)->trigger();
    EXPECT_EQ(ui.desktop.abouts, 1);
    EXPECT_EQ(ui.desktop.aboutTitle, u"About Orvandel"_s);
    // The expected text is built by literal concatenation with the build's version macro.
    EXPECT_TRUE(ui.desktop.aboutText.contains(u"Version " ORVANDEL_VERSION ""_s));
}

TEST(MainWindowTest, ToolbarAndStatusBarToggle) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    // Each trigger flips only the main toolbar; the vendor toolbar and menu bar stay shown, and a
    // second trigger restores it.
    ui.frame->action(u"actionToolbar"_s)->trigger();
    EXPECT_FALSE(ui.frame->mainToolBar()->isVisible());
    EXPECT_TRUE(ui.frame->vendorToolBar()->isVisible());
    EXPECT_TRUE(ui.frame->menuBar()->isVisible());
    EXPECT_FALSE(ui.frame->action(u"actionToolbar"_s)->isChecked());
    ui.frame->action(u"actionToolbar"_s)->trigger();
    EXPECT_TRUE(ui.frame->mainToolBar()->isVisible());

    // Status bar toggling works the same way: hide, then show again.
    ui.frame->action(u"actionStatusBar"_s)->trigger();
    EXPECT_FALSE(ui.frame->statusBar()->isVisible());
    ui.frame->action(u"actionStatusBar"_s)->trigger();
    EXPECT_TRUE(ui.frame->statusBar()->isVisible());
}

TEST(MainWindowTest, EditCommandsFollowFocusAndSelection) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    // The frame is made active so that setFocus gives real focus, which the edit commands' states
    // depend on.
    QApplication::setActiveWindow(ui.frame.get());
    // The clipboard starts with text, so Paste is enabled and Cut can be seen replacing that text.
    QGuiApplication::clipboard()->setText(u"pasted"_s);

    auto* edit = child<QPlainTextEdit>(ui.view, u"domainsList"_s);
    edit->setPlainText(u"hello"_s);
    edit->setFocus();
    edit->selectAll();
    // Command states are recomputed on demand here rather than waited for.
    ui.frame->updateCommandStates();
    EXPECT_TRUE(ui.frame->action(u"actionCut"_s)->isEnabled());
    EXPECT_TRUE(ui.frame->action(u"actionCopy"_s)->isEnabled());
    EXPECT_TRUE(ui.frame->action(u"actionPaste"_s)->isEnabled());

    ui.frame->action(u"actionCut"_s)->trigger();
    EXPECT_EQ(edit->toPlainText(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"hello"_s);
    // With the selection cut away, Cut turns off without another explicit update call.
    EXPECT_FALSE(ui.frame->action(u"actionCut"_s)->isEnabled()) << "nothing selected now";
    ui.frame->action(u"actionPaste"_s)->trigger();
    EXPECT_EQ(edit->toPlainText(), u"hello"_s);

    // The results view has focus but no selected row, so both Paste and Copy are off.
    ui.view->resultsPane()->view()->setFocus();
    ui.frame->updateCommandStates();
    EXPECT_FALSE(ui.frame->action(u"actionPaste"_s)->isEnabled());
    EXPECT_FALSE(ui.frame->action(u"actionCopy"_s)->isEnabled());
}

TEST(MainWindowTest, FirstStartShowsDefaults) {
    UiHarness ui;
    QWidget* v = ui.view;
    // These are the values shown on first start, when the settings store is empty.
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

    // Ticking "all results" makes the max-results limit meaningless, so its edit is disabled.
    QTest::mouseClick(child<QCheckBox>(v, u"allResults"_s), Qt::LeftButton);
    EXPECT_FALSE(child<QLineEdit>(v, u"maxResults"_s)->isEnabled());
}

TEST(MainWindowTest, NumberEditsTakeDigitsOnly) {
    struct Case {
        const char* typed;
        QString shown;
        quint32 stored;
    };
    // Letters and the minus sign are dropped, and an empty edit stores 0. Twelve typed nines show
    // only ten. Since 9,999,999,999 exceeds 4,294,967,295, the stored MaxWords saturates at the
    // quint32 maximum.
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
        // storeView copies the edits into the task builder settings that the generator reads.
        ui.view->storeView();
        EXPECT_EQ(ui.state->taskBuilderSettings().MaxWords, c.stored);
    }
}

TEST(MainWindowTest, TypedTextSurvivesAnImmediateClose) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"kept.com"_s);
    // The close follows the edit at once, with no focus change or event in between, and the text
    // must still be saved.
    ui.close();
    ui.open();
    EXPECT_EQ(child<QPlainTextEdit>(ui.view, u"domainsList"_s)->toPlainText(), u"kept.com"_s);
}

TEST(MainWindowTest, CtrlTabCyclesPages) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    QApplication::setActiveWindow(ui.frame.get());
    // There are four pages, and Ctrl+Tab wraps from the last back to index 0.
    for (int expected : {1, 2, 3, 0}) {
        // Focus is put inside the current page each round, so the key reaches a widget on that
        // tab.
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

    // With an empty words field and an empty list, adding, deleting and applying all do nothing.
    page->addGroup();  // empty edit
    page->deleteGroup();
    page->applyGroup();
    EXPECT_EQ(list->count(), 0);

    // Each addGroup appends a row and selects it, so the last one added is current.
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
    // After "deals" went, the list was [best top, hotel]. Deleting row 0 leaves hotel at row 0,
    // selected and shown in the words field.
    page->deleteGroup();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(words->text(), u"hotel"_s);
    // storePage writes the remaining groups into the task builder settings.
    page->storePage();
    ASSERT_EQ(ui.state->taskBuilderSettings().Groups.size(), 1);
    EXPECT_EQ(ui.state->taskBuilderSettings().Groups[0].Words, u"hotel"_s);
}

TEST(MainWindowTest, ZoneChecksReachTheTable) {
    UiHarness ui;
    // Row 1 is the second zone, so at least two zones must be listed.
    auto* zones = child<CListDomains>(ui.view, u"zoneList"_s);
    ASSERT_GE(zones->count(), 2);
    // Unchecking writes through to the state's zone table and to the database at once. A fresh
    // ZoneTable over the same database confirms the stored value.
    zones->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(ui.state->zones().zones()[1].is_selected, 0);
    ZoneTable reread(*ui.db, WhoisServerDefaults());
    EXPECT_EQ(reread.zones()[1].is_selected, 0);

    // reread was loaded before this call, so load() is needed to see what setAll(true) stored.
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
    // Two names times the two default zones give four rows: alpha.com, alpha.net, beta.com,
    // beta.net.
    addToList(ui, MODE_DIRECT);

    DResultsModel* model = ui.view->resultsPane()->model();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(tableRows(*ui.db), 4);
    EXPECT_EQ(ui.view->page(MODE_DIRECT)->statusLabel()->text(), u"Generated 4 domains"_s);
    for (int row = 0; row < 4; ++row) {
        // Odd rows are the .net names, and even rows the .com names.
        EXPECT_TRUE(model->cellText(row, 0).endsWith(row % 2 ? u".net"_s : u".com"_s));
        EXPECT_EQ(model->cellText(row, DResultsModel::ColAvailability), QString());
        EXPECT_EQ(model->cellText(row, DResultsModel::ColLastUpdated), u"Not checked yet"_s);
        // A light tint of the zone's green.
        EXPECT_EQ(model->data(model->index(row, 0), Qt::BackgroundRole).value<QColor>(),
                  QColor(204, 0xFF, 204));
    }

    // The same names again add nothing; Simple words reports its count.
    child<QPlainTextEdit>(ui.view, u"wordsList"_s)->setPlainText(u"alpha"_s);
    // "alpha" in Simple words yields alpha.com and alpha.net. Both are already listed, so the
    // count is 2 while no row is added.
    addToList(ui, MODE_SIMPLE_WORDS);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(ui.view->page(MODE_SIMPLE_WORDS)->statusLabel()->text(), u"Generated 2 domains"_s);

    // The list comes back from the table at the next start, ordered by name.
    ui.close();
    ui.open();
    // After the restart the rows are loaded from the task table.
    EXPECT_EQ(ui.view->resultsPane()->model()->totalRows(), 4);
}

TEST(MainWindowTest, CancelStopsALongGeneration) {
    UiHarness ui;
    ui.frame->showWithPlacement();
    QStringList words;
    // Forty distinct words make the generation long enough to cancel.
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
    // Counts only the ticks on which the progress dialog's cancel button was found.
    int seenTicks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* cancel = dialog ? dialog->findChild<QPushButton*>(u"progressCancel"_s) : nullptr;
        // At 20 ms per tick, cancel is clicked on the fifth tick that sees the dialog, about 100
        // ms after it appears.
        if (cancel && ++seenTicks >= 5) {
            poll.stop();
            cancel->click();
        }
    });
    // Started before addToList, which does not return until generation ends; the timeouts are
    // delivered while the progress dialog runs.
    poll.start(20);
    ui.view->tabs()->setCurrentIndex(MODE_SIMPLE_WORDS);
    // Pushes the edited settings (all results, at most three words, not all words) into the
    // builder, because addToList is called directly rather than through the button.
    ui.view->page(MODE_SIMPLE_WORDS)->storePage();
    const quint32 count = ui.view->addToList(MODE_SIMPLE_WORDS);
    EXPECT_GT(count, 0u);
    // The full run would give (40 + 3,120 + 237,120) × 2 = 480,560 names. Two-word stems have one
    // hyphen slot and two forms each (40·39·2); three-word stems have two slots and four forms
    // each (40·39·38·4). A count above zero and below that total means the rows made before cancel
    // were kept.
    EXPECT_LT(count, all);
    // The names kept before cancel are both shown and stored.
    EXPECT_EQ(ui.view->resultsPane()->model()->rowCount(), static_cast<int>(count));
    EXPECT_EQ(tableRows(*ui.db), static_cast<int>(count));
}

TEST(MainWindowTest, DetailsShowTheSelectedReply) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha"_s);
    addToList(ui, MODE_DIRECT);
    CDlgSearchList* pane = ui.view->resultsPane();
    // Rows carry item ids, and the manager maps an id back to its TaskItem.
    TaskItem* first = ui.manager->FindItem(pane->model()->idAt(0));
    ASSERT_NE(first, nullptr);
    // CR LF, CR CR LF (as some answers are stored), LF and CR alone: one break each; the
    // stored reply stays as it was.
    const QByteArray raw = "Domain Name: ALPHA.COM\r\nRegistrar: X\r\r\nStatus: ok\nA\rEnd";
    // mutableResults gives write access to the item's stored reply bytes.
    first->mutableResults().raw_data = raw;
    auto* edit = child<QPlainTextEdit>(ui.view, u"detailsEdit"_s);
    EXPECT_EQ(edit->placeholderText(), u"Select a name to see its reply"_s);

    // Selecting a row shows its reply with each line break form collapsed to a single LF.
    pane->view()->selectRow(0);
    EXPECT_EQ(ui.view->detailsPane()->text(),
              u"Domain Name: ALPHA.COM\nRegistrar: X\nStatus: ok\nA\nEnd"_s);
    EXPECT_EQ(first->results().raw_data, raw);
    // Row 1 (alpha.net) has no reply, so the pane is empty and only the placeholder would show.
    pane->view()->selectRow(1);
    EXPECT_EQ(ui.view->detailsPane()->text(), QString());
}

TEST(MainWindowTest, ExportWritesTheListOrReportsWhy) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha\nbeta"_s);
    addToList(ui, MODE_DIRECT);
    // The rows in model order are the expected input of every export below.
    const QList<const TaskItem*> items = ui.view->resultsPane()->itemsInRowOrder();
    ASSERT_EQ(items.size(), 4);

    // The typed extension picks the format whatever the file type chosen; a name without
    // one gets the chosen type's extension.
    using Format = DExportWriter::Format;
    struct Case {
        const char* typed;
        int filter;
        const char* written;
        Format format;
    };
    // With no extension, filter 0 gives .xls in HTML and filter 1 gives .csv in CSV. The
    // extensions .xls, .htm and .html (in any case) give HTML, while .csv and .txt give CSV.
    const Case cases[] = {
        {"myreport.csv", 0, "myreport.csv", Format::Csv},
        {"DomainReport.xls", 1, "DomainReport.xls", Format::Html},
        {"page.HTML", 1, "page.HTML", Format::Html},
        {"page.htm", 1, "page.htm", Format::Html},
        {"plain", 1, "plain.csv", Format::Csv},
        {"sheet", 0, "sheet.xls", Format::Html},
        {"names.txt", 1, "names.txt", Format::Csv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // saveChoice is what the save dialog returns: the typed path and the chosen filter index.
        ui.desktop.saveChoice =
            DDesktop::SaveChoice{ui.dir.filePath(QString::fromLatin1(c.typed)), c.filter};
        ui.frame->action(u"actionExport"_s)->trigger();
        const QString path = ui.dir.filePath(QString::fromLatin1(c.written));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file must match the writer's own output for the same items byte for byte.
        EXPECT_EQ(file.readAll(), DExportWriter::build(c.format, items, 0xFFFFFFFF));
        EXPECT_EQ(ui.frame->statusLine(), u"Exported 4 names to %1"_s.arg(path));
    }
    // Each case writes a new file name, so no overwrite question was asked.
    EXPECT_TRUE(ui.desktop.errors.isEmpty());
    EXPECT_TRUE(ui.desktop.questions.isEmpty()) << "no file existed";

    // The folder does not exist, so opening the file fails and one error naming the full path is
    // reported.
    const QString missing = ui.dir.filePath(u"no/such/folder/report.xls"_s);
    ui.desktop.saveChoice = DDesktop::SaveChoice{missing, 0};
    ui.frame->action(u"actionExport"_s)->trigger();
    ASSERT_EQ(ui.desktop.errors.size(), 1);
    EXPECT_TRUE(ui.desktop.errors[0].contains(missing));

    ui.desktop.saveChoice.reset();  // cancelled
    ui.frame->action(u"actionExport"_s)->trigger();
    // A cancelled dialog writes nothing and reports nothing.
    EXPECT_EQ(ui.desktop.errors.size(), 1);
}

// An existing file is replaced only after a yes; a no brings the dialog back.
TEST(MainWindowTest, ExportAsksBeforeReplacingAFile) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha"_s);
    addToList(ui, MODE_DIRECT);
    const QString existing = ui.dir.filePath(u"kept.csv"_s);
    // Returns a marker instead of throwing when the file cannot be read, so comparisons stay
    // meaningful.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's data");
    }

    // No, then cancel: the file is untouched.
    ui.desktop.saveChoice = DDesktop::SaveChoice{existing, 1};
    // Answers are consumed in order, one per replace question.
    ui.desktop.answers = {false};
    // After the "no", the dialog comes back and returns nothing, so the export ends with the file
    // untouched.
    ui.frame->action(u"actionExport"_s)->trigger();
    EXPECT_EQ(contents(existing), "the user's data");
    ASSERT_EQ(ui.desktop.questions.size(), 1);
    // The question names only the file, not its folder.
    EXPECT_EQ(ui.desktop.questions[0], u"kept.csv already exists.\nDo you want to replace it?"_s);

    // No, then another name: that one is written, the first stays.
    const QString other = ui.dir.filePath(u"other.csv"_s);
    ui.desktop.saveChoice = DDesktop::SaveChoice{existing, 1};
    // laterChoices supplies what the dialog returns when it is shown again after the "no".
    ui.desktop.laterChoices = {DDesktop::SaveChoice{other, 1}};
    ui.desktop.answers = {false};
    ui.frame->action(u"actionExport"_s)->trigger();
    EXPECT_EQ(contents(existing), "the user's data");
    // The CSV output is semicolon separated and starts with its header row.
    EXPECT_TRUE(contents(other).startsWith("Domain;Availability;"));

    // Yes: replaced.
    ui.desktop.saveChoice = DDesktop::SaveChoice{existing, 1};
    // A "yes" replaces the file.
    ui.desktop.answers = {true};
    ui.frame->action(u"actionExport"_s)->trigger();
    // Both files were written from the same one-name list, so after the replace they match.
    EXPECT_EQ(contents(existing), contents(other));
}

TEST(MainWindowTest, AvailabilityClicksOpenAddresses) {
    UiHarness ui;
    // The zone is added to the stored table, and the reopen makes the new view generate names in
    // it too.
    ui.state->zones().addZone(Zone{0, u".de"_s, u"whois.de.example"_s, 1, 0xFFFFFF, 0});
    ui.close();
    ui.open();
    // These two names across .com, .net and .de give rows such as shop.de.com and shop.de.
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha\nshop.de"_s);
    addToList(ui, MODE_DIRECT);
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    // Moves queued rows into the model before rows are looked up by index.
    model->flushPending();

    const QString site = ui.vendor->site();
    struct Case {
        const char* name;
        qint32 registered;
        qint64 checked;
        QStringList opened;
    };
    // Only a checked row links. A registered name opens its own site, and a free name opens the
    // vendor's search with the name split at its last dot into query and suffix. A free name in a
    // zone the vendor does not sell opens nothing.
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
        // Finds the row by its query name and gives the item the case's state. refreshRow is
        // needed for the model to show it.
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            TaskItem* item = ui.manager->FindItem(model->idAt(r));
            if (item && item->query_name() == c.name) {
                row = r;
                item->is_registered = c.registered;
                item->last_checked = c.checked;
                model->refreshRow(r, *item);
            }
        }
        ASSERT_GE(row, 0);
        ui.desktop.opened.clear();
        // Both cells are clicked, and at most the Availability click opens anything.
        pane->clickCell(row, DResultsModel::ColAvailability);
        pane->clickCell(row, DResultsModel::ColDomain);
        EXPECT_EQ(ui.desktop.opened, c.opened);
    }

    // The hand cursor shows over the link of a checked row only.
    ui.frame->showWithPlacement();
    DColorListView* list = pane->view();
    // Sends a synthetic move to the cell's centre on the viewport, then reads the cursor the view
    // set in response.
    const auto cursorOver = [&](int row, int column) {
        const QRect cell = list->visualRect(model->index(row, column));
        QMouseEvent move(QEvent::MouseMove, QPointF(cell.center()),
                         list->viewport()->mapToGlobal(QPointF(cell.center())), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        return list->viewport()->cursor().shape();
    };
    // Uses the row of the manager's first item and marks only that item checked.
    const int checkedRow = model->rowOfId(ui.manager->items().front()->id);
    TaskItem* checked = ui.manager->FindItem(model->idAt(checkedRow));
    checked->last_checked = 1204708020;
    model->refreshRow(checkedRow, *checked);
    EXPECT_EQ(cursorOver(checkedRow, DResultsModel::ColAvailability), Qt::PointingHandCursor);
    EXPECT_EQ(cursorOver(checkedRow, DResultsModel::ColDomain), Qt::ArrowCursor);

    // A row whose item the manager does not hold: clicks do nothing.
    TaskItem stray;
    stray.id = 987654;
    stray.domain_name = "stray.com";
    stray.gui_name = u"stray.com"_s;
    stray.last_checked = 1204708020;
    stray.is_registered = 1;
    // onItemAdded queues the row like any new item, and flushPending makes it visible.
    pane->onItemAdded(&stray);
    model->flushPending();
    const int strayRow = model->rowOfId(stray.id);
    ASSERT_GE(strayRow, 0);
    ui.desktop.opened.clear();
    // Every column is clicked, and none may open anything.
    for (int column = 0; column < DResultsModel::ColumnCount; ++column) {
        pane->clickCell(strayRow, column);
    }
    EXPECT_TRUE(ui.desktop.opened.isEmpty());
    EXPECT_EQ(pane->itemsInRowOrder().size(), model->rowCount() - 1) << "skipped by the export";
}

namespace {

// Selects the rows (by row number) the way a user's Ctrl+clicks do.
void selectRows(CDlgSearchList* pane, const QList<int>& rows) {
    // Each row is selected across all its columns, as a row click would select it.
    QItemSelection selection;
    for (int row : rows) {
        selection.select(pane->model()->index(row, 0),
                         pane->model()->index(row, DResultsModel::ColumnCount - 1));
    }
    // ClearAndSelect drops any earlier selection first.
    pane->view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty()) {
        // Moves the current index to the last listed row without touching the selection. Commands
        // that act on the current row, such as Open in browser, then use that row.
        pane->view()->selectionModel()->setCurrentIndex(pane->model()->index(rows.last(), 0),
                                                        QItemSelectionModel::NoUpdate);
    }
}

void markChecked(UiHarness& ui, int row, qint32 registered) {
    DResultsModel* model = ui.view->resultsPane()->model();
    TaskItem* item = ui.manager->FindItem(model->idAt(row));
    // An ASSERT in a void helper returns from the helper only, and the calling test carries on.
    ASSERT_NE(item, nullptr);
    // A nonzero last_checked makes the row count as checked; registered is 1 for taken and 0 for
    // free.
    item->last_checked = 1204708020;
    item->is_registered = registered;
    model->refreshRow(row, *item);
}

}  // namespace

// Deleting more than one name, or clearing a list that holds results, asks first; no keeps
// everything, and one unchecked name or a list without results goes without a question.
TEST(MainWindowTest, DeletingResultsAsksFirst) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha\nbeta"_s);
    addToList(ui, MODE_DIRECT);
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    ASSERT_EQ(model->rowCount(), 4);

    // Two rows are selected, so Delete must ask first.
    selectRows(pane, {0, 2});
    ui.desktop.answers = {false};
    // The queued "no" keeps all four rows.
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    EXPECT_EQ(ui.desktop.questions,
              QStringList({u"Delete the 2 selected names and their results?"_s}));
    EXPECT_EQ(model->rowCount(), 4);
    ui.desktop.answers = {true};
    // The queued "yes" removes both rows from the model and the table.
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(tableRows(*ui.db), 2);
    EXPECT_EQ(pane->selectedCount(), 1) << "the row now in the first deleted place";

    ui.desktop.questions.clear();
    selectRows(pane, {0});
    // A single unchecked name goes without a question.
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    EXPECT_EQ(model->rowCount(), 1);
    ui.view->clearAction()->trigger();  // nothing checked yet
    EXPECT_TRUE(ui.desktop.questions.isEmpty());
    EXPECT_EQ(model->rowCount(), 0);

    // The Direct list still holds alpha and beta, so four rows come back.
    addToList(ui, MODE_DIRECT);
    ASSERT_EQ(model->rowCount(), 4);
    // One checked row is enough to make Clear all ask.
    markChecked(ui, 1, 1);
    ui.desktop.answers = {false};
    // The "no" keeps all four stored rows.
    QTest::mouseClick(child<QPushButton>(ui.view, u"clearAll"_s), Qt::LeftButton);
    EXPECT_EQ(ui.desktop.questions, QStringList({u"Delete all 4 names and their results?"_s}));
    EXPECT_EQ(tableRows(*ui.db), 4);
    ui.desktop.answers = {true};
    QTest::mouseClick(child<QPushButton>(ui.view, u"clearAll"_s), Qt::LeftButton);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(tableRows(*ui.db), 0);
}

// A header click keeps the selected names selected, and sorting by Domain gives the order the
// list comes back in at the next start.
TEST(MainWindowTest, SortKeepsSelectionAndTheRestartOrder) {
    UiHarness ui;
    // Three names in two zones give six rows.
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"BlueMoon\nBluebird\nAqua"_s);
    addToList(ui, MODE_DIRECT);
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    const auto names = [&](DResultsModel* m) {
        QStringList texts;
        for (int row = 0; row < m->rowCount(); ++row) {
            texts << m->cellText(row, DResultsModel::ColDomain);
        }
        return texts;
    };
    ASSERT_EQ(model->rowCount(), 6);
    const int blueMoonNet = names(model).indexOf(u"BlueMoon.net"_s);
    const int aquaCom = names(model).indexOf(u"Aqua.com"_s);
    ASSERT_GE(blueMoonNet, 0);
    // BlueMoon.net is listed last, so it becomes the current row.
    selectRows(pane, {aquaCom, blueMoonNet});

    pane->clickHeader(DResultsModel::ColDomain);  // ascending
    const QStringList sorted = names(model);
    EXPECT_EQ(sorted.first(), u"Aqua.com"_s);
    QStringList selected;
    // The selection follows the items, not the row numbers, and lists them in sorted order.
    for (const TaskItem* item : pane->selectedItems()) {
        selected << item->display_name();
    }
    EXPECT_EQ(selected, QStringList({u"Aqua.com"_s, u"BlueMoon.net"_s}));
    // The current index moved with BlueMoon.net to its new row.
    EXPECT_EQ(model->cellText(pane->view()->currentIndex().row(), 0), u"BlueMoon.net"_s);
    EXPECT_EQ(ui.view->detailsPane()->text(), QString());

    ui.close();
    ui.open();
    // The restart loads rows by name, which matches the ascending Domain sort.
    EXPECT_EQ(names(ui.view->resultsPane()->model()), sorted);
}

// The everyday keys: Ctrl+C on the list copies the selected names (Edit > Copy too), F5 and
// Ctrl+E run their commands, Ctrl+Q closes the window.
TEST(MainWindowTest, ShortcutsAndCopyingNames) {
    // F5 starts a real lookup: its queries go to a closed port on this machine.
    UiHarness ui([](DSettingsStore& settings) {
        // Runs on the settings before the window reads them, so the lookup uses these servers.
        DSettingsKey options = settings.openKey(u"Options"_s);
        for (const QString& name :
             {u"WhoisServerCom"_s, u"WhoisServerNet"_s, u"FallbackWhoisServer"_s}) {
            // All three servers point at port 9 on this machine.
            options.writeString(name, u"127.0.0.1:9"_s);
        }
        for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s,
                                    u"CheckAltavistaRank"_s, u"CheckAlltheWebRank"_s}) {
            // Rank checks are off, so F5 only starts whois queries.
            options.writeDword(rank, 0);
        }
    });
    ui.frame->showWithPlacement();
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha\nbeta"_s);
    addToList(ui, MODE_DIRECT);
    QApplication::setActiveWindow(ui.frame.get());
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    const int alpha = 0;
    // alpha.com is row 0, and beta.com is at 2 or 3 depending on generation order.
    const int beta = model->cellText(2, 0) == u"beta.com"_s ? 2 : 3;

    pane->view()->setFocus();
    // Cleared so that each copy below is seen to write the clipboard.
    QGuiApplication::clipboard()->clear();
    ui.frame->updateCommandStates();
    EXPECT_FALSE(ui.frame->action(u"actionCopy"_s)->isEnabled()) << "no row selected";
    selectRows(pane, {alpha, beta});
    EXPECT_TRUE(ui.frame->action(u"actionCopy"_s)->isEnabled());
    // Each selected name is followed by a newline, in row order.
    QTest::keyClick(pane->view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"alpha.com\nbeta.com\n"_s);
    QGuiApplication::clipboard()->clear();
    // Edit > Copy goes through the same path and gives the same text.
    ui.frame->action(u"actionCopy"_s)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"alpha.com\nbeta.com\n"_s);

    // The context menu: Open in browser opens the current row's site.
    pane->command(u"actionOpenInBrowser"_s)->trigger();
    EXPECT_EQ(ui.desktop.opened, QStringList({u"http://beta.com"_s}));
    // Details can only be fetched for a row that has a reply.
    EXPECT_FALSE(pane->command(u"actionGetDetails"_s)->isEnabled()) << "nothing to fetch yet";

    // The spy counts triggers of the start action, proving that F5 is bound to it.
    QSignalSpy starts(ui.view->startAction(), &QAction::triggered);
    QTest::keyClick(ui.frame.get(), Qt::Key_F5);
    EXPECT_EQ(starts.size(), 1);
    // Stops the lookup, so it does not keep running through the rest of the test.
    ui.view->stopAction()->trigger();

    // The save dialog returns nothing, so Ctrl+E writes no file.
    ui.desktop.saveChoice.reset();
    QSignalSpy exports(ui.frame->action(u"actionExport"_s), &QAction::triggered);
    QTest::keyClick(ui.frame.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(exports.size(), 1);

    QTest::keyClick(ui.frame.get(), Qt::Key_Q, Qt::ControlModifier);
    // Closing may finish after the key event returns, so the test waits up to 2000 ms.
    EXPECT_TRUE(waitUntil([&] { return !ui.frame->isVisible(); }, 2000));
}

// Generation that gives no names says why, when the user can mend it.
TEST(MainWindowTest, ZeroResultsSayWhy) {
    UiHarness ui;
    auto* dictionaries = ui.view->page(MODE_DICTIONARIES);
    // A pattern with the phrase dictionary off leaves nothing to match.
    child<QPlainTextEdit>(dictionaries, u"patternsList"_s)->setPlainText(u"blue*"_s);
    child<QCheckBox>(dictionaries, u"usePhraseDictionary"_s)->setChecked(false);
    addToList(ui, MODE_DICTIONARIES);
    EXPECT_EQ(dictionaries->statusLabel()->text(),
              u"Generated 0 domains \u2014 The dictionaries are empty"_s);

    auto* advanced = static_cast<CTabAdvancedMode*>(ui.view->page(MODE_ADVANCED));
    child<QLineEdit>(advanced, u"groupWords"_s)->setText(u"hotel"_s);
    advanced->addGroup();  // a Start group only
    addToList(ui, MODE_ADVANCED);
    EXPECT_EQ(advanced->statusLabel()->text(),
              u"Generated 0 domains \u2014 Advanced mode needs at least one Middle group"_s);

    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha"_s);
    // Unticks every zone, so the Direct name has no zone to combine with.
    ui.view->findChild<CListDomains*>()->setAll(false);
    addToList(ui, MODE_DIRECT);
    EXPECT_EQ(ui.view->page(MODE_DIRECT)->statusLabel()->text(),
              u"Generated 0 domains \u2014 No domain zone is ticked"_s);
}

// The list starts with about three quarters of the height; the split, the column widths and
// the column order come back at the next start.
TEST(MainWindowTest, ListLayoutIsRemembered) {
    UiHarness ui;
    // An empty record means no stored placement, so the resize below decides the size.
    ui.settings.openKey(u"WndPosition"_s).writeBinary(u"PosData"_s, QByteArray());
    ui.frame->resize(1024, 700);
    ui.frame->showNormal();
    // The short wait lets the layout give the splitter real sizes.
    QTest::qWait(20);
    auto* splitter = child<QSplitter>(ui.view, u"resultsSplitter"_s);
    const QList<int> first = splitter->sizes();
    ASSERT_EQ(first.size(), 2);
    // The list must take about 75% of the split, within 5 percentage points.
    EXPECT_NEAR(double(first[0]) / (first[0] + first[1]), 0.75, 0.05);

    DColorListView* list = ui.view->resultsPane()->view();
    // Registrar is made 234 wide, and Status is moved to visual position 1.
    list->setColumnWidth(DResultsModel::ColRegistrar, 234);
    list->horizontalHeader()->moveSection(
        list->horizontalHeader()->visualIndex(DResultsModel::ColStatus), 1);
    splitter->setSizes({300, 200});
    // Read back after setSizes, because the splitter fits the requested sizes to the space it has.
    const QList<int> chosen = splitter->sizes();
    ui.close();
    ui.open();
    ui.frame->resize(1024, 700);
    ui.frame->showNormal();
    QTest::qWait(20);
    list = ui.view->resultsPane()->view();
    EXPECT_EQ(list->columnWidth(DResultsModel::ColRegistrar), 234);
    EXPECT_EQ(list->horizontalHeader()->logicalIndex(1), DResultsModel::ColStatus);
    EXPECT_EQ(child<QSplitter>(ui.view, u"resultsSplitter"_s)->sizes(), chosen);

    // A damaged value leaves the defaults.
    ui.settings.openKey(u"WndPosition"_s).writeString(u"ListColumnOrder"_s, u"0,0,1"_s);
    ui.settings.openKey(u"WndPosition"_s).writeString(u"ListColumnWidths"_s, u"x"_s);
    ui.close();
    // Written after close, so the close's own save of the layout does not replace it.
    ui.settings.openKey(u"WndPosition"_s).writeString(u"ListColumnOrder"_s, u"3,3,3"_s);
    ui.open();
    // Logical 1 at visual 1 means the default order was kept.
    EXPECT_EQ(ui.view->resultsPane()->view()->horizontalHeader()->logicalIndex(1), 1);
}

// Free names stand out: bold name and a check mark; registered ones do not.
TEST(MainWindowTest, FreeNamesAreMarked) {
    UiHarness ui;
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"alpha"_s);
    addToList(ui, MODE_DIRECT);
    DResultsModel* model = ui.view->resultsPane()->model();
    // Row 0 is checked and free; row 1 is checked and registered.
    markChecked(ui, 0, 0);
    markChecked(ui, 1, 1);
    // Boldness is read from the font role of the Domain column.
    const auto bold = [&](int row) {
        return model->data(model->index(row, 0), Qt::FontRole).value<QFont>().bold();
    };
    // The check mark is the decoration of the Availability cell.
    const auto icon = [&](int row) {
        return !model->data(model->index(row, DResultsModel::ColAvailability), Qt::DecorationRole)
                    .value<QIcon>()
                    .isNull();
    };
    EXPECT_TRUE(bold(0));
    EXPECT_TRUE(icon(0));
    EXPECT_FALSE(bold(1));
    EXPECT_FALSE(icon(1));
}

// Each row shows its name's score beside Availability; the column's first click puts the best
// names first, the second reverses. A column state saved before the column existed still
// applies, with the score in its place.
TEST(MainWindowTest, ScoreColumnSortsTheBestFirst) {
    UiHarness ui;
    // One random-looking name and one common word, each in two zones.
    child<QPlainTextEdit>(ui.view, u"domainsList"_s)->setPlainText(u"xq-zk7-vvt\nbread"_s);
    addToList(ui, MODE_DIRECT);
    CDlgSearchList* pane = ui.view->resultsPane();
    DResultsModel* model = pane->model();
    ASSERT_EQ(model->rowCount(), 4);
    const auto column = [&](int c) {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->cellText(row, c);
        return texts;
    };
    const auto scores = [&] {
        QList<int> values;
        for (const QString& text : column(DResultsModel::ColScore))
            values << text.toInt();
        return values;
    };
    EXPECT_EQ(
        model->headerData(DResultsModel::ColScore, Qt::Horizontal, Qt::DisplayRole).toString(),
        u"Score"_s);
    QHeaderView* header = pane->view()->horizontalHeader();
    // Score sits right after Availability in the default order.
    EXPECT_EQ(header->visualIndex(DResultsModel::ColScore), DResultsModel::ColAvailability + 1);

    // The first click sorts descending, so higher scores come first and bread.com leads.
    pane->clickHeader(DResultsModel::ColScore);
    QList<int> values = scores();
    EXPECT_TRUE(std::is_sorted(values.crbegin(), values.crend()))
        << column(DResultsModel::ColScore).join(u' ').toStdString();
    EXPECT_EQ(column(DResultsModel::ColDomain).first(), u"bread.com"_s);
    EXPECT_GT(values.first(), values.last());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The second click reverses to ascending.
    pane->clickHeader(DResultsModel::ColScore);
    values = scores();
    EXPECT_TRUE(std::is_sorted(values.cbegin(), values.cend()));

    ui.close();
    DSettingsKey placement = ui.settings.openKey(u"WndPosition"_s);
    // A saved order and widths are written while the window is closed. On reopen, Score still
    // lands after Availability, Last updated goes last, and Domain takes the first width, 150.
    placement.writeString(u"ListColumnOrder"_s, u"0,1,2,3,4,5,6,7,8,9,10,11,12,14,13"_s);
    placement.writeString(u"ListColumnWidths"_s,
                          u"150,90,100,100,100,100,60,60,80,70,70,70,70,110,210"_s);
    ui.open();
    header = ui.view->resultsPane()->view()->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(DResultsModel::ColAvailability + 1), DResultsModel::ColScore);
    EXPECT_EQ(header->logicalIndex(DResultsModel::ColumnCount - 1), DResultsModel::ColLastUpdated);
    EXPECT_EQ(ui.view->resultsPane()->view()->columnWidth(DResultsModel::ColDomain), 150);
}
