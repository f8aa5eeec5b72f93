#include "CDlgSearchList.h"

#include "CDlgDetails.h"
#include "DColorListView.h"
#include "DDesktop.h"
#include "DResultsModel.h"
#include "DVendorPages.h"
#include "base/AnsiText.h"
#include "lookup/QueryTask.h"
#include "storage/TaskItem.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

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
    QHeaderView* header = m_view->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);

    connect(m_view, &DColorListView::cellClicked, this, &CDlgSearchList::clickCell);
    connect(m_view, &DColorListView::deletePressed, this, &CDlgSearchList::deleteSelected);
    connect(header, &QHeaderView::sectionClicked, this, &CDlgSearchList::clickHeader);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgSearchList::announceSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CDlgSearchList::announceSelection);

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
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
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
    return task.item ? m_model->rowOfId(task.item->id) : -1;
}

void CDlgSearchList::onTaskProgress(const QueryTask& task) {
    const int row = rowOfTask(task);
    if (row < 0) {
        return;
    }
    // Query texts carry their own line breaks; a cell shows them as one line.
    QString text = Ansi::toWide(task.message);
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    m_model->setStatus(row, text.trimmed());
}

void CDlgSearchList::onTaskFailure(const QueryTask& task) {
    onTaskProgress(task);
}

void CDlgSearchList::onTaskFinished(const QueryTask& task) {
    const int row = rowOfTask(task);
    if (row < 0) {
        return;
    }
    const TaskItem& item = *task.item;
    if (item.check_flags & CHECK_DNS) {
        m_model->setStatus(row, u"DNS done"_s);
    } else if (item.check_flags & DETAILS_AVAILABLE) {
        m_model->setStatus(row, u"Get details"_s);
    } else {
        m_model->setStatus(row, u"Done"_s);
    }
    m_model->refreshRow(row, item);
    announceSelection();
}

void CDlgSearchList::onItemAdded(TaskItem* item) {
    if (!item) {
        return;
    }
    m_model->appendItem(*item, DResultsModel::rowColour(m_manager.colourFor(*item)));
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
        if (item->last_checked == 0) {
            return;
        }
        if (item->check_flags & DOUBTFUL_MARK) {
            m_manager.CheckAgain(item);
        } else if (item->is_registered != 0) {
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
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    const qint32 id = m_model->idAt(row);
    if (!m_manager.FindItem(id) || !m_manager.RemoveItem(id)) {
        return;
    }
    m_model->removeRow(row);
    selectRow(row < m_model->rowCount() ? row : m_model->rowCount() - 1);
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
        m_sortAscending = true;
    }
    showSort();
    if (m_manager.IsWorking()) {
        return;
    }
    m_view->setUpdatesEnabled(false);
    m_model->clear();
    if (!m_manager.ReloadSorted(m_sortColumn, m_sortAscending)) {
        // Refused: the manager's list is as it was, so its rows come back in their order.
        for (const auto& item : m_manager.items()) {
            onItemAdded(item.get());
        }
    }
    m_model->flushPending();
    m_view->setUpdatesEnabled(true);
}
