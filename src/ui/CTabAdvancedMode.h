#pragma once

#include "CTabModePage.h"
#include "generation/TaskBuilderSettings.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// The Advanced page: groups of words, each with the place in a name where its words may stand.
class CTabAdvancedMode : public CTabModePage {
    Q_OBJECT
public:
    CTabAdvancedMode(TaskBuilderSettings& settings, QWidget* parent = nullptr);
    ~CTabAdvancedMode() override;

    void storePage() override;
    void loadPage() override;

    static QString positionText(quint32 position);

    void addGroup();
    void deleteGroup();
    void applyGroup();

private:
    void showGroup(int index);
    TaskBuilderGroup editorGroup() const;

    QList<TaskBuilderGroup> m_groups;  // in list order
    QListWidget* m_list;
    QLineEdit* m_words;
    QComboBox* m_position;
    QCheckBox* m_optional;
};
