#include "DResultsFilter.h"

#include "DResultsModel.h"

DResultsFilter::DResultsFilter(DResultsModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source) {
    setSourceModel(source);
    // A row that changes (a check's result) is tested again; the order stays the model's.
    setDynamicSortFilter(true);
}

void DResultsFilter::setShow(Show show) {
    if (show == m_show) {
        return;
    }
    m_show = show;
    refilter();
}

void DResultsFilter::setText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_text) {
        return;
    }
    m_text = trimmed;
    refilter();
}

void DResultsFilter::refilter() {
    // The rows are tested again in one pass and the views told once. Told range by range (as an
    // incremental refilter does), a filter that leaves out every other row of two million rows
    // would keep the window busy for minutes.
    invalidate();
}

bool DResultsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!isFiltering()) {
        return true;
    }
    switch (m_show) {
        case Show::Free:
            if (!m_source->rowIsFree(sourceRow)) {
                return false;
            }
            break;
        case Show::Registered:
            if (!m_source->rowIsRegistered(sourceRow)) {
                return false;
            }
            break;
        case Show::CheckAgain:
            if (!m_source->rowIsCheckAgain(sourceRow)) {
                return false;
            }
            break;
        case Show::All:
            break;
    }
    return m_text.isEmpty() || m_source->rowName(sourceRow).contains(m_text, Qt::CaseInsensitive);
}
