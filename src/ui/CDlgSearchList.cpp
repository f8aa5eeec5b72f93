#include "CDlgSearchList.h"

#include "CDlgDetails.h"
#include "DColorListView.h"
#include "DDesktop.h"
#include "DResultsFilter.h"
#include "DResultsModel.h"
#include "DVendorPages.h"
#include "base/AnsiText.h"
#include "l10n/DLanguageTranslator.h"
#include "lookup/QueryTask.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "storage/TaskItem.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

static_assert(DResultsModel::ColScore == DManagerActiveTaskList::kScoreColumn,
              "the manager sorts the Score column by score");

CDlgSearchList::CDlgSearchList(DManagerActiveTaskList& manager, DDesktop& desktop,
                               const DVendorPages& vendor, CDlgDetails* details, QWidget* parent)
    : QWidget(parent),
      m_manager(manager),
      m_desktop(desktop),
      m_vendor(vendor),
      m_details(details),
      m_model(new DResultsModel(this)),
      m_filter(new DResultsFilter(m_model, this)),
      m_view(new DColorListView(this)) {
    setObjectName(u"resultsPane"_s);
    // The rows show the names and results the manager's items hold.
    m_model->setItemSource([this](qint32 id) { return m_manager.FindItem(id); });
    m_view->setObjectName(u"resultsList"_s);
    m_view->setResultsModel(m_model, m_filter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(createFilterBar());
    layout->addWidget(m_view);

    for (int column = 0; column < DResultsModel::ColumnCount; ++column) {
        m_view->setColumnWidth(column, scaled(DResultsModel::columnWidth(column)));
    }
    // Availability holds the check mark of a free name beside its longest word.
    const QFontMetrics metrics = m_view->fontMetrics();
    const int availability = metrics.horizontalAdvance(u"Not Registered"_s) +
                             m_view->style()->pixelMetric(QStyle::PM_SmallIconSize) + 24;
    m_view->setColumnWidth(DResultsModel::ColAvailability,
                           qMax(m_view->columnWidth(DResultsModel::ColAvailability), availability));
    // Domain holds a name of two or three words whole (free names are bold), Last updated a
    // date and time or "Not checked yet".
    QFont bold = m_view->font();
    bold.setBold(true);
    const int domain = QFontMetrics(bold).horizontalAdvance(u"Bake Breadstuffs Online.com"_s) + 16;
    m_view->setColumnWidth(DResultsModel::ColDomain,
                           qMax(m_view->columnWidth(DResultsModel::ColDomain), domain));
    const int updated = qMax(metrics.horizontalAdvance(u"2026-12-31 23:59:59"_s),
                             metrics.horizontalAdvance(u"Not checked yet"_s)) +
                        16;
    m_view->setColumnWidth(DResultsModel::ColLastUpdated, updated);
    QHeaderView* header = m_view->horizontalHeader();
    // The score reads best beside the verdict.
    header->moveSection(header->visualIndex(DResultsModel::ColScore),
                        DResultsModel::ColAvailability + 1);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);

    connect(m_view, &DColorListView::cellClicked, this, &CDlgSearchList::clickCell);
    connect(m_view, &DColorListView::deletePressed, this, &CDlgSearchList::deleteSelected);
    connect(m_view, &DColorListView::copyPressed, this, &CDlgSearchList::copySelectedNames);
    connect(header, &QHeaderView::sectionClicked, this, &CDlgSearchList::clickHeader);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgSearchList::announceSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CDlgSearchList::announceSelection);
    createCommands();

    m_manager.setObserver(this);
    onColumnsChanged(m_manager.options().LV_Columns);
}

CDlgSearchList::~CDlgSearchList() {
    m_manager.setObserver(nullptr);
}

int CDlgSearchList::scaled(int width) const {
    // Column widths are given for a font with characters 5 pixels wide on average.
    const qreal factor = qMax<qreal>(1.0, m_view->fontMetrics().averageCharWidth() / 5.0);
    return qRound(width * factor);
}

QWidget* CDlgSearchList::createFilterBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"filterBar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_showButtons = new QButtonGroup(bar);
    const struct {
        const char16_t* name;
        const char16_t* text;
        DResultsFilter::Show show;
    } kinds[] = {
        {u"filterAll", u"All", DResultsFilter::Show::All},
        {u"filterFree", u"Free", DResultsFilter::Show::Free},
        {u"filterRegistered", u"Registered", DResultsFilter::Show::Registered},
        {u"filterCheckAgain", u"Check again", DResultsFilter::Show::CheckAgain},
    };
    for (const auto& kind : kinds) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString::fromUtf16(kind.name));
        button->setText(QString::fromUtf16(kind.text));
        button->setCheckable(true);
        button->setAutoRaise(true);
        m_showButtons->addButton(button, static_cast<int>(kind.show));
        row->addWidget(button);
    }
    m_showButtons->button(0)->setChecked(true);
    connect(m_showButtons, &QButtonGroup::idClicked, this, [this](int id) {
        m_filter->setShow(static_cast<DResultsFilter::Show>(id));
        showCount();
    });
    m_filterText = new QLineEdit(bar);
    m_filterText->setObjectName(u"filterText"_s);
    m_filterText->setPlaceholderText(u"Filter names"_s);
    m_filterText->setClearButtonEnabled(true);
    m_filterText->setMaximumWidth(260);
    row->addSpacing(8);
    row->addWidget(m_filterText, 1);
    m_count = new QLabel(bar);
    m_count->setObjectName(u"filterCount"_s);
    row->addSpacing(8);
    row->addWidget(m_count);
    row->addStretch(1);

    // A long list is filtered once typing pauses, not at every key.
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(250);
    connect(m_filterText, &QLineEdit::textChanged, &m_filterTimer, qOverload<>(&QTimer::start));
    connect(&m_filterTimer, &QTimer::timeout, this, [this] {
        m_filter->setText(m_filterText->text());
        showCount();
    });
    m_countTimer.setSingleShot(true);
    m_countTimer.setInterval(100);
    connect(&m_countTimer, &QTimer::timeout, this, &CDlgSearchList::showCount);
    // At most every 100 ms, and not put off again by each change: rows that keep coming (a
    // long list being read) still move the count.
    const auto countSoon = [this] {
        if (!m_countTimer.isActive()) {
            m_countTimer.start();
        }
    };
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(m_filter, signal, this, countSoon);
    }
    connect(m_filter, &QAbstractItemModel::modelReset, this, countSoon);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, countSoon);
    showCount();
    return bar;
}

void CDlgSearchList::setFilter(int show, const QString& text) {
    if (QAbstractButton* button = m_showButtons->button(show)) {
        button->setChecked(true);
    }
    m_filter->setShow(static_cast<DResultsFilter::Show>(show));
    {
        const QSignalBlocker block(m_filterText);
        m_filterText->setText(text);
    }
    m_filterTimer.stop();
    m_filter->setText(text);
    showCount();
}

void CDlgSearchList::setTranslator(const DLanguageTranslator* translator) {
    m_translator = translator;
    showCount();
}

void CDlgSearchList::retranslate() {
    m_model->retranslate();
    showCount();
}

QString CDlgSearchList::shownCountText() const {
    const QLocale locale;
    const auto tr = [this](const QString& text) {
        return m_translator ? m_translator->translate(text) : text;
    };
    const int total = m_model->rowCount();
    if (m_reading) {
        return tr(u"Reading the list: %1 names so far..."_s).arg(locale.toString(total));
    }
    if (!m_filter->isFiltering()) {
        return tr(total == 1 ? u"%1 name"_s : u"%1 names"_s).arg(locale.toString(total));
    }
    return tr(u"%1 of %2 names shown"_s)
        .arg(locale.toString(m_filter->rowCount()), locale.toString(total));
}

void CDlgSearchList::setReadingList(bool reading) {
    m_reading = reading;
    showCount();
}

void CDlgSearchList::showCount() {
    m_countTimer.stop();
    m_count->setText(shownCountText());
}

int CDlgSearchList::selectedRow() const {
    // The current row when it is selected, else the first selected one.
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    if (current.isValid() && m_view->selectionModel()->isRowSelected(current.row())) {
        return m_view->modelRow(current);
    }
    // The first row of the ranges: the list shows the rows in their order, filtered or not.
    int first = -1;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        if (first < 0 || range.top() < first) {
            first = range.top();
        }
    }
    return first < 0 ? -1 : m_view->modelRow(m_view->model()->index(first, 0));
}

bool CDlgSearchList::deleting() const {
    return m_manager.IsRemoving();
}

bool CDlgSearchList::selectionOfWholeRows(const QItemSelection& selection) const {
    const int lastColumn = m_view->model()->columnCount() - 1;
    return std::all_of(selection.cbegin(), selection.cend(),
                       [lastColumn](const QItemSelectionRange& range) {
                           return range.left() == 0 && range.right() == lastColumn;
                       });
}

QList<int> CDlgSearchList::selectedRows() const {
    QList<int> rows;
    const QItemSelection selection = m_view->selectionModel()->selection();
    if (selectionOfWholeRows(selection)) {
        // Read from the ranges: the selection model's own list of rows looks at every cell of
        // every row, seconds for a Select all of a long list.
        const QAbstractItemModel* shown = m_view->model();
        for (const QItemSelectionRange& range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                rows.append(m_view->modelRow(shown->index(row, 0)));
            }
        }
    } else {
        for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
            rows.append(m_view->modelRow(index));
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int CDlgSearchList::selectedCount() const {
    // Whole rows are selected: their count is in the ranges, however many rows they hold.
    const QItemSelection selection = m_view->selectionModel()->selection();
    if (!selectionOfWholeRows(selection)) {
        return static_cast<int>(m_view->selectionModel()->selectedRows().size());
    }
    int count = 0;
    for (const QItemSelectionRange& range : selection) {
        count += range.height();
    }
    return count;
}

bool CDlgSearchList::anySelectedRow(const std::function<bool(int)>& test) const {
    // Walks the selection's ranges and stops at the first row that passes.
    const QAbstractItemModel* shown = m_view->model();
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (test(m_view->modelRow(shown->index(row, 0)))) {
                return true;
            }
        }
    }
    return false;
}

QList<TaskItem*> CDlgSearchList::selectedItems() const {
    QList<TaskItem*> items;
    for (int row : selectedRows()) {
        if (TaskItem* item = m_manager.FindItem(m_model->idAt(row))) {
            items.append(item);
        }
    }
    return items;
}

void CDlgSearchList::copySelectedNames() {
    QStringList names;
    for (const TaskItem* item : selectedItems()) {
        names.append(Ansi::toWide(item->domain_name));
    }
    if (!names.isEmpty()) {
        QGuiApplication::clipboard()->setText(names.join(u'\n') + u'\n');
    }
}

bool CDlgSearchList::anyChecked() const {
    return m_model->anyChecked();
}

namespace {

QList<int> numbers(const QString& text) {
    QList<int> result;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok) {
            return {};
        }
        result.append(value);
    }
    return result;
}

QString joined(const QList<int>& values) {
    QStringList parts;
    for (int value : values) {
        parts.append(QString::number(value));
    }
    return parts.join(u',');
}

}  // namespace

QString CDlgSearchList::columnWidthsState() const {
    QList<int> widths;
    for (int column = 0; column < DResultsModel::ColumnCount; ++column) {
        widths.append(m_view->isColumnHidden(column) ? 0 : m_view->columnWidth(column));
    }
    return joined(widths);
}

QString CDlgSearchList::columnOrderState() const {
    QList<int> order;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int visual = 0; visual < DResultsModel::ColumnCount; ++visual) {
        order.append(header->logicalIndex(visual));
    }
    return joined(order);
}

void CDlgSearchList::restoreColumns(const QString& widths, const QString& order) {
    const QList<int> w = numbers(widths);
    // A state saved before the Score column holds one column less; it keeps its widths.
    if (w.size() == DResultsModel::ColumnCount || w.size() == DResultsModel::ColScore) {
        for (int column = 0; column < w.size(); ++column) {
            // Which columns show is the column mask's business; a shown one gets its width.
            if (!m_view->isColumnHidden(column) && w[column] > 0 && w[column] < 5000) {
                m_view->setColumnWidth(column, w[column]);
            }
        }
    }
    QList<int> o = numbers(order);
    if (o.size() == DResultsModel::ColScore) {
        o.insert(o.indexOf(DResultsModel::ColAvailability) + 1, DResultsModel::ColScore);
    }
    QList<int> sorted = o;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < sorted.size(); ++i) {
        if (sorted[i] != i) {
            return;
        }
    }
    if (o.size() != DResultsModel::ColumnCount) {
        return;
    }
    QHeaderView* header = m_view->horizontalHeader();
    for (int visual = 0; visual < o.size(); ++visual) {
        header->moveSection(header->visualIndex(o[visual]), visual);
    }
}

void CDlgSearchList::createCommands() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"resultsMenu"_s);
    const auto add = [this](const QString& name, const QString& text) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(name);
        m_commands.insert(name, action);
        return action;
    };
    connect(add(u"actionCheckAgain"_s, u"Check again"_s), &QAction::triggered, this, [this] {
        for (TaskItem* item : selectedItems()) {
            m_manager.CheckAgain(item);
        }
    });
    connect(add(u"actionGetDetails"_s, u"Get details"_s), &QAction::triggered, this, [this] {
        for (TaskItem* item : selectedItems()) {
            if (item->check_flags & DETAILS_AVAILABLE) {
                m_manager.GetDetails(item);
            }
        }
    });
    connect(add(u"actionOpenInBrowser"_s, u"Open in browser"_s), &QAction::triggered, this, [this] {
        const int row = selectedRow();
        if (const TaskItem* item = m_manager.FindItem(m_model->idAt(row))) {
            m_desktop.openAddress(u"http://"_s + Ansi::toWide(item->query_name()));
        }
    });
    m_menu->addSeparator();
    QAction* copy = add(u"actionCopyNames"_s, u"Copy"_s);
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &CDlgSearchList::copySelectedNames);
    QAction* remove = add(u"actionDeleteRows"_s, u"Delete"_s);
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, &CDlgSearchList::deleteSelected);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateCommands();
        m_menu->popup(m_view->viewport()->mapToGlobal(pos));
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgSearchList::updateCommands);
    updateCommands();
}

void CDlgSearchList::updateCommands() {
    // A selection of millions of rows is looked at row by row only as far as needed, and the
    // rows' own flags tell which have details to fetch.
    const bool any =
        anySelectedRow([this](int row) { return m_manager.FindItem(m_model->idAt(row)); });
    const bool details = any && m_model->rowsWithDetails() > 0 && anySelectedRow([this](int row) {
                             return (m_model->rowFlags(row) & DETAILS_AVAILABLE) != 0;
                         });
    m_commands.value(u"actionCheckAgain"_s)->setEnabled(any);
    m_commands.value(u"actionGetDetails"_s)->setEnabled(details);
    m_commands.value(u"actionOpenInBrowser"_s)->setEnabled(any);
    m_commands.value(u"actionCopyNames"_s)->setEnabled(any);
    m_commands.value(u"actionDeleteRows"_s)->setEnabled(any && !m_manager.IsWorking());
}

void CDlgSearchList::selectRow(int row) {
    const QModelIndex index = m_view->viewIndex(row);
    if (!index.isValid()) {
        m_view->clearSelection();
        return;
    }
    m_view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

void CDlgSearchList::announceSelection() {
    if (!m_details) {
        return;
    }
    const int row = selectedRow();
    TaskItem* item = row < 0 ? nullptr : m_manager.FindItem(m_model->idAt(row));
    if (item && singleSelectedRow() == row) {
        askDetailsOf(item);
    }
    m_details->showItem(item, item && item->id == m_detailsAsking
                                  ? u"Asking the registry for the record..."_s
                                  : QString());
}

int CDlgSearchList::singleSelectedRow() const {
    // Looks at the selection's ranges only: a selection of millions of rows costs nothing.
    const QItemSelection selection = m_view->selectionModel()->selection();
    int row = -1;
    for (const QItemSelectionRange& range : selection) {
        if (range.top() != range.bottom() || (row >= 0 && range.top() != row)) {
            return -1;
        }
        row = range.top();
    }
    return row < 0 ? -1 : m_view->modelRow(m_view->model()->index(row, 0));
}

bool CDlgSearchList::askDetailsOf(TaskItem* item) {
    if (m_detailsAsking >= 0 && m_manager.IsIdle()) {
        m_detailsAsking = -1;  // its answer came while the row was not shown
    }
    if (m_detailsAsking >= 0 || !DManagerActiveTaskList::registeredByDns(*item) ||
        !(item->check_flags & DETAILS_AVAILABLE) || m_detailsAsked.contains(item->id)) {
        return false;
    }
    m_detailsAsked.insert(item->id);
    m_detailsAsking = item->id;
    m_manager.GetDetails(item);
    return true;
}

int CDlgSearchList::rowOfTask(const QueryTask& task) const {
    return m_model->rowOfId(task.item_id);
}

namespace {

// Query texts carry their own line breaks; a cell shows them as one line.
QString oneLine(const QByteArray& message) {
    QString text = Ansi::toWide(message);
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.trimmed();
}

bool isRankQuery(const QueryTask& task) {
    return task.kind == QUERY_RANK || task.kind == QUERY_RANK_ALTAVISTA;
}

// What the Status column shows once the item's WHOIS or DNS stage is over: why to check the
// name again, or a remark on its verdict, where there is one.
QString outcomeStatus(const TaskItem& item) {
    const ItemVerdict verdict = ItemVerdict::of(item);
    if (verdict.checkAgain() && !verdict.reason.isEmpty()) {
        return verdict.reason.simplified();
    }
    if (item.check_flags & CHECK_DNS) {
        return u"DNS done"_s;
    }
    if (item.check_flags & DETAILS_AVAILABLE) {
        // A name DNS found delegated says so; its registry record comes on demand.
        return DManagerActiveTaskList::registeredByDns(item) ? u"by DNS: Get details"_s
                                                             : u"Get details"_s;
    }
    if (!verdict.reason.isEmpty()) {
        return verdict.reason.simplified();
    }
    return u"Done"_s;
}

}  // namespace

void CDlgSearchList::onTaskProgress(const QueryTask& task) {
    const int row = rowOfTask(task);
    if (row < 0) {
        return;
    }
    // Every query is announced as waiting first: the first one of a run starts the counts.
    if (!m_progress.isRunning()) {
        m_progress.begin();
        emit lookupRunningChanged(true);
    }
    m_progress.addQueued(task.item_id);
    emit lookupProgressChanged();
    // A rank query follows the WHOIS or DNS stage, whose outcome stays in view.
    if (isRankQuery(task)) {
        return;
    }
    m_model->setStatusNote(row, {});
    m_model->setStatus(row, oneLine(task.message));
}

void CDlgSearchList::onTaskFailure(const QueryTask& task) {
    const int row = rowOfTask(task);
    if (row < 0) {
        return;
    }
    if (!isRankQuery(task)) {
        if (task.item_id == m_detailsAsking) {
            m_detailsAsking = -1;
        }
        onTaskProgress(task);
        // The name shows "Check again"; the details pane says what went wrong.
        if (const TaskItem* item = m_manager.FindItem(task.item_id)) {
            m_model->refreshRow(row, *item);
            announceSelection();
        }
        // A failed name or DNS check leaves the name to be checked again; the failures that a
        // stop causes are no outcome.
        if (!m_stopping) {
            m_progress.record(task.item_id, DLookupProgress::Outcome::CheckAgain);
            emit lookupProgressChanged();
        }
        return;
    }
    // A failed rank query does not hide the verdict: its text goes to the status tooltip.
    const TaskItem* item = m_manager.FindItem(task.item_id);
    if (!item) {
        return;
    }
    const QString stage = DManagerActiveTaskList::pendingRankStage(task.check_flags);
    m_model->setStatus(row, outcomeStatus(*item));
    m_model->setStatusNote(row,
                           (stage.isEmpty() ? u"Rank"_s : stage) + u": "_s + oneLine(task.message));
}

void CDlgSearchList::onTaskFinished(const QueryTask& task) {
    const int row = rowOfTask(task);
    if (row < 0) {
        return;
    }
    const TaskItem* found = m_manager.FindItem(task.item_id);
    if (!found) {
        return;
    }
    const TaskItem& item = *found;
    if (item.id == m_detailsAsking && !isRankQuery(task)) {
        m_detailsAsking = -1;
    }
    m_model->setStatus(row, outcomeStatus(item));
    m_model->refreshRow(row, item);
    if (item.last_checked != 0 && m_progress.isRunning()) {
        const ItemVerdict verdict = ItemVerdict::of(item);
        const DLookupProgress::Outcome outcome =
            verdict.checkAgain()     ? DLookupProgress::Outcome::CheckAgain
            : verdict.isRegistered() ? DLookupProgress::Outcome::Registered
                                     : DLookupProgress::Outcome::Free;
        m_progress.record(item.id, outcome, verdict.outcome == TaskOutcome::NotRegisteredConfirmed);
        emit lookupProgressChanged();
    }
    announceSelection();
}

QString CDlgSearchList::lookupProgressLine(const DLanguageTranslator* translator) const {
    return m_progress.line(translator,
                           m_progress.isRunning() ? m_manager.lookupProgress().text() : QString());
}

void CDlgSearchList::onLookupIdle() {
    endRun(DLookupProgress::End::Finished);
    emit lookupIdle();
}

void CDlgSearchList::endRun(DLookupProgress::End how) {
    if (!m_progress.isRunning()) {
        return;
    }
    m_progress.finish(how);
    updateCommands();
    emit lookupProgressChanged();
    emit lookupRunningChanged(false);
    offerLearnedServers();
}

void CDlgSearchList::offerLearnedServers() {
    ZoneTable* zones = m_manager.zones();
    if (!zones) {
        return;
    }
    bool changed = false;
    for (const LearnedServer& learned : m_manager.learnedServers()) {
        const QString zone = Ansi::toWide(learned.zone);
        const QString server = Ansi::toWide(learned.server);
        if (!m_desktop.ask(window(), u"WHOIS server learned"_s,
                           u"%1 named %2 as the WHOIS server of %3, and the names of %3 were asked "
                           u"there. Keep %2 as the WHOIS server of %3?"_s.arg(
                               Ansi::toWide(learned.referrer), server, zone))) {
            continue;
        }
        bool known = false;
        for (Zone z : zones->zones()) {
            if (z.name_zone.compare(zone, Qt::CaseInsensitive) == 0) {
                z.whois_server = server;
                zones->changeZone(z);
                known = true;
                break;
            }
        }
        if (!known) {
            // Not ticked: a zone learned from a lookup does not change what is generated.
            zones->addZone(Zone{0, zone, server, 1, 0xFFFFFF, 0});
        }
        changed = true;
    }
    if (changed) {
        m_manager.reloadZones();
    }
}

void CDlgSearchList::stopLookup() {
    m_stopping = true;
    m_manager.Stop();
    m_stopping = false;
    MarkStopped();
    endRun(DLookupProgress::End::Stopped);
}

void CDlgSearchList::onItemAdded(TaskItem* item) {
    if (!item) {
        return;
    }
    m_model->appendItem(*item, DResultsModel::rowColour(m_manager.colourFor(*item)),
                        m_manager.scoreOf(*item));
    // A name checked before (read from the file, or shown anew) says what its check left, as it
    // did when the check ended: a name found by DNS keeps its way to the registry's record.
    const int row = m_model->totalRows() - 1;
    if (m_model->rowIsChecked(row)) {
        m_model->setStatus(row, outcomeStatus(*item));
    }
}

void CDlgSearchList::onListCleared() {
    m_detailsAsked.clear();
    m_detailsAsking = -1;
    m_model->clear();
    // The counts of the last run were about names that are gone.
    if (!m_progress.isRunning()) {
        m_progress.reset();
        emit lookupProgressChanged();
    }
}

quint32 CDlgSearchList::shownColumns(quint32 mask, const ManagerOptions& options) {
    // The List Options page writes the eleven bits it shows; any bit above them is the
    // default's "everything", which the user never chose.
    constexpr quint32 kListBits = 0x7FFu;
    if ((mask & ~kListBits) == 0) {
        return mask;
    }
    // Unchosen, a rank column shows while its check is on: the services are off by default and
    // their empty columns would push the rest out of sight.
    const std::array<quint32, 4> checks = {options.CheckGoogleRank, options.CheckAlexaRank,
                                           options.CheckAltavistaRank, options.CheckAlltheWebRank};
    quint32 shown = mask & kListBits;
    for (size_t i = 0; i < checks.size(); ++i) {
        const quint32 bit = 1u << (DResultsModel::ColLastRank - DResultsModel::ColRegistrar - 3 +
                                   static_cast<int>(i));
        shown = checks[i] ? (shown | bit) : (shown & ~bit);
    }
    return shown;
}

void CDlgSearchList::refreshColumns() {
    onColumnsChanged(m_manager.options().LV_Columns);
}

void CDlgSearchList::onColumnsChanged(quint32 mask) {
    m_columnMask = shownColumns(mask, m_manager.options());
    for (int column = DResultsModel::ColRegistrar; column <= DResultsModel::ColLastRank; ++column) {
        const bool shown = (m_columnMask & (1u << (column - DResultsModel::ColRegistrar))) != 0;
        // A column that comes back gets its width; one shown already keeps the user's.
        if (shown && m_view->isColumnHidden(column)) {
            m_view->setColumnHidden(column, false);
            m_view->setColumnWidth(column, scaled(DResultsModel::columnWidth(column)));
        } else if (!shown) {
            m_view->setColumnHidden(column, true);
        }
    }
}

void CDlgSearchList::collectItems(QList<TaskItem*>& items) {
    for (int row = 0; row < m_model->totalRows(); ++row) {
        if (TaskItem* item = m_manager.FindItem(m_model->idAt(row))) {
            items.append(item);
        }
    }
}

QString CDlgSearchList::databasePath() const {
    return m_manager.database().path();
}

QList<const TaskItem*> CDlgSearchList::itemsToExport() {
    QList<const TaskItem*> items;
    if (selectedCount() > 1) {
        for (const TaskItem* item : selectedItems()) {
            items.append(item);
        }
        return items;
    }
    if (!m_filter->isFiltering()) {
        return itemsInRowOrder();
    }
    m_model->flushPending();
    const int shown = m_filter->rowCount();
    items.reserve(shown);
    for (int row = 0; row < shown; ++row) {
        const int modelRow = m_filter->mapToSource(m_filter->index(row, 0)).row();
        if (const TaskItem* item = m_manager.FindItem(m_model->idAt(modelRow))) {
            items.append(item);
        }
    }
    return items;
}

QList<const TaskItem*> CDlgSearchList::itemsInRowOrder() {
    QList<TaskItem*> items;
    collectItems(items);
    return QList<const TaskItem*>(items.cbegin(), items.cend());
}

void CDlgSearchList::MarkStopped() {
    m_model->markStopped([this](qint32 id) { return m_manager.FindItem(id) != nullptr; });
}

void CDlgSearchList::clickCell(int row, int column) {
    TaskItem* item = m_manager.FindItem(m_model->idAt(row));
    if (!item) {
        return;
    }
    if (column == DResultsModel::ColAvailability) {
        const ItemVerdict verdict = ItemVerdict::of(*item);
        if (!verdict.checked()) {
            return;
        }
        if (verdict.checkAgain()) {
            m_manager.CheckAgain(item);
        } else if (verdict.isRegistered()) {
            m_desktop.openAddress(u"http://"_s + Ansi::toWide(item->query_name()));
        } else {
            const QString address = m_vendor.registrationAddress(item->query_name());
            if (!address.isEmpty()) {
                m_desktop.openAddress(address);
            }
        }
    } else if (column == DResultsModel::ColStatus) {
        if (item->check_flags & DONE_DNS) {
            m_manager.CheckAgain(item);
        } else if (item->check_flags & DETAILS_AVAILABLE) {
            m_manager.GetDetails(item);
        }
    }
}

void CDlgSearchList::deleteSelected() {
    if (m_manager.IsWorking() || deleting()) {
        return;
    }
    m_model->flushPending();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    if (rows.size() > 1 && !m_desktop.ask(window(), u"Delete"_s,
                                          u"Delete the %1 selected names and their results?"_s.arg(
                                              QLocale().toString(rows.size())))) {
        return;
    }
    // The rows and their items go at once: one transaction, one change of the list.
    QList<qint32> ids;
    QList<int> gone;
    ids.reserve(rows.size());
    gone.reserve(rows.size());
    for (int row : rows) {
        const qint32 id = m_model->idAt(row);
        if (m_manager.FindItem(id)) {
            ids.append(id);
            gone.append(row);
        }
    }
    if (ids.isEmpty()) {
        return;
    }
    const auto showStored = [this] {
        // Another process changed the list: it is shown as stored now, nothing deleted.
        m_model->clear();
        m_manager.ReloadSorted(m_sortColumn, m_sortAscending);
        m_model->flushPending();
    };
    int removed = 0;
    if (ids.size() >= kDeleteInBackground) {
        // The rows leave the list now; the file follows on another thread.
        QPointer<CDlgSearchList> self(this);
        removed = m_manager.RemoveItemsInBackground(ids, [self, showStored](int written) {
            if (!self) {
                return;
            }
            if (written < 0) {
                showStored();
            }
            emit self->deletingChanged();
        });
        if (removed > 0) {
            emit deletingChanged();
        }
    } else {
        removed = m_manager.RemoveItems(ids);
        if (removed < 0) {
            showStored();
            return;
        }
    }
    if (removed == 0) {
        return;
    }
    m_model->removeRowsAt(gone);
    const int removedAt = gone.front();
    selectRow(removedAt < m_model->rowCount() ? removedAt : m_model->rowCount() - 1);
}

void CDlgSearchList::clickHeader(int column) {
    QHeaderView* header = m_view->horizontalHeader();
    const auto showSort = [&] {
        header->setSortIndicator(m_sortColumn,
                                 m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    };
    if (column == DResultsModel::ColStatus || m_reading || deleting()) {
        showSort();  // the header may have moved its arrow already
        return;
    }
    if (column == m_sortColumn) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = column;
        // The best names first on the first click.
        m_sortAscending = column != DResultsModel::ColScore;
    }
    showSort();
    if (m_manager.IsWorking()) {
        return;
    }
    m_sorted = true;
    const KeptSelection kept = keepSelection();
    // A long list is ordered in turns of the event loop: the items' keys made in one, each
    // step of their sort in one of its own and the order put in place in the last, so that
    // none holds the window long; input and paints waiting meanwhile come in between (timers,
    // not queued calls). Should the list change in between, the next turn sorts it at once.
    if (m_model->totalRows() >= kSortInTurns && m_manager.CanSortHeld()) {
        ++m_sortsPending;
        sortInTurns(m_manager.sortKeys(m_sortColumn, m_sortAscending), m_manager.listVersion(),
                    kept);
        return;
    }
    putInOrder(kept);
}

void CDlgSearchList::sortInTurns(std::shared_ptr<DManagerActiveTaskList::SortKeys> keys,
                                 quint64 version, const KeptSelection& kept, bool known) {
    const int sortColumn = m_sortColumn;
    const bool ascending = m_sortAscending;
    QTimer::singleShot(1, this, [this, keys, version, kept, known, sortColumn, ascending] {
        if (sortColumn != m_sortColumn || ascending != m_sortAscending) {
            --m_sortsPending;
            return;  // a later click sorts the list its own way
        }
        // The keys were made of the list as it was.
        if (version != m_manager.listVersion() || !m_manager.CanSortHeld()) {
            --m_sortsPending;
            putInOrder(kept);
            return;
        }
        if (!known) {
            const bool done = m_manager.sortStep(*keys);
            sortInTurns(keys, version, kept, done);
            return;
        }
        // The order is known: the manager's items are put in it in this turn, the rows in the
        // next.
        m_model->flushPending();
        const bool mirrors = rowsMirrorItems();
        m_manager.applyOrder(DManagerActiveTaskList::sortedOrder(*keys));
        // The rows follow whatever is clicked meanwhile, as the items moved already.
        QTimer::singleShot(1, this, [this, keys, mirrors, kept, applied = m_manager.listVersion()] {
            --m_sortsPending;
            const bool unchanged = applied == m_manager.listVersion();
            showOrder(
                true, mirrors && unchanged,
                unchanged ? DManagerActiveTaskList::sortedOrder(*keys) : std::span<const quint32>(),
                kept);
        });
    });
}

CDlgSearchList::KeptSelection CDlgSearchList::keepSelection() const {
    KeptSelection kept;
    kept.current = m_model->idAt(m_view->modelRow(m_view->selectionModel()->currentIndex()));
    const int count = selectedCount();
    kept.all = count > 0 && count == m_view->model()->rowCount();
    if (!kept.all && count <= kKeptSelection) {
        for (int row : selectedRows()) {
            kept.ids.append(m_model->idAt(row));
        }
    }
    return kept;
}

bool CDlgSearchList::rowsMirrorItems() const {
    const auto& items = m_manager.items();
    bool mirrors = m_model->totalRows() == static_cast<int>(items.size());
    for (int row = 0; mirrors && row < m_model->totalRows(); ++row) {
        mirrors = m_model->idAt(row) == items[static_cast<size_t>(row)]->id;
    }
    return mirrors;
}

void CDlgSearchList::putInOrder(const KeptSelection& kept) {
    m_model->flushPending();
    const bool mirrors = rowsMirrorItems();
    std::vector<quint32> order;
    const bool held = m_manager.SortHeld(m_sortColumn, m_sortAscending, order);
    showOrder(held, mirrors, order, kept);
}

void CDlgSearchList::showOrder(bool held, bool mirrors, std::span<const quint32> order,
                               const KeptSelection& kept) {
    m_view->setUpdatesEnabled(false);
    if (held) {
        // Rows that stood as the manager's items did move with them; else they are made anew.
        if (mirrors) {
            m_model->permute(order);
        } else {
            m_model->clear();
            for (const auto& item : m_manager.items()) {
                onItemAdded(item.get());
            }
        }
    } else {
        m_model->clear();
        if (!m_manager.ReloadSorted(m_sortColumn, m_sortAscending)) {
            // Refused: the manager's list is as it was, so its rows come back in their order.
            for (const auto& item : m_manager.items()) {
                onItemAdded(item.get());
            }
        }
    }
    m_model->flushPending();
    // The selection is kept by item id across the new order; a selection of every row stays
    // one, and of a very long one only the current row is kept.
    const QModelIndex current = m_view->viewIndex(m_model->rowOfId(kept.current));
    if (current.isValid()) {
        m_view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    if (kept.all) {
        m_view->selectAll();
    } else {
        QItemSelection selection;
        for (qint32 id : kept.ids) {
            const QModelIndex first = m_view->viewIndex(m_model->rowOfId(id));
            if (first.isValid()) {
                selection.select(first, first.siblingAtColumn(DResultsModel::ColumnCount - 1));
            }
        }
        m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    if (current.isValid()) {
        m_view->scrollTo(current);
    }
    m_view->setUpdatesEnabled(true);
}

bool CDlgSearchList::reloadRows() {
    if (m_reading || m_manager.IsWorking() || !m_manager.IsIdle()) {
        return false;
    }
    const qint32 currentId = m_model->idAt(selectedRow());
    m_view->setUpdatesEnabled(false);
    m_model->clear();
    // Unsorted, the list is in the order it is read at start: by name, ascending.
    m_manager.ReloadSorted(m_sorted ? m_sortColumn : 0, m_sorted ? m_sortAscending : true);
    m_model->flushPending();
    m_view->setUpdatesEnabled(true);
    selectRow(m_model->rowOfId(currentId));
    return true;
}
