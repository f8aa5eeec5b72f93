#pragma once

#include "DPreferencesContext.h"

#include <QList>
#include <QWidget>

class QCheckBox;

// The List Options tab: which columns the results list shows. A click applies the new column
// mask to the list at once.
class DTabListOptsDlg : public QWidget {
    Q_OBJECT
public:
    DTabListOptsDlg(const DPreferencesContext& context, QWidget* parent = nullptr);

private:
    void apply();

    DPreferencesContext m_context;
    QList<QCheckBox*> m_boxes;  // by bit
};
