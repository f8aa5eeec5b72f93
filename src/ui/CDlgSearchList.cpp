#include "CDlgSearchList.h"

#include "CDlgDetails.h"
#include "DColorListView.h"
#include "DDesktop.h"
#include "DResultsModel.h"
#include "DVendorPages.h"
#include "base/AnsiText.h"
#include "lookup/QueryTask.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "storage/TaskItem.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStyle>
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
      m_view(new DColorListView(this)) {
    setObjectName(u"resultsPane"_s);
    m_view->setObjectName(u"resultsList"_s);
    m_view->setResultsModel(m_model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    for (int column = 0; column < DResultsModel::ColumnCount; ++column) {
        m_view->setColumnWidth(column, scaled(DResultsModel::columnWidth(column)));
    }
    // Availability holds the check mark of a free name beside its longest word.
    const int availability = m_view->fontMetrics().horizontalAdvance(u"Not Registered"_s) +
                             m_view->style()->pixelMetric(QStyle::PM_SmallIconSize) + 24;
    m_view->setColumnWidth(DResultsModel::ColAvailability,
                           qMax(m_view->columnWidth(DResultsModel::ColAvailability), availability));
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

int CDlgSearchList::selectedRow() const {
    // The current row when it is selected, else the first selected one.
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    if (current.isValid() && m_view->selectionModel()->isRowSelected(current.row())) {
        return current.row();
    }
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst();
}

QList<int> CDlgSearchList::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CDlgSearchList::selectedCount() const {
    return static_cast<int>(m_view->selectionModel()->selectedRows().size());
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
    const QList<TaskItem*> items = selectedItems();
    const bool any = !items.isEmpty();
    const bool details = std::any_of(items.cbegin(), items.cend(), [](const TaskItem* item) {
        return (item->check_flags & DETAILS_AVAILABLE) != 0;
    });
    m_commands.value(u"actionCheckAgain"_s)->setEnabled(any);
    m_commands.value(u"actionGetDetails"_s)->setEnabled(details);
    m_commands.value(u"actionOpenInBrowser"_s)->setEnabled(any);
    m_commands.value(u"actionCopyNames"_s)->setEnabled(any);
    m_commands.value(u"actionDeleteRows"_s)->setEnabled(any && !m_manager.IsWorking());
}

void CDlgSearchList::selectRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

void CDlgSearchList::announceSelection() {
    if (!m_details) {
        return;
    }
    const int row = selectedRow();
    m_details->showItem(row < 0 ? nullptr : m_manager.FindItem(m_model->idAt(row)));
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
        return u"Get details"_s;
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
}

void CDlgSearchList::onListCleared() {
    m_model->clear();
}

void CDlgSearchList::onColumnsChanged(quint32 mask) {
    m_columnMask = mask;
    for (int column = DResultsModel::ColRegistrar; column <= DResultsModel::ColLastRank; ++column) {
        const bool shown = (mask & (1u << (column - DResultsModel::ColRegistrar))) != 0;
        m_view->setColumnHidden(column, !shown);
        if (shown) {
            m_view->setColumnWidth(column, scaled(100));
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
    if (m_manager.IsWorking()) {
        return;
    }
    m_model->flushPending();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    if (rows.size() > 1 &&
        !m_desktop.ask(window(), u"Delete"_s,
                       u"Delete the %1 selected names and their results?"_s.arg(rows.size()))) {
        return;
    }
    // From the last row up, so the rows still to go keep their places.
    int removedAt = -1;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const qint32 id = m_model->idAt(*it);
        const int removed = m_manager.FindItem(id) ? m_manager.RemoveItem(id) : 0;
        if (removed < 0) {
            // Another process changed the list: it is shown as stored now, nothing deleted.
            m_model->clear();
            m_manager.ReloadSorted(m_sortColumn, m_sortAscending);
            m_model->flushPending();
            return;
        }
        if (removed == 0) {
            continue;
        }
        m_model->removeRow(*it);
        removedAt = *it;
    }
    if (removedAt >= 0) {
        selectRow(removedAt < m_model->rowCount() ? removedAt : m_model->rowCount() - 1);
    }
}

void CDlgSearchList::clickHeader(int column) {
    QHeaderView* header = m_view->horizontalHeader();
    const auto showSort = [&] {
        header->setSortIndicator(m_sortColumn,
                                 m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    };
    if (column == DResultsModel::ColStatus) {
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
    // The selection is kept by item id across the new order.
    QList<qint32> selectedIds;
    for (int row : selectedRows()) {
        selectedIds.append(m_model->idAt(row));
    }
    const qint32 currentId = m_model->idAt(m_view->selectionModel()->currentIndex().row());
    m_view->setUpdatesEnabled(false);
    m_model->clear();
    if (!m_manager.ReloadSorted(m_sortColumn, m_sortAscending)) {
        // Refused: the manager's list is as it was, so its rows come back in their order.
        for (const auto& item : m_manager.items()) {
            onItemAdded(item.get());
        }
    }
    m_model->flushPending();
    QItemSelection selection;
    for (qint32 id : selectedIds) {
        const int row = m_model->rowOfId(id);
        if (row >= 0) {
            selection.select(m_model->index(row, 0),
                             m_model->index(row, DResultsModel::ColumnCount - 1));
        }
    }
    const int currentRow = m_model->rowOfId(currentId);
    if (currentRow >= 0) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(currentRow, 0),
                                                  QItemSelectionModel::NoUpdate);
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (currentRow >= 0) {
        m_view->scrollTo(m_model->index(currentRow, 0));
    }
    m_view->setUpdatesEnabled(true);
}
