/*
 * Shows the zone table as a checkable list and writes each change of a check back to both the
 * in-memory zone list and the table. Row i stands for zone i, so the rows match the zones only as
 * of the last fill. m_ignoreChanges is raised while rows are built or set in bulk, so those check
 * changes are not written back one by one.
 */
#include "CListDomains.h"

#include "DResultsModel.h"
#include "DWindowTranslator.h"
#include "storage/ZoneTable.h"

#include <QContextMenuEvent>
#include <QMenu>

using namespace Qt::StringLiterals;

CListDomains::CListDomains(ZoneTable& zones, QWidget* parent)
    : QListWidget(parent), m_zones(zones) {
    setObjectName(u"zoneList"_s);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemChanged, this, &CListDomains::onItemChanged);
}

void CListDomains::fill() {
    m_ignoreChanges = true;
    clear();
    const QList<Zone>& zones = m_zones.zones();
    for (int i = 0; i < zones.size(); ++i) {
        auto* item = new QListWidgetItem(zones[i].name_zone, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(zones[i].is_selected ? Qt::Checked : Qt::Unchecked);
        item->setBackground(DResultsModel::rowColour(zones[i].colour));
        item->setForeground(QColor(Qt::black));
    }
    m_ignoreChanges = false;
}

void CListDomains::onItemChanged(QListWidgetItem* item) {
    if (m_ignoreChanges) {
        return;
    }
    // The row number is used directly as the zone index; an index outside the list is ignored.
    const int index = row(item);
    QList<Zone>& zones = m_zones.zones();
    if (index < 0 || index >= zones.size()) {
        return;
    }
    const int selected = item->checkState() == Qt::Checked ? 1 : 0;
    // itemChanged fires for any change to an item's data, not only its check state, so an
    // unchanged mark is not written again.
    if (zones[index].is_selected == selected) {
        return;
    }
    zones[index].is_selected = selected;
    m_zones.setSelection(zones[index].id, selected);
}

void CListDomains::setAll(bool selected) {
    m_ignoreChanges = true;
    QList<Zone>& zones = m_zones.zones();
    // Stops at the shorter of the zones and the rows, so a list not yet filled is not indexed past
    // its items; the table is still updated for every zone in one call.
    for (int i = 0; i < zones.size() && i < count(); ++i) {
        zones[i].is_selected = selected ? 1 : 0;
        item(i)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    }
    m_zones.setSelectionAll(selected ? 1 : 0);
    m_ignoreChanges = false;
}

void CListDomains::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(u"Check All"_s, this, [this] { setAll(true); });
    menu.addAction(u"UnCheck All"_s, this, [this] { setAll(false); });
    // Without a translator the menu keeps its English texts.
    if (m_translator) {
        DWindowTranslator::translateTree(*m_translator, &menu);
    }
    menu.exec(event->globalPos());
}
