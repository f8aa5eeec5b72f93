/*
 * Wires the main window's preference commands to their handlers and carries what the preferences
 * dialog changes back into the window. The constructor connects each action the frame has to a
 * handler: the three openers open the dialog on their own tab, and the import action opens a file
 * chooser. It also gives the app's translator to the frame and to every zone list. The dialog from
 * createPreferences signals language and zone changes, which retranslate the window tree and
 * refill every zone list. openPreferences runs the dialog modally, deletes it, then saves the
 * manager's options and refreshes the results columns.
 */
#include "CPreferencesCommands.h"

#include "CDlgPreferences.h"
#include "CDlgSearchList.h"
#include "CListDomains.h"
#include "CMainFrame.h"
#include "COrvandelView.h"
#include "DDesktop.h"
#include "DWindowTranslator.h"
#include "app/DAppState.h"
#include "storage/ProxyFile.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStatusBar>

using namespace Qt::StringLiterals;

CPreferencesCommands::CPreferencesCommands(CMainFrame& frame, const DPreferencesContext& context)
    : QObject(&frame), m_frame(frame), m_context(context) {
    // Each entry pairs an action's object name with the dialog tab it opens; an action the frame
    // does not have is skipped without error.
    const struct {
        const char16_t* action;
        int tab;
    } openers[] = {
        {u"actionPreferences", CDlgPreferences::TabSearch},
        {u"actionShowStatistics", CDlgPreferences::TabStatistic},
        {u"actionLanguages", CDlgPreferences::TabLanguages},
    };
    for (const auto& opener : openers) {
        if (QAction* action = m_frame.action(QString::fromUtf16(opener.action))) {
            const int tab = opener.tab;
            // The tab is copied into the lambda because the openers array is gone once the
            // constructor returns.
            connect(action, &QAction::triggered, this, [this, tab] { openPreferences(tab); });
        }
    }
    m_frame.setTranslator(&m_context.app.translator());
    // Only the zone lists that exist at this moment get the translator.
    for (CListDomains* zones : m_frame.findChildren<CListDomains*>()) {
        zones->setTranslator(&m_context.app.translator());
    }
    if (QAction* action = m_frame.action(u"actionImportProxies"_s)) {
        connect(action, &QAction::triggered, this, [this] {
            const QString path = m_context.desktop.chooseOpenFile(
                &m_frame, u"Select file"_s, {u"TXT (*.txt)"_s, u"All files (*.*)"_s}, u"txt"_s);
            // An empty path imports nothing.
            if (!path.isEmpty()) {
                importProxies(path);
            }
        });
    }
}

CDlgPreferences* CPreferencesCommands::createPreferences(int tab) {
    auto* dialog = new CDlgPreferences(m_context, tab, &m_frame);
    connect(dialog, &CDlgPreferences::languageChanged, this, &CPreferencesCommands::retranslate);
    // The chosen language is written at once, not only when the program ends.
    connect(dialog, &CDlgPreferences::languageChanged, this, [this] { m_context.app.save(); });
    connect(dialog, &CDlgPreferences::zonesChanged, this, &CPreferencesCommands::refreshZones);
    return dialog;
}

int CPreferencesCommands::openPreferences(int tab) {
    CDlgPreferences* dialog = createPreferences(tab);
    const int result = dialog->exec();
    // exec returns only once the dialog has closed, so it is deleted before the options are saved.
    delete dialog;
    // The Search page's options are written when the dialog closes; a rank check turned on or
    // off shows or hides its column.
    m_context.manager.saveOptions();
    if (auto* results = m_frame.findChild<CDlgSearchList*>()) {
        results->refreshColumns();
    }
    return result;
}

void CPreferencesCommands::importProxies(const QString& path) {
    QString error;
    const std::optional<QByteArray> bytes = readProxyFile(path, error);
    if (!bytes) {
        // Told, so that a file that was not read does not pass for an empty one.
        m_context.desktop.showError(
            &m_frame, u"Import proxies"_s,
            u"The file %1 could not be read: %2"_s.arg(QDir::toNativeSeparators(path), error));
        return;
    }
    // Every imported entry gets the SOCKS5 type; a database write error is reported, and the
    // summary is still shown in the status bar afterwards.
    const ProxyImportResult result =
        importProxyFile(*m_context.manager.proxies(), *bytes, PROXYTYPE_SOCKS5);
    if (!result.error.isEmpty())
        m_context.desktop.showError(&m_frame, u"Import proxies"_s,
                                    u"Cannot write the database: %1"_s.arg(result.error));
    m_frame.statusBar()->showMessage(result.summary());
}

void CPreferencesCommands::retranslate() {
    DWindowTranslator::translateTree(m_context.app.translator(), &m_frame);
    // The texts made of counts and words are written anew.
    m_frame.retranslate();
    // Only a central widget that is a COrvandelView gets its count lines rewritten; any other
    // central widget is left as it is.
    if (auto* view = qobject_cast<COrvandelView*>(m_frame.centralWidget())) {
        view->retranslate();
    }
}

void CPreferencesCommands::refreshZones() {
    for (CListDomains* list : m_frame.findChildren<CListDomains*>()) {
        list->fill();
    }
}
