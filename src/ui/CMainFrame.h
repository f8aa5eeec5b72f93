#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class CDlgSearchList;
class DDesktop;
class DLanguageTranslator;
class DSettingsStore;
class DVendorPages;
class QAction;
class QLabel;
class QProgressBar;
class QToolBar;

// The main window: menu bar, main and vendor toolbars, status bar, the task builder view as
// its client, the window placement kept between runs, and the commands of the menu.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The placement record as it is stored: 11 little-endian 32-bit values, 44 bytes.
    static constexpr int kPosDataSize = 44;
    enum ShowState { SHOW_NORMAL = 1, SHOW_MINIMIZED = 2, SHOW_MAXIMIZED = 3 };

    CMainFrame(DSettingsStore& settings, DDesktop& desktop, const DVendorPages& vendor,
               QWidget* client, CDlgSearchList* results, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Applies the stored placement (or the default, maximised) and shows the window.
    void showWithPlacement();
    QByteArray placementRecord() const;

    // The menu and toolbar commands, by the names tests use.
    QAction* action(const QString& name) const { return m_actions.value(name); }
    QToolBar* mainToolBar() const { return m_mainToolBar; }
    QToolBar* vendorToolBar() const { return m_vendorToolBar; }

    // Re-reads the focus and the clipboard and sets the enabled states of Cut, Copy and Paste.
    void updateCommandStates();

    void exportResults();
    // The language of the texts the window makes as it runs (the lookup's count line); the
    // texts built in are re-labelled by DWindowTranslator. retranslate() writes them anew.
    void setTranslator(const DLanguageTranslator* translator);
    void retranslate();
    // The placement fitted into the available area of the screen: no larger than it and
    // moved inside it.
    static QRect fitted(const QRect& placement, const QRect& available);

    // The status line and the lookup progress bar.
    QString statusLine() const;
    QProgressBar* progressBar() const { return m_progress; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* addCommand(const QString& name, const QString& text, const QString& help);
    void createCommands();
    void createMenus();
    void createToolBars();
    void editCommand(int which);
    void watchFocus(QWidget* old, QWidget* now);
    void savePlacement();
    void writePlacement();
    void restoreListLayout();
    void saveListLayout();
    void scheduleLookupProgress();
    void showLookupProgress();
    void showLookupRunning(bool running);
    bool resultsHaveFocus() const;
    // Whether Copy takes the selected rows rather than an edit box's selected text.
    bool copiesRows() const;

    const DLanguageTranslator* m_translator = nullptr;
    DSettingsStore& m_settings;
    DDesktop& m_desktop;
    const DVendorPages& m_vendor;
    CDlgSearchList* m_results;
    QHash<QString, QAction*> m_actions;
    QToolBar* m_mainToolBar = nullptr;
    QToolBar* m_vendorToolBar = nullptr;
    QLabel* m_ready = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer m_progressTimer;
    QTimer m_placementTimer;
    QElapsedTimer m_progressShown;
    QPointer<QWidget> m_editTarget;  // the last focused edit box
    bool m_placementSaved = false;
    QRect m_normalRect;  // the placement when neither maximised nor minimised
};
