/*
 * Wraps a language list that is filled from the translator at construction. A double-click on a
 * row is passed on as rowActivated, and applySelection gives the translator the file path of the
 * selected row.
 */
#include "CTabLanguages.h"

#include "CListLanguages.h"
#include "l10n/DLanguageTranslator.h"

#include <QHeaderView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CTabLanguages::CTabLanguages(DLanguageTranslator& translator, QWidget* parent)
    : QWidget(parent), m_translator(translator) {
    setObjectName(u"languagesTab"_s);
    m_list = new CListLanguages(translator, this);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    m_list->fill();
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CTabLanguages::rowActivated);
}

void CTabLanguages::applySelection() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty()) {
        // Only the first item of the selection is used.
        m_translator.setLanguageFileName(CListLanguages::pathOf(selected.first()));
    }
}
