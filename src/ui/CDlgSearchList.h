#pragma once

#include "tasks/DTaskListObserver.h"

#include <QWidget>

class CDlgDetails;
class DColorListView;
class DDesktop;
class DManagerActiveTaskList;
class DResultsModel;
class DVendorPages;

// The results pane: one row per item of the active task list, kept current by the manager's
// notifications. Rows hold only their item's id and what they show; the items stay with the
// manager.
class CDlgSearchList : public QWidget, public DTaskListObserver {
    Q_OBJECT
public:
    CDlgSearchList(DManagerActiveTaskList& manager, DDesktop& desktop, const DVendorPages& vendor,
                   CDlgDetails* details, QWidget* parent = nullptr);
    ~CDlgSearchList() override;

    DColorListView* view() const { return m_view; }
    DResultsModel* model() const { return m_model; }
    quint32 columnMask() const { return m_columnMask; }
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }

    // The rows still being checked show "Stoped".
    void MarkStopped();
    // The items of all rows in row order, for the export.
    QList<const TaskItem*> itemsInRowOrder();

    void onTaskProgress(const QueryTask& task) override;
    void onTaskFailure(const QueryTask& task) override;
    void onTaskFinished(const QueryTask& task) override;
    void onItemAdded(TaskItem* item) override;
    void onListCleared() override;
    void onColumnsChanged(quint32 mask) override;
    void collectItems(QList<TaskItem*>& items) override;

    // What a click on a cell, the Delete key and a header click do.
    void clickCell(int row, int column);
    void deleteSelected();
    void clickHeader(int column);

private:
    void announceSelection();
    int selectedRow() const;
    int scaled(int width) const;
    int rowOfTask(const QueryTask& task) const;
    void selectRow(int row);

    DManagerActiveTaskList& m_manager;
    DDesktop& m_desktop;
    const DVendorPages& m_vendor;
    CDlgDetails* m_details;
    DResultsModel* m_model;
    DColorListView* m_view;
    quint32 m_columnMask = 0xFFFFFFFF;
    int m_sortColumn = 0;
    bool m_sortAscending = false;
};
