/*
 * Builds the List Options tab: eleven check boxes, one per bit of the results list's column mask,
 * set out in two columns. Their first states come from CDlgSearchList::shownColumns over the
 * stored mask. Any click rebuilds the whole mask in apply, stores it and tells the manager's
 * observer.
 */
#include "DTabListOptsDlg.h"

#include "CDlgSearchList.h"

#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DTabListOptsDlg::DTabListOptsDlg(const DPreferencesContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(u"listOptionsTab"_s);
    // The position of each text is its bit in the mask, so this order must match the list's
    // columns.
    static const char16_t* const kTexts[] = {
        u"Registrant",
        u"Whois server",
        u"Refferal URL",
        u"Whois Status",
        u"Update",
        u"Create",
        u"Expire",
        u"Google Rank",
        u"Alexa Rank",
        u"Altavista results",
        u"AllTheWeb results",
    };
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(u"Show list columns"_s, this);
    auto* grid = new QGridLayout(group);
    const quint32 mask = CDlgSearchList::shownColumns(m_context.manager.options().LV_Columns,
                                                      m_context.manager.options());
    // bit % 6 gives the row and bit / 6 the column: bits 0 to 5 fill the first column, and bit 7
    // goes to row 1 of the second.
    constexpr int kRows = 6;
    for (int bit = 0; bit < 11; ++bit) {
        auto* box = new QCheckBox(QString::fromUtf16(kTexts[bit]), group);
        box->setObjectName(u"column%1"_s.arg(bit));
        box->setChecked((mask & (1u << bit)) != 0);
        connect(box, &QCheckBox::clicked, this, &DTabListOptsDlg::apply);
        grid->addWidget(box, bit % kRows, bit / kRows);
        // Boxes are appended in bit order, so apply can use a box's index as its bit.
        m_boxes.append(box);
    }
    layout->addWidget(group);
    layout->addStretch(1);
}

void DTabListOptsDlg::apply() {
    // The mask is built from scratch, so bits 11 and above of the old LV_Columns end up cleared.
    quint32 mask = 0;
    for (int bit = 0; bit < m_boxes.size(); ++bit) {
        if (m_boxes[bit]->isChecked()) {
            mask |= 1u << bit;
        }
    }
    m_context.manager.options().LV_Columns = mask;
    // Without an observer the mask is still stored; no list is told.
    if (DTaskListObserver* observer = m_context.manager.observer()) {
        observer->onColumnsChanged(mask);
    }
}
