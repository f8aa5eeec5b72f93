#pragma once

#include <QWidget>

class CListLanguages;
class DLanguageTranslator;

// The Languages tab: the language list; the Preferences dialog's OK applies its selection.
class CTabLanguages : public QWidget {
    Q_OBJECT
public:
    explicit CTabLanguages(DLanguageTranslator& translator, QWidget* parent = nullptr);

    CListLanguages* list() const { return m_list; }
    // Makes the selected row's file the chosen language (nothing without a selection).
    void applySelection();

signals:
    void rowActivated();

private:
    DLanguageTranslator& m_translator;
    CListLanguages* m_list = nullptr;
};
