#pragma once

#include "DPreferencesContext.h"
#include "storage/ProxySettings.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;

// The Proxy tab: the lookup manager's proxies with their ratings, "Add..." and "Delete".
// Passwords are never shown, only that one is stored.
class DOptTabProxy : public QWidget {
    Q_OBJECT
public:
    DOptTabProxy(const DPreferencesContext& context, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    void fill();
    void deleteSelected();
    // Opens the Add Proxy dialog and stores its proxy on OK.
    void addProxy();
    // Stores a proxy as the Add Proxy dialog gives it, password in clear.
    void storeProxy(ProxySettings proxy, const QString& password);

    static QString typeText(int type);

private:
    DPreferencesContext m_context;
    QTreeWidget* m_list = nullptr;
};
