#pragma once

#include "CTabModePage.h"

class QPlainTextEdit;

// The Direct page: a plain list of names, one per line.
class CTabDirectMode : public CTabModePage {
    Q_OBJECT
public:
    CTabDirectMode(TaskBuilderSettings& settings, QWidget* parent = nullptr);
    ~CTabDirectMode() override;

    void storePage() override;
    void loadPage() override;

private:
    QPlainTextEdit* m_domains;
};
