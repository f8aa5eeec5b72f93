#pragma once

#include "DPreferencesContext.h"

#include <QWidget>

class QCheckBox;
class QComboBox;

// The Search tab: what a lookup checks and how names are shown. Every change goes to the
// manager's options at once and counts from the next lookup on.
class DSearchTabDlg : public QWidget {
    Q_OBJECT
public:
    DSearchTabDlg(const DPreferencesContext& context, QWidget* parent = nullptr);

private:
    void setLookUpType(int type);

    DPreferencesContext m_context;
    QCheckBox* m_dnsOnly = nullptr;
    QComboBox* m_lookupType = nullptr;
};
