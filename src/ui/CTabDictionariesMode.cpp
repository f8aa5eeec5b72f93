/*
 * Keeps the patterns text and the phrase-dictionary flag in step with the settings record.
 * loadPage copies the record into both controls at construction. storePage copies them back; the
 * base page calls it on "Add to list", and the destructor calls it too.
 */
#include "CTabDictionariesMode.h"

#include "generation/TaskBuilderSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CTabDictionariesMode::CTabDictionariesMode(TaskBuilderSettings& settings, QWidget* parent)
    : CTabModePage(MODE_DICTIONARIES, settings, parent),
      m_patterns(new QPlainTextEdit(this)),
      m_usePhrase(new QCheckBox(u"Use Phrase dictionary"_s, this)) {
    setObjectName(u"pageDictionaries"_s);
    m_patterns->setObjectName(u"patternsList"_s);
    // With wrapping off, each pattern stays on its own visual line.
    m_patterns->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_usePhrase->setObjectName(u"usePhraseDictionary"_s);
    auto* label = new QLabel(u"Patterns list (one per line):"_s, this);
    label->setBuddy(m_patterns);
    controlsLayout()->addWidget(label);
    controlsLayout()->addWidget(m_patterns, 1);
    controlsLayout()->addWidget(m_usePhrase);
    loadPage();
}

CTabDictionariesMode::~CTabDictionariesMode() {
    storePage();
}

void CTabDictionariesMode::storePage() {
    m_settings.PatternsList = m_patterns->toPlainText();
    // The flag is stored as 1 or 0; loadPage treats any non-zero value as checked.
    m_settings.UsePhraseDictionary = m_usePhrase->isChecked() ? 1 : 0;
}

void CTabDictionariesMode::loadPage() {
    m_patterns->setPlainText(m_settings.PatternsList);
    m_usePhrase->setChecked(m_settings.UsePhraseDictionary != 0);
}
