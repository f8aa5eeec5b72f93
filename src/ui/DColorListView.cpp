/*
 * A table over the results model, shown either directly or through a proxy. Every row it reports
 * outward is mapped back to the model's row by modelRow, and viewIndex maps the other way. Mouse
 * movement sets a pointing hand over the cells the model calls active. A left release emits
 * cellClicked after the base class has handled it. Delete and the Copy shortcut become signals
 * instead of default key handling.
 */
#include "DColorListView.h"

#include "DResultsModel.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

DColorListView::DColorListView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    // Tracking delivers move events with no button held, so updateCursor runs as the pointer
    // passes over cells.
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row has the same height, so a million rows cost no measuring.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font's line height plus four pixels, e.g. a 16-pixel line gives
    // 20-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column (Status) takes the room left, so its texts show whole where they can.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(true);
    // A zero minimum lets a column be dragged down to nothing.
    horizontalHeader()->setMinimumSectionSize(0);
}

void DColorListView::setResultsModel(DResultsModel* model, QAbstractProxyModel* shown) {
    m_model = model;
    m_shown = shown;
    // The proxy is cast to its base so both branches of the conditional have one type.
    setModel(shown ? static_cast<QAbstractItemModel*>(shown) : model);
}

void DColorListView::setSelectionModel(QItemSelectionModel* selectionModel) {
    QTableView::setSelectionModel(selectionModel);
    // A null selection model leaves the current header selection in place.
    if (!selectionModel) {
        return;
    }
    // The old header selection is deleted only after both headers point at the new one, built over
    // the same model as the view's selection.
    QItemSelectionModel* old = m_headerSelection;
    m_headerSelection = new QItemSelectionModel(selectionModel->model(), this);
    horizontalHeader()->setSelectionModel(m_headerSelection);
    verticalHeader()->setSelectionModel(m_headerSelection);
    delete old;
}

int DColorListView::modelRow(const QModelIndex& index) const {
    if (!index.isValid()) {
        return -1;
    }
    // Behind a filter the two rows differ, e.g. view row 0 may be model row 57.
    return m_shown ? m_shown->mapToSource(index).row() : index.row();
}

QModelIndex DColorListView::viewIndex(int modelRow, int column) const {
    // Rows outside the model, or any row before a model is set, give an invalid index.
    if (!m_model || modelRow < 0 || modelRow >= m_model->rowCount()) {
        return {};
    }
    const QModelIndex index = m_model->index(modelRow, column);
    return m_shown ? m_shown->mapFromSource(index) : index;
}

void DColorListView::updateCursor(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (m_model && index.isValid() && m_model->isActiveCell(modelRow(index), index.column())) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void DColorListView::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position().toPoint());
    QTableView::mouseMoveEvent(event);
}

void DColorListView::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    QTableView::leaveEvent(event);
}

void DColorListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so the selection has already changed when cellClicked is emitted.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        emit cellClicked(modelRow(index), index.column());
    }
}

void DColorListView::keyPressEvent(QKeyEvent* event) {
    // Only a bare Delete is taken; with modifiers the key falls through to the base class.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit deletePressed();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        emit copyPressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
