/*
 * Shows and edits per-server query rates held by a ServerLimits object built on the manager's
 * database and the settings. fill reloads the limits, drops repeated server rows, adds a row for
 * each zone WHOIS server and RDAP host not yet listed, and rebuilds the tree with m_filling set.
 * An edit of either figure column becomes a queued setRate call. setRate checks both figures,
 * stores them through ServerLimits, refills the list and emits ratesChanged. Use Default reaches
 * clearRate, which refills and emits the same way. Rows are found again by index, and each row
 * keeps its server text and an RDAP flag in a data role.
 */
#include "CTabServers.h"

#include "DDesktop.h"
#include "app/DAppState.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Data roles: the RDAP flag is kept on the server column, and the row's own daily figure on the
// day column.
constexpr int kRdapRole = Qt::UserRole;
constexpr int kOwnPerDayRole = Qt::UserRole + 1;

// Only the two figures of a row are edited.
class FiguresDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Every item is flagged editable, so returning nullptr here is what keeps every column except
    // the two figures read-only.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != CTabServers::ColPerMinute && index.column() != CTabServers::ColPerDay)
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
};

// Host names match without regard to case, so "Whois.Example" and "whois.example" are one server.
bool sameHost(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

CTabServers::CTabServers(const DPreferencesContext& context, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_limits(std::make_unique<ServerLimits>(context.manager.database(), context.settings)) {
    setObjectName(u"serversTab"_s);
    auto* hint = new QLabel(
        u"Queries to one server through one exit (the direct connection or a proxy). "
        u"Double-click a number to change it; 0 a minute: no pacing, 0 a day: no daily limit."_s,
        this);
    hint->setObjectName(u"serverRatesHint"_s);
    hint->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"serverRates"_s);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    m_list->setHeaderLabels(
        {u"Server"_s, u"Kind"_s, u"Queries a minute"_s, u"A day"_s, u"Source"_s});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    m_list->setItemDelegate(new FiguresDelegate(m_list));
    auto* clear = new QPushButton(u"Use Default"_s, this);
    clear->setObjectName(u"serverRateDefault"_s);
    clear->setToolTip(u"The server's published limit or the default rate applies again"_s);
    connect(clear, &QPushButton::clicked, this, &CTabServers::defaultClicked);
    connect(m_list, &QTreeWidget::itemChanged, this, &CTabServers::cellChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    fill();
}

void CTabServers::fill() {
    m_filling = true;
    m_limits->load();
    QList<ServerRateRow> rows;
    // A server written twice in the servers table is shown once: only its first row counts.
    for (const ServerRateRow& r : m_limits->rows()) {
        // Matching is by kind as well as host, so a WHOIS row and an RDAP row for the same host
        // both stay.
        const bool twice = std::any_of(rows.begin(), rows.end(), [&](const ServerRateRow& seen) {
            return seen.kind == r.kind && sameHost(seen.server, r.server);
        });
        if (!twice)
            rows.append(r);
    }
    // The zones' servers and RDAP hosts without a row of their own, so that every server a
    // lookup asks can be given a rate here.
    auto listed = [&](ServerRateRow::Kind kind, const QString& host) {
        for (const ServerRateRow& r : rows) {
            if (r.kind == kind && sameHost(r.server, host))
                return true;
        }
        return false;
    };
    // A zone with a blank WHOIS server, or an RDAP URL that yields no host, adds no row for that
    // part.
    for (const Zone& zone : m_context.manager.zones()->zones()) {
        const QString whois = zone.whois_server.trimmed();
        if (!whois.isEmpty() && !listed(ServerRateRow::Kind::Whois, whois)) {
            ServerRateRow row;
            row.server = whois;
            // The shown figures are whatever ServerLimits reports for the host, passed as Latin-1
            // bytes.
            row.limit = m_limits->whoisLimit(whois.toLatin1());
            rows.append(row);
        }
        const QString rdap = ServerLimits::rdapHostOf(zone.rdap_url);
        if (!rdap.isEmpty() && !listed(ServerRateRow::Kind::Rdap, rdap)) {
            ServerRateRow row;
            row.kind = ServerRateRow::Kind::Rdap;
            row.server = rdap;
            row.limit = m_limits->rdapLimit(rdap.toLatin1());
            rows.append(row);
        }
    }

    DLanguageTranslator& translator = m_context.app.translator();
    // The current row number is restored after the rebuild, so the selection keeps its position
    // even if a different server now stands there.
    const int current = m_list->currentIndex().row();
    m_list->clear();
    for (const ServerRateRow& r : rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(ColServer, kRdapRole, r.kind == ServerRateRow::Kind::Rdap);
        item->setText(ColServer, r.server);
        item->setText(ColKind, r.kind == ServerRateRow::Kind::Rdap ? u"RDAP"_s : u"WHOIS"_s);
        item->setText(ColPerMinute, QString::number(r.limit.perMinute));
        item->setText(ColPerDay, QString::number(r.limit.perDay));
        // Kept so cellChanged can tell whether the daily figure belongs to the server itself; a
        // negative value means it does not.
        item->setData(ColPerDay, kOwnPerDayRole, r.ownPerDay);
        QString source;
        switch (r.limit.source) {
            case ServerLimit::Source::Stored:
                // A stored limit whose other part is published names its publisher in the source
                // text.
                source = r.limit.publishedBy.isEmpty()
                             ? translator.translate(u"Stored"_s)
                             : translator.translate(u"Stored, the rest published: %1"_s)
                                   .arg(r.limit.publishedBy);
                break;
            case ServerLimit::Source::Published:
                source = translator.translate(u"Published: %1"_s).arg(r.limit.publishedBy);
                break;
            case ServerLimit::Source::Setting:
                source = translator.translate(u"Default rate"_s);
                break;
        }
        item->setText(ColSource, source);
        item->setToolTip(ColSource, source);
        for (int column : {ColPerMinute, ColPerDay})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The rebuilt list may be shorter, so the old row is restored only if it still exists.
    if (current >= 0 && current < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(current));
    m_filling = false;
}

QString CTabServers::setRate(int row, const QString& perMinute, const QString& perDay) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return {};
    DLanguageTranslator& translator = m_context.app.translator();
    // parseFigure gives no value for text it refuses; unlike the day figure, the minute figure may
    // not be left empty.
    const std::optional<int> minute =
        ServerLimits::parseFigure(perMinute, ServerLimits::kMaxPerMinute);
    if (!minute)
        return translator
            .translate(u"Queries a minute must be a whole number from 0 to %1 (0: no pacing)."_s)
            .arg(ServerLimits::kMaxPerMinute);
    // -1 is passed for an empty day field, meaning the server gets no daily figure of its own.
    std::optional<int> day = -1;
    if (!perDay.trimmed().isEmpty()) {
        day = ServerLimits::parseFigure(perDay, ServerLimits::kMaxPerDay);
        if (!day)
            return translator
                .translate(
                    u"Queries a day must be a whole number from 0 to %1 (0: no daily limit)."_s)
                .arg(ServerLimits::kMaxPerDay);
    }
    const QString server = item->text(ColServer);
    // The RDAP flag stored by fill decides which of the two stores receives the rate.
    const bool ok = item->data(ColServer, kRdapRole).toBool()
                        ? m_limits->setRdapRate(server, *minute, *day)
                        : m_limits->setWhoisRate(server, *minute, *day);
    // The list is refilled even when storing failed, so it always shows what is actually stored.
    fill();
    if (!ok)
        return translator.translate(u"The rate of %1 could not be stored."_s).arg(server);
    // Listeners hear only of rates that were stored.
    emit ratesChanged();
    return {};
}

void CTabServers::clearRate(int row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    const QString server = item->text(ColServer);
    if (item->data(ColServer, kRdapRole).toBool())
        m_limits->clearRdapRate(server);
    else
        m_limits->clearWhoisRate(server);
    fill();
    emit ratesChanged();
}

void CTabServers::cellChanged(QTreeWidgetItem* item, int column) {
    // m_filling filters out the itemChanged signals caused by fill's own setText calls; edits to
    // other columns are ignored.
    if (m_filling || (column != ColPerMinute && column != ColPerDay))
        return;
    const int row = m_list->indexOfTopLevelItem(item);
    // A rate typed alone leaves the daily figure where it comes from (the registry's published
    // one keeps applying); a daily figure typed stores the rate shown beside it.
    const QString perMinute = item->text(ColPerMinute);
    QString perDay = item->text(ColPerDay);
    // Example: the minute figure is changed to 30 on a row whose daily figure is not its own
    // (ownPerDay -1). perDay is cleared, setRate passes -1, and the day figure shown is not stored
    // as the server's own.
    if (column == ColPerMinute && item->data(ColPerDay, kOwnPerDayRole).toInt() < 0)
        perDay.clear();
    // Stored once the editor has closed: filling the list again removes the edited item.
    QMetaObject::invokeMethod(
        this,
        [this, row, perMinute, perDay] {
            const QString why = setRate(row, perMinute, perDay);
            if (!why.isEmpty()) {
                // A refused figure returns from setRate before its own fill, so the list is
                // refilled here to replace the typed text with the stored figures.
                fill();
                m_context.desktop.showError(
                    this, m_context.app.translator().translate(u"Servers"_s), why);
            }
        },
        Qt::QueuedConnection);
}

void CTabServers::defaultClicked() {
    // Nothing happens without a current row.
    if (QTreeWidgetItem* item = m_list->currentItem())
        clearRate(m_list->indexOfTopLevelItem(item));
}
