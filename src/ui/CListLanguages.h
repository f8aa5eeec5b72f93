#pragma once

#include <QTreeWidget>

class DLanguageTranslator;

// The language list: "Default" (the built-in English texts) and one row per language file of
// the languages folder, with its name in English and in its own language. The language in use
// is drawn in bold.
class CListLanguages : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListLanguages(DLanguageTranslator& translator, QWidget* parent = nullptr);

    void fill();
    // The path of a row; empty for "Default".
    static QString pathOf(const QTreeWidgetItem* row);
    QTreeWidgetItem* currentLanguageRow() const { return m_current; }

private:
    DLanguageTranslator& m_translator;
    QTreeWidgetItem* m_current = nullptr;
};
