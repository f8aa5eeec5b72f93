/*
 * Edits three settings: the words text, the maximum number of word alternatives, and the
 * use-all-words flag. The alternatives combo lists "None" and then 1 to 10, so a combo index is
 * the stored number itself, with None as 0. loadPage fills the controls at construction, and
 * storePage copies them back on "Add to list" and on destruction. Each control restarts the base
 * page's timer, connected only after loadPage so the initial fill does not start it.
 */
#include "CTabSimpleWordsMode.h"

#include "generation/TaskBuilderSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CTabSimpleWordsMode::CTabSimpleWordsMode(TaskBuilderSettings& settings, QWidget* parent)
    : CTabModePage(MODE_SIMPLE_WORDS, settings, parent),
      m_words(new QPlainTextEdit(this)),
      m_alternatives(new QComboBox(this)),
      m_useAll(new QCheckBox(u"Use all words"_s, this)) {
    setObjectName(u"pageSimpleWords"_s);
    m_words->setObjectName(u"wordsList"_s);
    m_words->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_alternatives->setObjectName(u"maxWordAlternatives"_s);
    m_useAll->setObjectName(u"useAllWords"_s);
    m_alternatives->addItem(u"None"_s);
    // Items 1 to 10 land at indices 1 to 10, giving 11 items, so index and number agree.
    for (int i = 1; i <= 10; ++i) {
        m_alternatives->addItem(QString::number(i));
    }
    auto* label = new QLabel(u"Words list:"_s, this);
    label->setBuddy(m_words);
    controlsLayout()->addWidget(label);
    controlsLayout()->addWidget(m_words, 1);
    auto* options = new QHBoxLayout;
    auto* altLabel = new QLabel(u"Max. word alternatives:"_s, this);
    altLabel->setBuddy(m_alternatives);
    options->addWidget(altLabel);
    options->addWidget(m_alternatives);
    options->addSpacing(12);
    options->addWidget(m_useAll);
    options->addStretch(1);
    controlsLayout()->addLayout(options);
    loadPage();
    connect(m_words, &QPlainTextEdit::textChanged, this, &CTabModePage::restartTimer);
    connect(m_alternatives, &QComboBox::currentIndexChanged, this, &CTabModePage::restartTimer);
    // clicked fires only on user clicks, not on setChecked, so loadPage never restarts the timer
    // through this control.
    connect(m_useAll, &QCheckBox::clicked, this, &CTabModePage::restartTimer);
}

CTabSimpleWordsMode::~CTabSimpleWordsMode() {
    storePage();
}

void CTabSimpleWordsMode::storePage() {
    m_settings.WordsList = m_words->toPlainText();
    const int index = m_alternatives->currentIndex();
    // With no selection, -1 is stored as the largest quint32; loadPage maps any value of 11 or
    // more back to no selection.
    m_settings.MaxWordsAlternatives = index < 0 ? 0xFFFFFFFFu : static_cast<quint32>(index);
    m_settings.UseAllWords = m_useAll->isChecked() ? 1 : 0;
}

void CTabSimpleWordsMode::loadPage() {
    m_words->setPlainText(m_settings.WordsList);
    const quint32 index = m_settings.MaxWordsAlternatives;
    // For example a stored 4 selects "4"; 11 or more leaves the combo box empty.
    m_alternatives->setCurrentIndex(
        index < static_cast<quint32>(m_alternatives->count()) ? static_cast<int>(index) : -1);
    m_useAll->setChecked(m_settings.UseAllWords != 0);
}
