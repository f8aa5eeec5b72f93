/*
 * Builds the task builder view: a strip with four mode pages, the domain zones, the name
 * generation options, the word alternatives and the lookup buttons, above a splitter holding the
 * results list and its details. Option edits restart a one-second timer that copies them into the
 * application's task builder settings. The list is read at start, either at once or through a
 * background reader, and Start, Check all and Clear stay off until that read is done. Changes to
 * the list share a cross-process list lock: lockList takes it, endListChange lets it go, and a
 * lookup keeps it through m_lookupHolds until lookupHoldsList finds the manager idle with no
 * generation running.
 */
#include "COrvandelView.h"

#include "CDlgDetails.h"
#include "CDlgSearchList.h"
#include "CListDomains.h"
#include "CProgressDlg.h"
#include "CTabAdvancedMode.h"
#include "CTabDictionariesMode.h"
#include "CTabDirectMode.h"
#include "CTabSimpleWordsMode.h"
#include "DCommandIcons.h"
#include "DDesktop.h"
#include "DResultsModel.h"
#include "app/DAppState.h"
#include "base/DDataFolderLock.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "tasks/DListReader.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Passed to the list readers as the column of the names shown in the list.
constexpr int kGuiNamePosition = 12;  // column of gui_name in the active table

// The unsigned number of a digits-only edit; empty is 0, and a number too large for 32 bits
// is the largest there is.
quint32 readNumber(const QLineEdit* edit) {
    bool ok = false;
    const qulonglong value = edit->text().toULongLong(&ok);
    // Fails on empty text or on a number too large for 64 bits. A number that fits is capped, so
    // "5000000000" gives 4294967295.
    if (!ok) {
        return edit->text().isEmpty() ? 0 : std::numeric_limits<quint32>::max();
    }
    return static_cast<quint32>(qMin<qulonglong>(value, std::numeric_limits<quint32>::max()));
}

quint32 comboIndex(const QComboBox* combo) {
    const int index = combo->currentIndex();
    // No selection (-1) is stored as 0xFFFFFFFF; loadView maps any value of 3 or more back to no
    // selection.
    return index < 0 ? 0xFFFFFFFFu : static_cast<quint32>(index);
}

}  // namespace

QLineEdit* COrvandelView::numberEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Digits only, at most 10 of them; a 10-digit value can still pass 32 bits, which readNumber
    // caps.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit));
    edit->setMaxLength(10);
    edit->setMaximumWidth(70);
    return edit;
}

COrvandelView::COrvandelView(DAppState& app, DManagerActiveTaskList& manager, DDesktop& desktop,
                             const DVendorPages& vendor, QWidget* parent)
    : QWidget(parent), m_app(app), m_manager(manager), m_desktop(desktop) {
    setObjectName(u"taskBuilderView"_s);
    // Single-shot and restarted by every option change, so the settings are stored one second
    // after the last edit.
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &COrvandelView::onTimer);

    QWidget* strip = createStrip();

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(u"resultsSplitter"_s);
    // The details pane is made inside the splitter first; the results list is then put at index 0,
    // so it sits above the details.
    m_details = new CDlgDetails(m_splitter);
    m_results = new CDlgSearchList(manager, desktop, vendor, m_details, m_splitter);
    m_splitter->insertWidget(0, m_results);
    m_splitter->setChildrenCollapsible(false);
    // When the splitter grows, the list takes three parts of the extra height and the details take
    // one.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);
    connect(m_results, &CDlgSearchList::lookupRunningChanged, this,
            &COrvandelView::setLookupRunning);
    // A lookup holds the list lock until no query runs, waits or is due again (connected once
    // the list exists: made earlier, the connection was refused and a lookup that ended by
    // itself kept orvandel-cli out of the list).
    connect(m_results, &CDlgSearchList::lookupIdle, this, [this] { lookupHoldsList(); });
    // Re-evaluates the button states with the current running flag, since deleting rows also
    // blocks Start and Clear.
    connect(m_results, &CDlgSearchList::deletingChanged, this,
            [this] { setLookupRunning(m_lookupRunning); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(strip);
    layout->addWidget(m_splitter, 1);

    // Options are loaded before the list is read. The timer started after this stores them back
    // once, in their cleaned form.
    loadView();
    loadActiveList();
    m_timer.start();
}

COrvandelView::~COrvandelView() {
    // A list still being read stops here: its thread ends before the manager goes.
    m_reader.reset();
    // The options shown last are written to the settings before the widgets go.
    storeView();
}

QWidget* COrvandelView::createStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName(u"taskBuilderStrip"_s);
    strip->setFixedHeight(kStripHeight);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);

    TaskBuilderSettings& settings = m_app.taskBuilderSettings();
    m_tabs = new QTabWidget(strip);
    m_tabs->setObjectName(u"modeTabs"_s);
    // The page index is the mode number that onTaskBuilder gets, from 0 to 3.
    m_pages = {new CTabDirectMode(settings), new CTabSimpleWordsMode(settings),
               new CTabDictionariesMode(settings), new CTabAdvancedMode(settings)};
    const std::array<QString, 4> titles = {u"Direct"_s, u"Simple words"_s, u"Dictionaries"_s,
                                           u"Advanced"_s};
    for (int i = 0; i < 4; ++i) {
        m_tabs->addTab(m_pages[i], titles[i]);
        connect(m_pages[i], &CTabModePage::taskBuilder, this, &COrvandelView::onTaskBuilder);
    }
    // Active only while focus is in the tabs or a widget inside them.
    auto* ctrlTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), m_tabs);
    ctrlTab->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ctrlTab, &QShortcut::activated, this, &COrvandelView::nextPage);
    row->addWidget(m_tabs, 3);

    auto* domains = new QGroupBox(u"Domains"_s, strip);
    auto* domainsLayout = new QVBoxLayout(domains);
    domainsLayout->setContentsMargins(4, 4, 4, 4);
    m_zones = new CListDomains(m_app.zones(), domains);
    m_zones->fill();
    domainsLayout->addWidget(m_zones);
    domains->setMinimumWidth(110);
    row->addWidget(domains, 1);

    auto* generation = new QGroupBox(u"Name Generation"_s, strip);
    auto* form = new QFormLayout(generation);
    form->setContentsMargins(6, 4, 6, 4);
    form->setVerticalSpacing(3);
    m_hyphens = new QComboBox(generation);
    m_hyphens->setObjectName(u"hyphens"_s);
    m_hyphens->addItems({u"Never"_s, u"Always"_s, u"Optional"_s});
    m_maxWords = numberEdit(u"maxWords"_s, generation);
    m_maxResults = numberEdit(u"maxResults"_s, generation);
    m_maxLength = numberEdit(u"maxLength"_s, generation);
    m_allResults = new QCheckBox(u"All results"_s, generation);
    m_allResults->setObjectName(u"allResults"_s);
    form->addRow(u"Hyphens:"_s, m_hyphens);
    form->addRow(u"Max.words:"_s, m_maxWords);
    form->addRow(u"Max.results:"_s, m_maxResults);
    form->addRow(u"Max.length:"_s, m_maxLength);
    form->addRow(m_allResults);
    row->addWidget(generation);

    auto* alternatives = new QGroupBox(u"Words Alternatives"_s, strip);
    auto* altLayout = new QVBoxLayout(alternatives);
    altLayout->setContentsMargins(6, 4, 6, 4);
    m_acronyms = new QCheckBox(u"Acronyms"_s, alternatives);
    m_thesaurus = new QCheckBox(u"Thesaurus"_s, alternatives);
    m_netSpeak = new QCheckBox(u"Net Speak Words"_s, alternatives);
    m_popular = new QCheckBox(u"Popular Alternatives"_s, alternatives);
    m_acronyms->setObjectName(u"acronyms"_s);
    m_thesaurus->setObjectName(u"thesaurus"_s);
    m_netSpeak->setObjectName(u"netSpeakWords"_s);
    m_popular->setObjectName(u"popularAlternatives"_s);
    for (QCheckBox* box : {m_acronyms, m_thesaurus, m_netSpeak, m_popular}) {
        altLayout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { m_timer.start(); });
    }
    altLayout->addStretch(1);
    row->addWidget(alternatives);

    auto* buttons = new QVBoxLayout;
    m_start =
        new QPushButton(DCommandIcons::icon(DCommandIcons::Kind::Start), u"Start Lookup"_s, strip);
    m_stop =
        new QPushButton(DCommandIcons::icon(DCommandIcons::Kind::Stop), u"Stop Lookup"_s, strip);
    m_clear =
        new QPushButton(DCommandIcons::icon(DCommandIcons::Kind::Clear), u"Clear All"_s, strip);
    m_start->setObjectName(u"startLookup"_s);
    m_stop->setObjectName(u"stopLookup"_s);
    m_clear->setObjectName(u"clearAll"_s);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    row->addLayout(buttons);

    connect(m_hyphens, &QComboBox::currentIndexChanged, this, [this] { m_timer.start(); });
    for (QLineEdit* edit : {m_maxWords, m_maxResults, m_maxLength}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { m_timer.start(); });
    }
    connect(m_allResults, &QCheckBox::clicked, this, [this](bool checked) {
        // With All results on, the result limit has no effect and is disabled.
        m_maxResults->setEnabled(!checked);
        m_timer.start();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { m_timer.start(); });

    m_startAction = new QAction(m_start->icon(), u"Start Lookup"_s, this);
    m_startAction->setObjectName(u"actionStartLookup"_s);
    m_startAction->setShortcut(QKeySequence(Qt::Key_F5));
    m_stopAction = new QAction(m_stop->icon(), u"Stop Lookup"_s, this);
    m_stopAction->setObjectName(u"actionStopLookup"_s);
    m_stopAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    m_checkAllAction = new QAction(u"Check all again"_s, this);
    m_checkAllAction->setObjectName(u"actionCheckAllAgain"_s);
    m_clearAction = new QAction(m_clear->icon(), u"Clear All"_s, this);
    m_clearAction->setObjectName(u"actionClearAll"_s);
    // Window-wide shortcuts, so F5 and Shift+F5 work from anywhere in the main window.
    for (QAction* action : {m_startAction, m_stopAction, m_checkAllAction, m_clearAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    m_start->setToolTip(u"Check the names that have no verdict yet (F5)"_s);
    m_stop->setToolTip(u"Stop the lookup (Shift+F5)"_s);
    connect(m_startAction, &QAction::triggered, this, [this] {
        // A lookup already holding the list means one is running, so the press does nothing;
        // otherwise the lock must be taken first.
        if (lookupHoldsList() || !lockList())
            return;
        // From here on the lookup owns the lock, until lookupHoldsList finds the manager idle.
        m_lookupHolds = true;
        m_manager.StartLookup();
    });
    connect(m_checkAllAction, &QAction::triggered, this, [this] {
        if (lookupHoldsList() || !lockList())
            return;
        m_lookupHolds = true;
        m_manager.StartLookup(DManagerActiveTaskList::LookupScope::All);
    });
    connect(m_stopAction, &QAction::triggered, this, [this] {
        // Lets the lock go at once if the stopped lookup has no queries left.
        m_results->stopLookup();
        lookupHoldsList();
    });
    connect(m_clearAction, &QAction::triggered, this, &COrvandelView::clearAll);
    // The buttons trigger the actions, so a click and a shortcut run the same handler.
    connect(m_start, &QPushButton::clicked, m_startAction, &QAction::trigger);
    connect(m_stop, &QPushButton::clicked, m_stopAction, &QAction::trigger);
    connect(m_clear, &QPushButton::clicked, m_clearAction, &QAction::trigger);
    // Sets the first enabled states; at this point no reader exists yet.
    setLookupRunning(false);
    return strip;
}

void COrvandelView::setLookupRunning(bool running) {
    m_lookupRunning = running;
    // A lookup or a clear before the whole list is in would miss the rows still to come; one
    // while deleted rows are leaving the file waits for them.
    const bool idle = !running && !m_reader && !(m_results && m_results->deleting());
    m_startAction->setEnabled(idle);
    m_checkAllAction->setEnabled(idle);
    // Stop is on exactly while a lookup runs, even while the list is being read or rows are
    // deleted.
    m_stopAction->setEnabled(running);
    m_clearAction->setEnabled(idle);
    m_start->setEnabled(idle);
    m_stop->setEnabled(running);
    m_clear->setEnabled(idle);
}

void COrvandelView::clearAll() {
    const int rows = m_results->model()->totalRows();
    // Asks only when the list has rows and at least one has been checked; a list of unchecked
    // names is cleared without a question.
    if (rows > 0 && m_results->anyChecked() &&
        !m_desktop.ask(window(), u"Clear All"_s,
                       u"Delete all %1 names and their results?"_s.arg(QLocale().toString(rows)))) {
        return;
    }
    // While a lookup runs the manager refuses to clear; the lookup holds the lock.
    if (lookupHoldsList()) {
        m_manager.ClearList();
        return;
    }
    // endListChange lets the lock go and reports any write error the clear caused.
    if (!lockList())
        return;
    m_manager.ClearList();
    endListChange();
}

QString COrvandelView::splitterState() const {
    // Before the first show the splitter has no real sizes, so the stored ones are returned
    // unchanged; "600,200" stays "600,200".
    const QList<int> sizes = m_splitterPlaced ? m_splitter->sizes() : m_storedSplitter;
    return sizes.size() == 2 ? u"%1,%2"_s.arg(sizes[0]).arg(sizes[1]) : QString();
}

void COrvandelView::setSplitterState(const QString& state) {
    const QStringList parts = state.split(u',');
    bool okList = false;
    bool okDetails = false;
    const int list = parts.value(0).toInt(&okList);
    const int details = parts.value(1).toInt(&okDetails);
    // Text with another number of parts, non-numbers or a size of 0 or less is ignored, keeping
    // the previous sizes.
    if (parts.size() == 2 && okList && okDetails && list > 0 && details > 0) {
        m_storedSplitter = {list, details};
    }
}

void COrvandelView::storeView() {
    TaskBuilderSettings& s = m_app.taskBuilderSettings();
    s.Hyphens = comboIndex(m_hyphens);
    s.MaxWords = readNumber(m_maxWords);
    s.MaxResults = readNumber(m_maxResults);
    s.MaxLength = readNumber(m_maxLength);
    s.AllResults = m_allResults->isChecked() ? 1 : 0;
    s.Acronyms = m_acronyms->isChecked() ? 1 : 0;
    s.Thesaurus = m_thesaurus->isChecked() ? 1 : 0;
    s.NetSpeakWords = m_netSpeak->isChecked() ? 1 : 0;
    s.PopularAlternatives = m_popular->isChecked() ? 1 : 0;
    // With no tab shown, tab 0 is stored.
    s.CurrentTab = static_cast<quint32>(qMax(0, m_tabs->currentIndex()));
}

void COrvandelView::loadView() {
    const TaskBuilderSettings& s = m_app.taskBuilderSettings();
    // Values 0 to 2 pick the entry; anything else leaves the box with no selection.
    m_hyphens->setCurrentIndex(s.Hyphens < 3 ? static_cast<int>(s.Hyphens) : -1);
    m_maxWords->setText(QString::number(s.MaxWords));
    m_maxResults->setText(QString::number(s.MaxResults));
    m_maxLength->setText(QString::number(s.MaxLength));
    m_allResults->setChecked(s.AllResults != 0);
    m_maxResults->setEnabled(s.AllResults == 0);
    m_acronyms->setChecked(s.Acronyms != 0);
    m_thesaurus->setChecked(s.Thesaurus != 0);
    m_netSpeak->setChecked(s.NetSpeakWords != 0);
    m_popular->setChecked(s.PopularAlternatives != 0);
    // A stored tab outside 0 to 3 opens the first page.
    m_tabs->setCurrentIndex(s.CurrentTab < 4 ? static_cast<int>(s.CurrentTab) : 0);
}

void COrvandelView::loadActiveList() {
    DDatabase& db = m_manager.database();
    int error = 0;
    // Ids are given in rising order, so the highest bounds the number of rows without counting
    // them.
    const int highest = db.ExecScalar(
        u"SELECT ifnull(max(id), 0) FROM %1;"_s.arg(DActiveTaskTable::tableName()), &error);
    // Small lists, a failed count and a database with no file path are read at once on this
    // thread.
    if (error != 0 || highest <= kReadAtOnce || db.path().isEmpty()) {
        readListNow();
        return;
    }
    m_manager.table().noteRead();
    m_results->model()->expectIds(highest, highest);
    m_manager.reserveItems(static_cast<size_t>(highest));
    // Each batch goes into the manager, then the model shows the rows that batch added.
    const auto onBatch = [this](DListReader::Batch&& items) {
        for (auto& item : items)
            m_manager.LoadItem(std::move(item));
        m_results->model()->flushPending();
    };
    const auto onEnd = [this](bool ok, const QString& why) {
        // The reader goes once its own call has returned.
        QTimer::singleShot(0, this, [this, ok, why] { endReading(ok, why); });
    };
    // Assigned before setLookupRunning, which counts a reader as not idle and turns Start and
    // Clear off.
    m_reader = std::make_unique<DListReader>(db.path(), kGuiNamePosition, true, onBatch, onEnd);
    m_results->setReadingList(true);
    setLookupRunning(m_lookupRunning);
    m_reader->start();
}

void COrvandelView::readListNow() {
    for (auto& item : m_manager.table().LoadAll(kGuiNamePosition, true))
        m_manager.LoadItem(std::move(item));
    m_results->model()->flushPending();
}

void COrvandelView::endReading(bool ok, const QString& error) {
    // Taken before the reader goes, so a failure can tell an empty read from a partial one.
    const bool anyRead = m_results->model()->totalRows() > 0;
    m_reader.reset();
    m_results->setReadingList(false);
    setLookupRunning(m_lookupRunning);
    if (ok)
        return;
    // The other connection could not read the file: this one reads it, as a short list is.
    if (!anyRead) {
        readListNow();
        return;
    }
    // The message opens without blocking and is deleted when closed; the rows already read stay in
    // the list.
    auto* box =
        new QMessageBox(QMessageBox::Warning, u"Orvandel"_s,
                        u"Cannot read the whole list: %1"_s.arg(error), QMessageBox::Ok, this);
    box->setObjectName(u"readError"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void COrvandelView::onTimer() {
    // Stops a run that came early from a direct call, then stores the options and the shown page.
    m_timer.stop();
    storeView();
    if (CTabModePage* shown = qobject_cast<CTabModePage*>(m_tabs->currentWidget())) {
        shown->storePage();
    }
}

void COrvandelView::onTaskBuilder(int mode, int changed) {
    if (mode < 0 || mode >= 4) {
        return;
    }
    // A change on a page only stores its options; nothing is generated.
    if (changed) {
        storeView();
        m_pages[mode]->storePage();
        return;
    }
    // The run count taken before generating shows afterwards whether the generator really ran this
    // time.
    const quint64 runs = m_app.nameGenerator().runs();
    const quint32 count = addToList(mode);
    CountLine& shown = m_countLines[mode];
    // addToList sets this when the lock was refused; the page then shows that message alone,
    // without a count.
    if (!m_addRefusal.isEmpty()) {
        // Nothing was generated: the list was not there to take names.
        shown.count = 0;
        shown.withCount = false;
        shown.tail = m_addRefusal;
        shown.tip.clear();
        showCountLine(mode);
        return;
    }
    shown.count = count;
    shown.withCount = true;
    // Every page shows the count, followed by why names were left out, as the generator tells
    // it (only for a run that took place now).
    const QStringList reasons =
        m_app.nameGenerator().runs() != runs ? m_app.nameGenerator().reasons() : QStringList();
    shown.tail = reasons.join(u"; "_s);
    shown.tip = reasons.join(u'\n');
    showCountLine(mode);
}

void COrvandelView::showCountLine(int mode) {
    const CountLine& shown = m_countLines[mode];
    // A negative count leaves the label as it is.
    if (shown.count < 0) {
        return;
    }
    QString line;
    if (shown.withCount) {
        // The words come from the language file one by one; the count goes between them.
        const DLanguageTranslator& translator = m_app.translator();
        // Example: a count of 1 gives "Generated 1 domain"; with reasons it reads "Generated 5
        // domains — " followed by the reasons joined by "; ".
        line = translator.translate(u"Generated"_s) + u' ' + QString::number(shown.count) + u' ' +
               translator.translate(shown.count == 1 ? u"domain"_s : u"domains"_s);
    }
    if (!shown.tail.isEmpty()) {
        if (!line.isEmpty())
            line += u" \u2014 "_s;
        line += shown.tail;
    }
    QLabel* status = m_pages[mode]->statusLabel();
    status->setText(line);
    status->setToolTip(shown.tip);
}

void COrvandelView::retranslate() {
    // Rebuilds each page's line from its stored parts, so the counted words pick up the current
    // language.
    for (int mode = 0; mode < int(m_pages.size()); ++mode) {
        showCountLine(mode);
    }
}

// Called as a poll from many places: true while the lookup still keeps the lock; otherwise the
// lock is let go once and false is returned.
bool COrvandelView::lookupHoldsList() {
    if (!m_lookupHolds)
        return false;
    // A generation that joined the lookup keeps the lock until it has ended too.
    if (!m_manager.IsIdle() || m_generating)
        return true;
    m_lookupHolds = false;
    endListChange();
    return false;
}

bool COrvandelView::lockList() {
    QString error;
    // Without a lock object no locking is done, and every change goes ahead.
    if (!m_listLock || m_listLock->acquire(false, &error))
        return true;
    // Kept so that onTaskBuilder can show why no names were generated.
    m_addRefusal = error;
    auto* box = new QMessageBox(QMessageBox::Warning, u"Orvandel"_s, error, QMessageBox::Ok, this);
    box->setObjectName(u"listInUse"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

void COrvandelView::endListChange() {
    // The lock is let go first, then a database write error left by the change is shown once and
    // cleared.
    if (m_listLock)
        m_listLock->release();
    DDatabase& db = m_manager.database();
    const QString error = db.writeError();
    if (error.isEmpty())
        return;
    db.clearWriteError();
    auto* box = new QMessageBox(
        QMessageBox::Critical, u"Orvandel"_s,
        u"Cannot write the database %1: %2"_s.arg(QDir::toNativeSeparators(db.path()), error),
        QMessageBox::Ok, this);
    box->setObjectName(u"writeError"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

quint32 COrvandelView::addToList(int mode) {
    // The current options are stored first, so the generator gets what is on screen.
    storeView();
    quint32 result = 0;
    m_addRefusal.clear();
    // A lookup started here holds the list already: the names join the list while it runs
    // and are checked by the next lookup. Another process holding the list is told.
    const bool heldByLookup = lookupHoldsList();
    if (!heldByLookup && !lockList())
        return 0;
    // A copy, so option changes while the dialog runs do not reach the running generator.
    const TaskBuilderSettings settings = m_app.taskBuilderSettings();
    CProgressDlg dialog(
        [&](CProgressDlg& progress) {
            result = m_app.nameGenerator().Run(mode, settings, progress);
        },
        u"Generating domain names..."_s, window());
    // While set, lookupHoldsList keeps the lookup's lock even when the manager turns idle.
    m_generating = true;
    dialog.exec();
    m_generating = false;
    // Shows the rows the generator added.
    m_results->model()->flushPending();
    if (heldByLookup)
        lookupHoldsList();  // lets the lock go if the lookup ended meanwhile
    else
        endListChange();
    return result;
}

void COrvandelView::nextPage() {
    // Wraps around: from the last page it goes back to the first.
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + 1) % m_tabs->count());
    m_tabs->tabBar()->setFocus();
}

void COrvandelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sizes are set once, on the first show, when the splitter has its real height.
    if (!m_splitterPlaced) {
        m_splitterPlaced = true;
        if (!m_storedSplitter.isEmpty()) {
            m_splitter->setSizes(m_storedSplitter);
        } else {
            // The list is what the user works in: it gets about three quarters.
            const int height = qMax(4, m_splitter->height());
            // Example: 400 pixels give 300 for the list and 100 for the details; the floor of 4
            // leaves both at least 1.
            m_splitter->setSizes({height * 3 / 4, height - height * 3 / 4});
        }
    }
}
