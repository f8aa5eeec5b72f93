#pragma once

#include "DPreferencesContext.h"

#include <QDialog>

class CTabLanguages;
class CTabServers;
class CTabZones;
class DOptTabProxy;
class DSearchTabDlg;
class DTabListOptsDlg;
class DTabStatisticDlg;
class QTabWidget;

// The Preferences dialog. Changes on the Search, List Options, Proxy, Zones and Servers tabs
// take effect when they are made (Cancel keeps them); OK applies the language chosen on the
// Languages tab and announces it.
class CDlgPreferences : public QDialog {
    Q_OBJECT
public:
    enum Tab {
        TabLanguages,
        TabProxy,
        TabSearch,
        TabListOptions,
        TabStatistic,
        TabZones,
        TabServers
    };

    CDlgPreferences(const DPreferencesContext& context, int initialTab, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    CTabLanguages* languagesTab() const { return m_languages; }
    DOptTabProxy* proxyTab() const { return m_proxy; }
    CTabZones* zonesTab() const { return m_zones; }
    CTabServers* serversTab() const { return m_servers; }

    void accept() override;

signals:
    void languageChanged();
    void zonesChanged();
    // A server's rate was stored or cleared on the Servers tab.
    void ratesChanged();

private:
    DPreferencesContext m_context;
    QTabWidget* m_tabs = nullptr;
    CTabLanguages* m_languages = nullptr;
    DOptTabProxy* m_proxy = nullptr;
    CTabZones* m_zones = nullptr;
    CTabServers* m_servers = nullptr;
};
