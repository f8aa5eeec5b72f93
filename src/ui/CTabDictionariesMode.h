#pragma once

#include "CTabModePage.h"

class QCheckBox;
class QPlainTextEdit;

// The Dictionaries page: word patterns with wildcards, one per line.
class CTabDictionariesMode : public CTabModePage {
    Q_OBJECT
public:
    CTabDictionariesMode(TaskBuilderSettings& settings, QWidget* parent = nullptr);
    ~CTabDictionariesMode() override;

    void storePage() override;
    void loadPage() override;

private:
    QPlainTextEdit* m_patterns;
    QCheckBox* m_usePhrase;
};
