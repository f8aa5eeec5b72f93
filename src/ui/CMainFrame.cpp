/*
 * Builds the main window around the task builder view: menus, toolbars and a status line with a
 * lookup progress bar. Every command is made once by addCommand and kept by name, so menus,
 * toolbars and tests all reach the same QAction through action(). Cut, Copy and Paste follow the
 * focus: watchFocus remembers the last edit box, and updateCommandStates re-enables the commands
 * on each focus, selection or clipboard change. The window placement and the results list layout
 * are read from the settings store at start and written back a second after each move, resize or
 * state change, and once more on close.
 */
#include "CMainFrame.h"

#include "CDlgSearchList.h"
#include "COrvandelView.h"
#include "DColorListView.h"
#include "DCommandIcons.h"
#include "DDesktop.h"
#include "DVendorPages.h"
#include "base/DSettingsStore.h"
#include "export/DExportWriter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDataStream>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Settings key and value names under which the placement record and the list layout are stored.
const QString kPlacementKey = u"WndPosition"_s;
const QString kPlacementValue = u"PosData"_s;
const QString kSplitterValue = u"ListSplitter"_s;
const QString kColumnWidthsValue = u"ListColumnWidths"_s;
const QString kColumnOrderValue = u"ListColumnOrder"_s;
// Longest tool tip in characters; a longer tip text is cut to this length.
constexpr int kTipLimit = 80;
// Least time between two redraws of the lookup progress line.
constexpr int kProgressIntervalMs = 100;

enum EditCommand { EditCut, EditCopy, EditPaste };

// The edit boxes the Edit commands serve: one-line and multi-line text editors.
bool isEditBox(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget);
}

bool hasSelection(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return line->hasSelectedText();
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return plain->textCursor().hasSelection();
    }
    if (auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return rich->textCursor().hasSelection();
    }
    return false;
}

// Any value other than cut or copy pastes.
template <typename Edit>
void runEdit(Edit* edit, int which) {
    switch (which) {
        case EditCut:
            edit->cut();
            break;
        case EditCopy:
            edit->copy();
            break;
        default:
            edit->paste();
            break;
    }
}

}  // namespace

CMainFrame::CMainFrame(DSettingsStore& settings, DDesktop& desktop, const DVendorPages& vendor,
                       QWidget* client, CDlgSearchList* results, QWidget* parent)
    : QMainWindow(parent),
      m_settings(settings),
      m_desktop(desktop),
      m_vendor(vendor),
      m_results(results) {
    // Commands must exist before the menus and toolbars, which look them up by name; action()
    // gives null for an unknown name.
    setObjectName(u"mainFrame"_s);
    setWindowTitle(u"Orvandel"_s);
    if (client) {
        setCentralWidget(client);
    }
    createCommands();
    createMenus();
    createToolBars();

    m_ready = new QLabel(u"Ready"_s, this);
    m_ready->setObjectName(u"statusLine"_s);
    statusBar()->addWidget(m_ready, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"lookupProgress"_s);
    m_progress->setMaximumWidth(220);
    m_progress->setTextVisible(false);
    m_progress->hide();
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->setSizeGripEnabled(true);

    // Without a results list, the lookup progress and the Copy of rows are never wired up.
    if (m_results) {
        connect(m_results, &CDlgSearchList::lookupProgressChanged, this,
                &CMainFrame::scheduleLookupProgress);
        // Single-shot, so a burst of progress reports leads to at most one deferred redraw.
        m_progressTimer.setSingleShot(true);
        connect(&m_progressTimer, &QTimer::timeout, this, &CMainFrame::showLookupProgress);
        connect(m_results, &CDlgSearchList::lookupRunningChanged, this,
                &CMainFrame::showLookupRunning);
        connect(m_results->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CMainFrame::updateCommandStates);
    }
    restoreListLayout();
    // A moved or resized window is written a moment later, so the placement survives a session
    // that ends without closing the window.
    m_placementTimer.setSingleShot(true);
    // Each move or resize restarts this single-shot timer, so the write happens one second after
    // the last change.
    m_placementTimer.setInterval(1000);
    connect(&m_placementTimer, &QTimer::timeout, this, &CMainFrame::writePlacement);

    // Focus moves and clipboard changes both change which of Cut, Copy and Paste can run.
    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::watchFocus);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &CMainFrame::updateCommandStates);
    // Sets the first states before any signal has arrived.
    updateCommandStates();
}

CMainFrame::~CMainFrame() = default;

// The help text splits at its first line break: the part before it is the status tip and the part
// after it is the tool tip. "Export domain list to Excel\nExport" gives status "Export domain list
// to Excel" and tip "Export". Without a line break, both tips are the whole text, and the tool tip
// is cut to 80 characters.
QAction* CMainFrame::addCommand(const QString& name, const QString& text, const QString& help) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    const qsizetype lf = help.indexOf(u'\n');
    action->setStatusTip(lf < 0 ? help : help.left(lf));
    action->setToolTip((lf < 0 ? help : help.mid(lf + 1)).left(kTipLimit));
    // Stored by object name; a second command with the same name would replace the first in the
    // lookup.
    m_actions.insert(name, action);
    return action;
}

void CMainFrame::createCommands() {
    using Icon = DCommandIcons::Kind;
    QAction* exportAction = addCommand(u"actionExport"_s, u"Export to Excel"_s,
                                       u"Export domain list to Excel\nExport"_s);
    exportAction->setIcon(DCommandIcons::icon(Icon::Export));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(exportAction, &QAction::triggered, this, &CMainFrame::exportResults);

    // This command has no handler connected here.
    addCommand(u"actionImportProxies"_s, u"Import proxies"_s,
               u"Import proxies from file\nImport"_s);
    QAction* preferences = addCommand(u"actionPreferences"_s, u"Preferences"_s,
                                      u"Show dialog preferences\nPreferences"_s);
    preferences->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    QAction* statistics = addCommand(u"actionShowStatistics"_s, u"Show Statistics"_s,
                                     u"Show Search Statistics\nStatistics"_s);
    statistics->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    QAction* languages =
        addCommand(u"actionLanguages"_s, u"Languages"_s, u"Show language settings\nLanguages"_s);
    languages->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));

    QAction* exitAction = addCommand(u"actionExit"_s, u"E&xit"_s, u"Quit the application\nExit"_s);
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Queued, so the window closes from the event loop after the triggered signal has returned.
    connect(exitAction, &QAction::triggered, this, &QWidget::close, Qt::QueuedConnection);

    QAction* cut = addCommand(u"actionCut"_s, u"Cu&t\tCtrl+X"_s,
                              u"Cut the selection and put it on the Clipboard\nCut"_s);
    cut->setIcon(DCommandIcons::icon(Icon::Cut));
    connect(cut, &QAction::triggered, this, [this] { editCommand(EditCut); });
    QAction* copy = addCommand(u"actionCopy"_s, u"&Copy\tCtrl+C"_s,
                               u"Copy the selection and put it on the Clipboard\nCopy"_s);
    copy->setIcon(DCommandIcons::icon(Icon::Copy));
    connect(copy, &QAction::triggered, this, [this] { editCommand(EditCopy); });
    QAction* paste =
        addCommand(u"actionPaste"_s, u"&Paste\tCtrl+V"_s, u"Insert Clipboard contents\nPaste"_s);
    paste->setIcon(DCommandIcons::icon(Icon::Paste));
    connect(paste, &QAction::triggered, this, [this] { editCommand(EditPaste); });

    // Both toggles start checked because the toolbar and the status bar start visible.
    QAction* toolbar = addCommand(u"actionToolbar"_s, u"&Toolbar"_s,
                                  u"Show or hide the toolbar\nToggle ToolBar"_s);
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    connect(toolbar, &QAction::toggled, this,
            [this](bool shown) { m_mainToolBar->setVisible(shown); });
    QAction* status = addCommand(u"actionStatusBar"_s, u"&Status Bar"_s,
                                 u"Show or hide the status bar\nToggle StatusBar"_s);
    status->setCheckable(true);
    status->setChecked(true);
    connect(status, &QAction::toggled, this,
            [this](bool shown) { statusBar()->setVisible(shown); });

    QAction* about = addCommand(u"actionAbout"_s, u"&About program..."_s,
                                u"Display program information\nAbout"_s);
    about->setIcon(DCommandIcons::icon(Icon::About));
    connect(about, &QAction::triggered, this, [this] {
        m_desktop.showAbout(
            this, u"About Orvandel"_s,
            u"<h3>Orvandel</h3><p>Version %1</p><p>Finds free domain names: generates "
            "candidate names, keeps them in a list and checks whether each is registered.</p>"_s
                .arg(QStringLiteral(ORVANDEL_VERSION)));
    });
}

void CMainFrame::createMenus() {
    // Each menu takes its commands by name, so createCommands must have run first.
    QMenu* file = menuBar()->addMenu(u"&File"_s);
    file->addAction(action(u"actionExport"_s));
    file->addAction(action(u"actionImportProxies"_s));
    file->addSeparator();
    file->addAction(action(u"actionExit"_s));

    QMenu* edit = menuBar()->addMenu(u"&Edit"_s);
    edit->addAction(action(u"actionCut"_s));
    edit->addAction(action(u"actionCopy"_s));
    edit->addAction(action(u"actionPaste"_s));
    // The states are refreshed just before the Edit menu opens, so they match the current focus
    // and clipboard.
    connect(edit, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);

    // The task builder's lookup commands, with their keys.
    if (auto* builder = qobject_cast<COrvandelView*>(centralWidget())) {
        QMenu* lookup = menuBar()->addMenu(u"&Lookup"_s);
        lookup->addAction(builder->startAction());
        lookup->addAction(builder->stopAction());
        lookup->addSeparator();
        lookup->addAction(builder->clearAction());
    }

    QMenu* tools = menuBar()->addMenu(u"&Tools"_s);
    tools->addAction(action(u"actionPreferences"_s));
    tools->addAction(action(u"actionShowStatistics"_s));

    QMenu* view = menuBar()->addMenu(u"&View"_s);
    view->addAction(action(u"actionToolbar"_s));
    view->addAction(action(u"actionStatusBar"_s));
    view->addSeparator();
    view->addAction(action(u"actionLanguages"_s));

    QMenu* help = menuBar()->addMenu(u"&Help"_s);
    help->addAction(action(u"actionAbout"_s));
}

void CMainFrame::createToolBars() {
    m_mainToolBar = addToolBar(u"Main"_s);
    m_mainToolBar->setObjectName(u"mainToolBar"_s);
    m_mainToolBar->setIconSize(QSize(16, 16));
    m_mainToolBar->setMovable(false);
    m_mainToolBar->toggleViewAction()->setVisible(false);
    m_mainToolBar->addAction(action(u"actionExport"_s));
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(action(u"actionCut"_s));
    m_mainToolBar->addAction(action(u"actionCopy"_s));
    m_mainToolBar->addAction(action(u"actionPaste"_s));
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(action(u"actionPreferences"_s));
    m_mainToolBar->addAction(action(u"actionLanguages"_s));
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(action(u"actionShowStatistics"_s));
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(action(u"actionAbout"_s));

    m_vendorToolBar = addToolBar(u"Vendor"_s);
    m_vendorToolBar->setObjectName(u"vendorToolBar"_s);
    m_vendorToolBar->setMovable(false);
    m_vendorToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A separator goes in front of the last page only; with a single page it comes before that
    // page.
    const QList<DVendorPages::Page>& pages = m_vendor.pages();
    for (int i = 0; i < pages.size(); ++i) {
        if (i == pages.size() - 1) {
            m_vendorToolBar->addSeparator();
        }
        // The page is copied into the lambda, so the action keeps its own address to open.
        const DVendorPages::Page page = pages[i];
        auto* action = new QAction(page.tip, this);
        action->setObjectName(u"actionVendor%1"_s.arg(i + 1));
        action->setToolTip(page.tip.left(kTipLimit));
        action->setStatusTip(page.tip);
        connect(action, &QAction::triggered, this,
                [this, page] { m_desktop.openAddress(page.address); });
        m_vendorToolBar->addAction(action);
        // Vendor actions are named actionVendor1, actionVendor2 and so on, and action() can find
        // them too.
        m_actions.insert(action->objectName(), action);
    }
}

// Only focus moving into an edit box changes the target. Focus moving elsewhere, such as to a
// toolbar button, keeps the last edit box, so Cut and Paste still act on it.
void CMainFrame::watchFocus(QWidget*, QWidget* now) {
    if (isEditBox(now)) {
        if (m_editTarget != now) {
            if (m_editTarget) {
                // Drops every connection from the old box to this window, so its selection changes
                // no longer update the commands.
                disconnect(m_editTarget, nullptr, this, nullptr);
            }
            m_editTarget = now;
            if (auto* line = qobject_cast<QLineEdit*>(now)) {
                connect(line, &QLineEdit::selectionChanged, this, &CMainFrame::updateCommandStates);
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(now)) {
                connect(plain, &QPlainTextEdit::selectionChanged, this,
                        &CMainFrame::updateCommandStates);
            } else if (auto* rich = qobject_cast<QTextEdit*>(now)) {
                connect(rich, &QTextEdit::selectionChanged, this, &CMainFrame::updateCommandStates);
            }
        }
    }
    updateCommandStates();
}

void CMainFrame::updateCommandStates() {
    // States are worked out from the current focus, not from m_editTarget, so a command is off
    // while no edit box has focus.
    QWidget* focus = QApplication::focusWidget();
    const bool onEdit = isEditBox(focus);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    const bool clipText = clip && clip->hasText();
    const bool selected = onEdit && hasSelection(focus);
    action(u"actionPaste"_s)->setEnabled(onEdit && clipText);
    action(u"actionCut"_s)->setEnabled(selected);
    // Copy also takes the names of the rows selected in the results list.
    action(u"actionCopy"_s)
        ->setEnabled(selected || (resultsHaveFocus() && m_results->selectedCount() > 0));
}

// True when the results view itself or any widget inside it has focus; always false without a
// results list.
bool CMainFrame::resultsHaveFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    return m_results && focus &&
           (focus == m_results->view() || m_results->view()->isAncestorOf(focus));
}

void CMainFrame::editCommand(int which) {
    // Copy with the results list in focus copies the names of the selected rows instead of any
    // text.
    if (which == EditCopy && resultsHaveFocus()) {
        m_results->copySelectedNames();
        return;
    }
    // The QPointer becomes null once the remembered edit box is destroyed, and then nothing runs.
    QWidget* target = m_editTarget;
    if (!target) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        runEdit(line, which);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        runEdit(plain, which);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        runEdit(rich, which);
    }
    // Gives focus back to the edit box, which a toolbar click may have taken, and recomputes the
    // states for its new selection.
    target->setFocus();
    updateCommandStates();
}

void CMainFrame::exportResults() {
    if (!m_results) {
        return;
    }
    const QStringList filters = {u"Microsoft Excel File Format (*.xls)"_s,
                                 u"Comma Separated Values(*.csv)"_s};
    QString initialName = u"DomainReport"_s;
    QString path;
    DExportWriter::Format format = DExportWriter::Format::Html;
    // Each pass shows the save dialog once; the loop ends on cancel, on a new file, or on an
    // agreed replacement.
    for (;;) {
        const std::optional<DDesktop::SaveChoice> choice =
            m_desktop.chooseSaveFile(this, u"Save file"_s, initialName, filters, u"xls"_s);
        if (!choice || choice->path.isEmpty()) {
            return;
        }
        // The extension typed decides the format; without a known one the chosen file type
        // does, and a name without any extension gets that type's.
        path = choice->path;
        if (const std::optional<DExportWriter::Format> byName =
                DExportWriter::formatForPath(path)) {
            format = *byName;
        } else {
            // Filter index 1 is the CSV entry. "report" with that filter becomes "report.csv" in
            // CSV. "report.txt", whose extension the writer does not recognise, keeps its name and
            // takes the filter's format.
            const bool csv = choice->filter == 1;
            format = csv ? DExportWriter::Format::Csv : DExportWriter::Format::Html;
            if (QFileInfo(path).suffix().isEmpty()) {
                path += csv ? u".csv"_s : u".xls"_s;
            }
        }
        // The user's file is data: replaced only when the user says so, else the dialog
        // comes back.
        if (!QFileInfo::exists(path) ||
            m_desktop.ask(this, u"Export to Excel"_s,
                          u"%1 already exists.\nDo you want to replace it?"_s.arg(
                              QFileInfo(path).fileName()))) {
            break;
        }
        // A declined replacement opens the dialog again at the path just chosen.
        initialName = path;
    }
    // Rows are exported in their shown order, limited to the columns the list reports in its mask.
    const QList<const TaskItem*> items = m_results->itemsInRowOrder();
    const QByteArray text = DExportWriter::build(format, items, m_results->columnMask());
    QString error;
    // The paths of the program's database and settings file go along with the file to write.
    if (!DExportWriter::writeFile(
            path, text, &error,
            DExportWriter::ownFiles(m_results->databasePath(), m_settings.filePath()))) {
        m_desktop.showError(this, u"Export to Excel"_s,
                            u"The file %1 could not be written: %2"_s.arg(path, error));
        return;
    }
    // A 15-second message; statusLine() shows it instead of the progress line until it ends.
    statusBar()->showMessage(
        u"Exported %1 names to %2"_s.arg(QLocale().toString(items.size()), path), 15000);
}

// A temporary status message, while present, takes the place of the lookup line.
QString CMainFrame::statusLine() const {
    const QString message = statusBar()->currentMessage();
    return message.isEmpty() ? m_ready->text() : message;
}

void CMainFrame::scheduleLookupProgress() {
    // A lookup of many names reports thousands of times a second: the line follows at most
    // ten times a second.
    if (m_progressShown.isValid() && m_progressShown.elapsed() < kProgressIntervalMs) {
        if (!m_progressTimer.isActive()) {
            m_progressTimer.start(kProgressIntervalMs - int(m_progressShown.elapsed()));
        }
        return;
    }
    showLookupProgress();
}

void CMainFrame::showLookupProgress() {
    // Drops a pending deferred redraw, since this one makes it unnecessary, and restarts the
    // interval clock.
    m_progressTimer.stop();
    m_progressShown.start();
    const DLookupProgress& progress = m_results->lookupProgress();
    m_ready->setText(progress.line());
    // At least 1, since a bar whose minimum and maximum are both 0 shows a busy indicator in place
    // of a value.
    m_progress->setMaximum(qMax(1, progress.total()));
    m_progress->setValue(progress.checked());
}

// Clears any temporary message so that the progress line shows at once when a lookup starts or
// ends.
void CMainFrame::showLookupRunning(bool running) {
    m_progress->setVisible(running);
    statusBar()->clearMessage();
    showLookupProgress();
    updateCommandStates();
}

QByteArray CMainFrame::placementRecord() const {
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Minimised is tested first, so a window that is both minimised and maximised is stored as
    // minimised.
    const Qt::WindowStates state = windowState();
    const qint32 show = (state & Qt::WindowMinimized)   ? SHOW_MINIMIZED
                        : (state & Qt::WindowMaximized) ? SHOW_MAXIMIZED
                                                        : SHOW_NORMAL;
    // Uses the last normal geometry, so a maximised window stores the size it returns to.
    const QRect normal = m_normalRect.isValid() ? m_normalRect : geometry();
    // 11 values of 4 bytes make the 44 bytes of kPosDataSize. The right and bottom values are one
    // past the edge: left 100 and width 800 give 900.
    const std::array<qint32, 11> values = {kPosDataSize,
                                           0,
                                           show,
                                           -1,
                                           -1,
                                           -1,
                                           -1,
                                           normal.left(),
                                           normal.top(),
                                           normal.left() + normal.width(),
                                           normal.top() + normal.height()};
    for (qint32 v : values) {
        out << v;
    }
    return record;
}

void CMainFrame::showWithPlacement() {
    // A missing record or one of any other size falls back to a maximised window with an empty
    // rectangle.
    QByteArray record = m_settings.openKey(kPlacementKey).readBinary(kPlacementValue);
    std::array<qint32, 11> values{};
    if (record.size() == kPosDataSize) {
        QDataStream in(record);
        in.setByteOrder(QDataStream::LittleEndian);
        for (qint32& v : values) {
            in >> v;
        }
    } else {
        values[0] = kPosDataSize;
        values[2] = SHOW_MAXIMIZED;
    }
    // Subtracting 1 turns the one-past-the-edge corner back into QRect's inclusive corner: 100 to
    // 900 gives width 800 again.
    const QRect normal(QPoint(values[7], values[8]), QPoint(values[9] - 1, values[10] - 1));
    if (normal.width() > 0 && normal.height() > 0) {
        setGeometry(normal);
        // Kept so that a window shown maximised still has a normal size to store.
        m_normalRect = normal;
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.width() * 3 / 4, area.height() * 3 / 4);
        move(area.center() - rect().center());
        m_normalRect = geometry();
    }
    // Show state values other than those listed open the window normal.
    switch (values[2]) {
        case SHOW_MAXIMIZED:
            showMaximized();
            break;
        case SHOW_MINIMIZED:
        case 6:  // minimise
        case 7:  // minimised, not active
            showMinimized();
            break;
        default:
            showNormal();
            break;
    }
    raise();
    activateWindow();
}

void CMainFrame::savePlacement() {
    // Writes only once; the flag also stops the move, resize and state handlers from starting the
    // timer again afterwards.
    if (m_placementSaved) {
        return;
    }
    m_placementSaved = true;
    writePlacement();
}

void CMainFrame::writePlacement() {
    // A pending deferred write is cancelled, since this write covers it.
    m_placementTimer.stop();
    m_settings.openKey(kPlacementKey).writeBinary(kPlacementValue, placementRecord());
    saveListLayout();
}

void CMainFrame::restoreListLayout() {
    DSettingsKey key = m_settings.openKey(kPlacementKey);
    // Only a task builder view as client has a splitter to restore; the results list restores its
    // column widths and order.
    if (auto* view = qobject_cast<COrvandelView*>(centralWidget())) {
        view->setSplitterState(key.readString(kSplitterValue));
    }
    if (m_results) {
        m_results->restoreColumns(key.readString(kColumnWidthsValue),
                                  key.readString(kColumnOrderValue));
    }
}

void CMainFrame::saveListLayout() {
    DSettingsKey key = m_settings.openKey(kPlacementKey);
    if (auto* view = qobject_cast<COrvandelView*>(centralWidget())) {
        key.writeString(kSplitterValue, view->splitterState());
    }
    if (m_results) {
        key.writeString(kColumnWidthsValue, m_results->columnWidthsState());
        key.writeString(kColumnOrderValue, m_results->columnOrderState());
    }
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Geometry is recorded only while the window is shown and not maximised, minimised or full
    // screen, so it stays the size to restore.
    if (isVisible() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        m_normalRect = geometry();
    }
    // Each event restarts the one-second timer, so a drag is written once, after it ends.
    if (isVisible() && !m_placementSaved)
        m_placementTimer.start();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        m_normalRect = geometry();
    }
    if (isVisible() && !m_placementSaved)
        m_placementTimer.start();
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Maximising or minimising has no move to report, so a state change starts the deferred write
    // as well.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !m_placementSaved)
        m_placementTimer.start();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The placement is written before the window goes, whether or not the timer is still pending.
    savePlacement();
    event->accept();
    QMainWindow::closeEvent(event);
}
