#include "CDlgSearchList.h"

#include "CDlgDetails.h"
#include "DColorListView.h"
#include "DDesktop.h"
#include "DResultsModel.h"
#include "DVendorPages.h"
#include "app/AnsiText.h"
#include "lookup/DManagerActiveTaskList.h"
#include "storage/TaskItem.h"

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
    header->setSectionsClickable(false);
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

// Query reports come only from the lookup engine, which is connected separately.
void CDlgSearchList::onTaskProgress(const QueryTask&) {}

void CDlgSearchList::onTaskFailure(const QueryTask&) {}

void CDlgSearchList::onTaskFinished(const QueryTask&) {}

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
            return;
        }
        if (item->is_registered != 0) {
            m_desktop.openAddress(u"http://"_s + Ansi::toWide(item->query_name));
        } else {
            const QString address = m_vendor.registrationAddress(item->query_name);
            if (!address.isEmpty()) {
                m_desktop.openAddress(address);
            }
        }
    }
}
