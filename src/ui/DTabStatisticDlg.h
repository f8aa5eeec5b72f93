#pragma once

#include "DPreferencesContext.h"

#include <QWidget>

// The Statistic tab: the manager's nine counters as they stood when the tab was made.
class DTabStatisticDlg : public QWidget {
    Q_OBJECT
public:
    DTabStatisticDlg(const DPreferencesContext& context, QWidget* parent = nullptr);
};
