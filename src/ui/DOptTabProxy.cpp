/*
 * Shows the lookup manager's stored proxies as a list, one row per record, and lets the user add
 * or delete them. fill rebuilds every row from the proxy list's records: it numbers the rows from
 * 1 and keeps each record's id in the first column's user data. deleteSelected removes one record
 * by that id and renumbers only the rows below it instead of refilling. storeProxy takes what the
 * Add Proxy dialog gives, scrambles the password, adds the record, reloads the proxy list and then
 * refills the rows.
 */
#include "DOptTabProxy.h"

#include "DProxyAddDlg.h"
#include "app/DAppState.h"
#include "base/AnsiText.h"
#include "storage/ProxyList.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Column indexes in header order; every cell is addressed through them, so they must stay in step
// with the header labels set in the constructor.
enum Column { ColN, ColType, ColHost, ColPort, ColLogon, ColUser, ColPassword, ColRating };

// A stored password shows as a fixed mask, so that not even its length is told.
const QString kPasswordMask = u"********"_s;

}  // namespace

// The English name of a proxy type, which fill passes through the translator. Any type number not
// listed shows as Unknown.
QString DOptTabProxy::typeText(int type) {
    switch (type) {
        case PROXYTYPE_NOPROXY:
            return u"No Proxy"_s;
        case PROXYTYPE_SOCKS4:
            return u"SOCKS 4"_s;
        case PROXYTYPE_SOCKS4A:
            return u"SOCKS 4A"_s;
        case PROXYTYPE_SOCKS5:
            return u"SOCKS 5"_s;
        case PROXYTYPE_HTTP11:
            return u"HTTP"_s;
        default:
            return u"Unknown"_s;
    }
}

DOptTabProxy::DOptTabProxy(const DPreferencesContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(u"proxyTab"_s);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"proxyList"_s);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({u"N"_s, u"Type"_s, u"Host"_s, u"Port"_s, u"Logon?"_s, u"User"_s,
                             u"Password"_s, u"Rating"_s});
    // Columns follow their titles and contents, so that no language clips them.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* remove = new QPushButton(u"Delete"_s, this);
    remove->setObjectName(u"proxyDelete"_s);
    auto* add = new QPushButton(u"Add..."_s, this);
    add->setObjectName(u"proxyAdd"_s);
    connect(remove, &QPushButton::clicked, this, &DOptTabProxy::deleteSelected);
    connect(add, &QPushButton::clicked, this, &DOptTabProxy::addProxy);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(add);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The rows are filled once here; after that only deleteSelected and storeProxy change them.
    fill();
}

void DOptTabProxy::fill() {
    m_list->clear();
    DLanguageTranslator& translator = m_context.app.translator();
    const QString yes = translator.translate(u"Yes"_s);
    const QString no = translator.translate(u"No"_s);
    const QList<ProxyRecord> records = m_context.manager.proxies()->records();
    for (int i = 0; i < records.size(); ++i) {
        const ProxyRecord& r = records[i];
        auto* row = new QTreeWidgetItem(m_list);
        // N is the row's position counted from 1, not the record id. The id travels in the user
        // data, so a delete still finds its record after rows have been renumbered.
        row->setText(ColN, QString::number(i + 1));
        row->setData(ColN, Qt::UserRole, r.id);
        row->setText(ColType, translator.translate(typeText(r.type)));
        row->setText(ColHost, Ansi::toWide(r.host));
        row->setText(ColPort, QString::number(r.port));
        // Logon shows Yes whenever a user name is stored, whether or not a password is.
        row->setText(ColLogon, r.user.isEmpty() ? no : yes);
        row->setText(ColUser, Ansi::toWide(r.user));
        row->setText(ColPassword, r.password.isEmpty() ? QString() : kPasswordMask);
        row->setText(ColRating, QString::number(r.rating));
    }
}

void DOptTabProxy::deleteSelected() {
    QTreeWidgetItem* row = m_list->currentItem();
    // A current item that is not selected deletes nothing.
    if (!row || !row->isSelected()) {
        return;
    }
    // The index is taken before the item leaves the list, because the renumbering and the next
    // selection both start from it.
    const int index = m_list->indexOfTopLevelItem(row);
    m_context.manager.proxies()->deleteProxy(row->data(ColN, Qt::UserRole).toInt());
    delete m_list->takeTopLevelItem(index);
    // Only rows after the removed one move up. Deleting row 2 of 5 renumbers the old rows 3, 4 and
    // 5 to 2, 3 and 4.
    for (int i = index; i < m_list->topLevelItemCount(); ++i) {
        m_list->topLevelItem(i)->setText(ColN, QString::number(i + 1));
    }
    const int count = m_list->topLevelItemCount();
    if (count == 0) {
        m_list->setCurrentItem(nullptr);
        return;
    }
    // The selection goes to the row that took the removed one's place, or to the new last row.
    // With 3 rows, deleting index 2 selects index 1.
    QTreeWidgetItem* next = m_list->topLevelItem(qMin(index, count - 1));
    m_list->setCurrentItem(next);
    next->setSelected(true);
    m_list->scrollToItem(next);
}

void DOptTabProxy::addProxy() {
    DProxyAddDlg dialog(m_context.app.translator(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    storeProxy(dialog.proxy(), dialog.password());
}

void DOptTabProxy::storeProxy(ProxySettings proxy, const QString& password) {
    // Passwords are stored only in their scrambled form.
    if (!password.isEmpty()) {
        proxy.password = ProxyList::scramble(Ansi::fromWide(password),
                                             ProxyList::keyFromSettings(m_context.settings));
    }
    ProxyList* proxies = m_context.manager.proxies();
    proxies->addProxy(proxy);
    // load runs before fill, so fill reads the records as they stand after the addition.
    proxies->load();
    fill();
}
