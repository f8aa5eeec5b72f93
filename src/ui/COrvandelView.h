#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class CDlgDetails;
class CDlgSearchList;
class CListDomains;
class CTabModePage;
class DAppState;
class DDataFolderLock;
class DDesktop;
class DListReader;
class DManagerActiveTaskList;
class DVendorPages;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;

// The task builder: the four mode pages, the zone list and the generation options above, the
// results list and the details pane below. What the user sets here is copied into the task
// builder settings one second after the last change, before every "Add to list" and when
// the view goes.
class COrvandelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 180;

    COrvandelView(DAppState& app, DManagerActiveTaskList& manager, DDesktop& desktop,
                  const DVendorPages& vendor, QWidget* parent = nullptr);
    ~COrvandelView() override;

    CDlgSearchList* resultsPane() const { return m_results; }
    CDlgDetails* detailsPane() const { return m_details; }
    CTabModePage* page(int mode) const { return m_pages[mode]; }
    QTabWidget* tabs() const { return m_tabs; }

    // Reads the stored active task list into the manager (and so into the results list). A
    // short list is read at once; a long one is read on another thread and fills the list after
    // the window shows, the lookup and sort commands waiting until it is all in.
    void loadActiveList();
    bool readingList() const { return m_reader != nullptr; }
    // Lists of at most this many rows are read before the window shows.
    static constexpr int kReadAtOnce = 50000;

    void storeView();
    void loadView();
    // Runs the generation of a mode; returns the number of candidates accepted.
    quint32 addToList(int mode);
    // The data-folder lock held while a generation, a lookup or clearing changes the list; none
    // (the default) takes no lock.
    void setListLock(DDataFolderLock* lock) { m_listLock = lock; }
    void nextPage();
    // Writes the pages' count lines ("Generated 12 domains") anew in the current language.
    void retranslate();

    // The lookup commands (F5, Shift+F5) and Clear All, for the buttons and the menu.
    QAction* startAction() const { return m_startAction; }
    QAction* stopAction() const { return m_stopAction; }
    // Checks every name of the list again, answered or not.
    QAction* checkAllAction() const { return m_checkAllAction; }
    QAction* clearAction() const { return m_clearAction; }
    // Clear All: asks first when the list holds results.
    void clearAll();

    // The list and details heights, "list,details"; a stored value is applied at the first
    // show instead of the default (the list about three quarters).
    QString splitterState() const;
    void setSplitterState(const QString& state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* createStrip();
    void onTaskBuilder(int mode, int changed);
    void onTimer();
    void showCountLine(int mode);
    void setLookupRunning(bool running);
    void readListNow();
    void endReading(bool ok, const QString& error);
    static QLineEdit* numberEdit(const QString& name, QWidget* parent);
    // True while a lookup started here has work left; once it is over, lets its lock go.
    bool lookupHoldsList();
    // Takes the list lock, telling the user who holds it when it is taken.
    bool lockList();
    // Lets the lock go and tells the user, once, when a write to the database failed.
    void endListChange();

    DAppState& m_app;
    DManagerActiveTaskList& m_manager;
    QTimer m_timer;
    bool m_splitterPlaced = false;
    QList<int> m_storedSplitter;
    DDesktop& m_desktop;
    DDataFolderLock* m_listLock = nullptr;
    // A lookup started here holds the list lock until the manager says its work has ended.
    bool m_lookupHolds = false;
    // Why the last "Add to list" added nothing without generating (the list lock's holder).
    QString m_addRefusal;
    bool m_generating = false;
    bool m_lookupRunning = false;
    std::unique_ptr<DListReader> m_reader;  // while a long list is being read

    QTabWidget* m_tabs = nullptr;
    std::array<CTabModePage*, 4> m_pages{};
    CListDomains* m_zones = nullptr;
    QComboBox* m_hyphens = nullptr;
    QLineEdit* m_maxWords = nullptr;
    QLineEdit* m_maxResults = nullptr;
    QLineEdit* m_maxLength = nullptr;
    QCheckBox* m_allResults = nullptr;
    QCheckBox* m_acronyms = nullptr;
    QCheckBox* m_thesaurus = nullptr;
    QCheckBox* m_netSpeak = nullptr;
    QCheckBox* m_popular = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_clear = nullptr;
    QAction* m_startAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_checkAllAction = nullptr;
    QAction* m_clearAction = nullptr;
    QSplitter* m_splitter = nullptr;
    CDlgDetails* m_details = nullptr;
    CDlgSearchList* m_results = nullptr;
    // What each page's count line says: the count (-1: no line) and what follows it.
    struct CountLine {
        qint64 count = -1;
        bool withCount = true;
        QString tail;
        QString tip;
    };
    std::array<CountLine, 4> m_countLines{};
};
