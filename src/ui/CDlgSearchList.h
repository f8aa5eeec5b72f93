#pragma once

#include "DLookupProgress.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class CDlgDetails;
class DColorListView;
class DDesktop;
class DManagerActiveTaskList;
class DLanguageTranslator;
class QItemSelection;
struct ManagerOptions;
class DResultsFilter;
class DResultsModel;
class DVendorPages;
class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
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
    // The rows the filter bar lets through, as the view shows them.
    DResultsFilter* filter() const { return m_filter; }
    // Shows only the rows of one kind (DResultsFilter::Show) and, with text, the names that
    // hold it; the bar's buttons and box follow.
    void setFilter(int show, const QString& text);
    // "293 names", or "12 of 293 names shown" while the filter leaves rows out.
    QString shownCountText() const;
    // The language of the filter bar's count.
    void setTranslator(const DLanguageTranslator* translator);
    // The cells and the count follow a change of language.
    void retranslate();
    quint32 columnMask() const { return m_columnMask; }
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }

    // The rows still being checked show "Stoped".
    void MarkStopped();
    // Stops the lookup, marks the rows and ends the run's counts as stopped.
    void stopLookup();
    // While the stored list is still coming in, a sort or a reload waits and the count line
    // says so.
    void setReadingList(bool reading);
    bool readingList() const { return m_reading; }
    // Selections at least this long are deleted from the file on another thread, the rows
    // gone from the list at once; a lookup, sort or clear waits until the file is written.
    static constexpr int kDeleteInBackground = 1000;
    bool deleting() const;
    // Lists at least this long are sorted over turns of the event loop.
    static constexpr int kSortInTurns = 200000;
    // Whether a sort of a long list is still to be put in place.
    bool sorting() const { return m_sortsPending > 0; }
    const DLookupProgress& lookupProgress() const { return m_progress; }
    // The count line of the lookup, with its stages and the time left while it runs.
    QString lookupProgressLine(const DLanguageTranslator* translator = nullptr) const;
    bool lookupRunning() const { return m_progress.isRunning(); }

    // The items of the selected rows, in row order; rows whose item is gone are left out.
    QList<TaskItem*> selectedItems() const;
    int selectedCount() const;
    // Whether a selected row passes the test (given the row of the model).
    bool anySelectedRow(const std::function<bool(int)>& test) const;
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
    // The items of all rows in row order.
    QList<const TaskItem*> itemsInRowOrder();
    // What the export takes: the selected rows when several are selected, else every row the
    // filter shows, in the order shown.
    QList<const TaskItem*> itemsToExport();
    // The database file the list is stored in.
    QString databasePath() const;

    void onTaskProgress(const QueryTask& task) override;
    void onTaskFailure(const QueryTask& task) override;
    void onTaskFinished(const QueryTask& task) override;
    void onItemAdded(TaskItem* item) override;
    void onListCleared() override;
    void onColumnsChanged(quint32 mask) override;
    // The columns shown for the stored mask: the mask the user chose, or when none was chosen
    // every column but the rank columns whose checks are off.
    static quint32 shownColumns(quint32 mask, const ManagerOptions& options);
    // Shows the columns again after the options changed (a rank check turned on or off).
    void refreshColumns();
    void collectItems(QList<TaskItem*>& items) override;
    void onLookupIdle() override;

    // What a click on a cell, the Delete key and a header click do.
    void clickCell(int row, int column);
    void deleteSelected();
    void clickHeader(int column);
    // Reads the list again as it is stored (another process changed it), in the order shown;
    // false while a lookup runs.
    bool reloadRows();

signals:
    void lookupRunningChanged(bool running);
    void lookupProgressChanged();
    // The work queued on the manager has all ended.
    void lookupIdle();
    // Deleted rows started or finished leaving the file (deleting()).
    void deletingChanged();

private:
    void announceSelection();
    // Every range of the selection spans all columns.
    bool selectionOfWholeRows(const QItemSelection& selection) const;
    // The row when exactly one row is selected, else -1.
    int singleSelectedRow() const;
    // A name DNS alone found registered, shown alone in the details pane, has its registry
    // record asked for: once per name in this run, one at a time.
    bool askDetailsOf(TaskItem* item);
    int selectedRow() const;
    int scaled(int width) const;
    int rowOfTask(const QueryTask& task) const;
    void selectRow(int row);
    QList<int> selectedRows() const;
    // What of the selection a sort keeps: the current row, and every selected row (by id), or
    // all rows.
    struct KeptSelection {
        qint32 current = -1;
        bool all = false;
        QList<qint32> ids;
    };
    KeptSelection keepSelection() const;
    // Puts the list in the order of the sort column at once.
    void putInOrder(const KeptSelection& kept);
    // Whether the rows stand as the manager's items do, one for one.
    bool rowsMirrorItems() const;
    // The rows after the manager's items were put in order (held) or read again: moved as the
    // order says when they mirrored the items, else made anew; the selection restored.
    void showOrder(bool held, bool mirrors, std::span<const quint32> order,
                   const KeptSelection& kept);
    // The next turn of a long list's sort: the next step of the keys' sort, or, once the order
    // is known, the order put in place. The keys were made of the list at listVersion() version.
    void sortInTurns(std::shared_ptr<DManagerActiveTaskList::SortKeys> keys, quint64 version,
                     const KeptSelection& kept, bool known = false);
    // Longer selections keep only their current row across a sort.
    static constexpr int kKeptSelection = 100000;
    void createCommands();
    void updateCommands();
    void endRun(DLookupProgress::End how);
    QWidget* createFilterBar();
    void showCount();
    // Offers to keep the WHOIS servers the lookup learned from referrals as their zones' own.
    void offerLearnedServers();

    DManagerActiveTaskList& m_manager;
    DDesktop& m_desktop;
    const DVendorPages& m_vendor;
    CDlgDetails* m_details;
    DResultsModel* m_model;
    DResultsFilter* m_filter;
    DColorListView* m_view;
    QButtonGroup* m_showButtons = nullptr;
    QLineEdit* m_filterText = nullptr;
    QLabel* m_count = nullptr;
    QTimer m_filterTimer;  // the text filter follows typing after a pause
    QTimer m_countTimer;   // the count follows a burst of rows once
    const DLanguageTranslator* m_translator = nullptr;
    quint32 m_columnMask = 0xFFFFFFFF;
    int m_sortColumn = 0;
    bool m_sortAscending = false;
    bool m_sorted = false;  // a header was clicked: the list is in m_sortColumn's order
    DLookupProgress m_progress;
    bool m_stopping = false;
    bool m_reading = false;
    int m_sortsPending = 0;
    QHash<QString, QAction*> m_commands;
    // The names whose record the details pane asked for, and the one it waits for (-1: none).
    QSet<qint32> m_detailsAsked;
    qint32 m_detailsAsking = -1;
    QMenu* m_menu = nullptr;
};
