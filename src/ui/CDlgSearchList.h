#pragma once

#include "DLookupProgress.h"
#include "tasks/DTaskListObserver.h"

#include <QHash>
#include <QWidget>

class CDlgDetails;
class DColorListView;
class DDesktop;
class DManagerActiveTaskList;
class DResultsModel;
class DVendorPages;
class QAction;
class QMenu;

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
    // Stops the lookup, marks the rows and ends the run's counts as stopped.
    void stopLookup();
    const DLookupProgress& lookupProgress() const { return m_progress; }
    // The count line of the lookup, with its stages and the time left while it runs.
    QString lookupProgressLine() const;
    bool lookupRunning() const { return m_progress.isRunning(); }

    // The items of the selected rows, in row order; rows whose item is gone are left out.
    QList<TaskItem*> selectedItems() const;
    int selectedCount() const;
    // Puts the selected rows' domain names on the clipboard, one a line.
    void copySelectedNames();
    bool anyChecked() const;
    // The commands of the context menu, by object name.
    QAction* command(const QString& name) const { return m_commands.value(name); }
    QMenu* contextMenu() const { return m_menu; }

    // Column widths by column and the columns in the order shown, as comma-separated numbers
    // for the settings; restoring takes what is sound and leaves the rest as it is.
    QString columnWidthsState() const;
    QString columnOrderState() const;
    void restoreColumns(const QString& widths, const QString& order);
    // The items of all rows in row order, for the export.
    QList<const TaskItem*> itemsInRowOrder();
    // The database file the list is stored in.
    QString databasePath() const;

    void onTaskProgress(const QueryTask& task) override;
    void onTaskFailure(const QueryTask& task) override;
    void onTaskFinished(const QueryTask& task) override;
    void onItemAdded(TaskItem* item) override;
    void onListCleared() override;
    void onColumnsChanged(quint32 mask) override;
    void collectItems(QList<TaskItem*>& items) override;
    void onLookupIdle() override;

    // What a click on a cell, the Delete key and a header click do.
    void clickCell(int row, int column);
    void deleteSelected();
    void clickHeader(int column);

signals:
    void lookupRunningChanged(bool running);
    void lookupProgressChanged();
    // The work queued on the manager has all ended.
    void lookupIdle();

private:
    void announceSelection();
    int selectedRow() const;
    int scaled(int width) const;
    int rowOfTask(const QueryTask& task) const;
    void selectRow(int row);
    QList<int> selectedRows() const;
    void createCommands();
    void updateCommands();
    void endRun(DLookupProgress::End how);
    // Offers to keep the WHOIS servers the lookup learned from referrals as their zones' own.
    void offerLearnedServers();

    DManagerActiveTaskList& m_manager;
    DDesktop& m_desktop;
    const DVendorPages& m_vendor;
    CDlgDetails* m_details;
    DResultsModel* m_model;
    DColorListView* m_view;
    quint32 m_columnMask = 0xFFFFFFFF;
    int m_sortColumn = 0;
    bool m_sortAscending = false;
    DLookupProgress m_progress;
    bool m_stopping = false;
    QHash<QString, QAction*> m_commands;
    QMenu* m_menu = nullptr;
};
