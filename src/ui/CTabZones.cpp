/*
 * Lists the manager's zone table and edits it through CDlgZoneEdit. Each button handler acts on
 * the current row, finding its zone by the name in the first column. addZone, changeZone and
 * removeZone change the table and then call reload, which has the manager reread the zones,
 * refills the list and emits zonesChanged. addZone and changeZone return an error text instead of
 * changing the table when the zone is invalid, already listed or not found, and the click handlers
 * show that text through the desktop. testZone runs a DZoneCheck on the selected zone right away,
 * blocking the tab, and joins its answers into a report.
 */
#include "CTabZones.h"

#include "CDlgZoneEdit.h"
#include "DDesktop.h"
#include "DResultsModel.h"
#include "app/DAppState.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DZoneCheck.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CTabZones::CTabZones(const DPreferencesContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(u"zonesTab"_s);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"zoneTable"_s);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels(
        {u"Zone"_s, u"Whois server"_s, u"Minimum length"_s, u"Selected"_s, u"RDAP service"_s});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* add = new QPushButton(u"Add..."_s, this);
    add->setObjectName(u"zoneAdd"_s);
    auto* edit = new QPushButton(u"Edit..."_s, this);
    edit->setObjectName(u"zoneEdit"_s);
    auto* remove = new QPushButton(u"Remove"_s, this);
    remove->setObjectName(u"zoneRemove"_s);
    connect(add, &QPushButton::clicked, this, &CTabZones::addClicked);
    connect(edit, &QPushButton::clicked, this, &CTabZones::editClicked);
    // Asks the selected zone's server about a random name and nic.ZONE, as a lookup would.
    auto* test = new QPushButton(u"Test"_s, this);
    test->setObjectName(u"zoneTest"_s);
    connect(remove, &QPushButton::clicked, this, &CTabZones::removeClicked);
    connect(test, &QPushButton::clicked, this, &CTabZones::testClicked);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CTabZones::editClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addWidget(test);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    fill();
}

void CTabZones::fill() {
    m_list->clear();
    DLanguageTranslator& translator = m_context.app.translator();
    const QString yes = translator.translate(u"Yes"_s);
    const QString no = translator.translate(u"No"_s);
    for (const Zone& zone : m_context.manager.zones()->zones()) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, zone.name_zone);
        row->setText(1, zone.whois_server);
        row->setText(2, QString::number(zone.min_length));
        row->setText(3, zone.is_selected ? yes : no);
        row->setText(4, zone.rdap_url);
        // The background follows the zone's colour, and the text is always black in all five
        // columns.
        const QColor colour = DResultsModel::rowColour(zone.colour);
        for (int column = 0; column < 5; ++column) {
            row->setBackground(column, colour);
            row->setForeground(column, QColor(Qt::black));
        }
    }
}

// Names are compared without regard to case; the pointer returned refers to an entry of the
// manager's zone list.
const Zone* CTabZones::findZone(const QString& name) const {
    for (const Zone& zone : m_context.manager.zones()->zones()) {
        if (zone.name_zone.compare(name, Qt::CaseInsensitive) == 0) {
            return &zone;
        }
    }
    return nullptr;
}

void CTabZones::reload() {
    m_context.manager.reloadZones();
    fill();
    emit zonesChanged();
}

QString CTabZones::addZone(const Zone& zone) {
    QString why = CDlgZoneEdit::problemOf(zone);
    // A duplicate is reported only when the zone itself is valid, so the dialog's own problem text
    // comes first.
    if (why.isEmpty() && findZone(zone.name_zone)) {
        why = u"The zone %1 is already in the list."_s.arg(zone.name_zone);
    }
    if (!why.isEmpty()) {
        return why;
    }
    m_context.manager.zones()->addZone(zone);
    reload();
    return {};
}

QString CTabZones::changeZone(const Zone& zone) {
    const QString why = CDlgZoneEdit::problemOf(zone);
    if (!why.isEmpty()) {
        return why;
    }
    const Zone* stored = findZone(zone.name_zone);
    if (!stored) {
        return u"The zone %1 is not in the list."_s.arg(zone.name_zone);
    }
    // The id is taken from the zone already in the table, read before the table is changed.
    const int id = stored->id;
    ZoneTable* zones = m_context.manager.zones();
    zones->changeZone(zone);
    zones->setSelection(id, zone.is_selected);
    reload();
    return {};
}

void CTabZones::removeZone(const QString& name) {
    if (const Zone* stored = findZone(name)) {
        m_context.manager.zones()->removeZone(*stored);
        reload();
    }
}

void CTabZones::addClicked() {
    // A new zone starts from a default Zone.
    CDlgZoneEdit dialog(Zone{}, m_context.desktop, m_context.app.translator(), this);
    if (dialog.exec() == QDialog::Accepted) {
        const QString why = addZone(dialog.zone());
        if (!why.isEmpty()) {
            m_context.desktop.showError(this, u"Zones"_s, why);
        }
    }
}

void CTabZones::editClicked() {
    QTreeWidgetItem* row = m_list->currentItem();
    // A row with no matching zone in the table does nothing.
    const Zone* stored = row ? findZone(row->text(0)) : nullptr;
    if (!stored) {
        return;
    }
    CDlgZoneEdit dialog(*stored, m_context.desktop, m_context.app.translator(), this);
    if (dialog.exec() == QDialog::Accepted) {
        const QString why = changeZone(dialog.zone());
        if (!why.isEmpty()) {
            m_context.desktop.showError(this, u"Zones"_s, why);
        }
    }
}

void CTabZones::removeClicked() {
    if (QTreeWidgetItem* row = m_list->currentItem()) {
        removeZone(row->text(0));
    }
}

QString CTabZones::testZone(const QString& name) {
    const Zone* stored = findZone(name);
    if (!stored) {
        return {};
    }
    DManagerActiveTaskList& manager = m_context.manager;
    DZoneCheck check(*stored, manager.zones()->fallbackServer(),
                     static_cast<qint32>(manager.options().LookUpType),
                     QuerySettings::fromSettings(m_context.settings));
    // Without the manager's bootstrap file the built-in snapshot serves.
    DRdapBootstrap builtIn;
    // The manager's bootstrap is used when it has one; otherwise the local DRdapBootstrap is used.
    check.setBootstrap(manager.rdapBootstrap() ? manager.rdapBootstrap() : &builtIn);
    check.setWhoisServers(manager.whoisServers());
    QStringList lines;
    {
        // While the check runs, the tab's own signals are blocked and the tab is disabled, so no
        // other action can be started.
        const QSignalBlocker blocker(this);
        setEnabled(false);
        for (const DZoneCheck::Answer& answer : check.run()) {
            lines << DZoneCheck::describe(answer);
        }
        setEnabled(true);
    }
    // One line per answer; with no answers the report is empty and testClicked shows nothing.
    return lines.join(u'\n');
}

void CTabZones::testClicked() {
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row) {
        return;
    }
    const QString report = testZone(row->text(0));
    if (!report.isEmpty()) {
        m_context.desktop.showAbout(this, u"Zone test"_s, report);
    }
}
