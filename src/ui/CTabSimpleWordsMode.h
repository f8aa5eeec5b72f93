#pragma once

#include "CTabModePage.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;

// The Simple words page: words whose ordered selections become names.
class CTabSimpleWordsMode : public CTabModePage {
    Q_OBJECT
public:
    CTabSimpleWordsMode(TaskBuilderSettings& settings, QWidget* parent = nullptr);
    ~CTabSimpleWordsMode() override;

    void storePage() override;
    void loadPage() override;

private:
    QPlainTextEdit* m_words;
    QComboBox* m_alternatives;
    QCheckBox* m_useAll;
};
