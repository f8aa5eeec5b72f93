#pragma once

#include "DPreferencesContext.h"
#include "storage/ServerLimits.h"

#include <QWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

// The Servers tab: how fast each WHOIS server and RDAP host is asked. It lists the servers of
// the servers table, the zones' WHOIS servers and RDAP hosts, and the hosts whose registry
// publishes a limit, each with its queries a minute and a day and where those come from. The
// two figures are edited in place and stored with the server at once; Use Default takes a server's
// own figures away again.
class CTabServers : public QWidget {
    Q_OBJECT
public:
    enum Column { ColServer, ColKind, ColPerMinute, ColPerDay, ColSource, ColumnCount };

    CTabServers(const DPreferencesContext& context, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    void fill();
    // Stores the figures of a row as the user typed them (an empty day figure: none of its
    // own); an error text when they are refused.
    QString setRate(int row, const QString& perMinute, const QString& perDay);
    // Gives the row's server its published limit or the default rate again.
    void clearRate(int row);

signals:
    // A rate was stored or cleared: the lookups read the rates again.
    void ratesChanged();

private:
    void cellChanged(QTreeWidgetItem* item, int column);
    void defaultClicked();

    DPreferencesContext m_context;
    std::unique_ptr<ServerLimits> m_limits;
    QTreeWidget* m_list = nullptr;
    bool m_filling = false;
};
