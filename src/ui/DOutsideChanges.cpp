#include "DOutsideChanges.h"

#include "CDlgSearchList.h"
#include "CMainFrame.h"
#include "COrvandelView.h"
#include "CPreferencesCommands.h"
#include "app/DAppState.h"
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QApplication>
#include <QEvent>

using namespace Qt::StringLiterals;

DOutsideChanges::DOutsideChanges(CMainFrame& frame, CPreferencesCommands& commands,
                                 const DPreferencesContext& context)
    : QObject(&frame), m_frame(frame), m_commands(commands), m_context(context) {
    m_seenVersion = dataVersion();
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DOutsideChanges::check);
    frame.installEventFilter(this);
    if (frame.isActiveWindow())
        m_timer.start();
}

qint64 DOutsideChanges::dataVersion() const {
    DDatabase& db = m_context.manager.database();
    // Moves whenever another connection commits to the file; this process's own commits leave
    // it as it is.
    return db.isOpen() ? db.ExecScalar(u"PRAGMA data_version;"_s) : -1;
}

bool DOutsideChanges::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_frame && event->type() == QEvent::ActivationChange) {
        if (m_frame.isActiveWindow()) {
            check();
            m_timer.start();
        } else {
            m_timer.stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

int DOutsideChanges::check() {
    int changed = None;
    // Not while a dialog works on the list (a generation, the preferences): the next look
    // takes the changes in.
    if (QApplication::activeModalWidget())
        return changed;
    auto* view = qobject_cast<COrvandelView*>(m_frame.centralWidget());
    CDlgSearchList* results = view ? view->resultsPane() : nullptr;

    // What the user set here goes into the settings first, so that it stays on top of what
    // is read.
    if (view)
        view->storeView();
    m_context.app.save();
    if (m_context.settings.reloadIfChangedOnDisk()) {
        changed |= Settings;
        // The statistics counted by this run are kept; the options are the file's.
        const ManagerStatistics counted = m_context.manager.statistics();
        m_context.manager.loadOptions();
        m_context.manager.statistics() = counted;
        if (results)
            results->onColumnsChanged(m_context.manager.options().LV_Columns);
        const bool language = m_context.app.reloadTaskBuilder();
        if (view)
            view->loadView();
        if (language)
            m_commands.retranslate();
    }

    // Rows being deleted hold the database: the next look sees what others changed.
    if (m_context.manager.IsRemoving())
        return changed;
    const qint64 version = dataVersion();
    if (version != m_seenVersion) {
        // Zones first: the rows take their colours from them.
        m_context.manager.reloadZones();
        m_commands.refreshZones();
        changed |= Zones;
        if (!results || results->reloadRows()) {
            changed |= Rows;
            m_seenVersion = version;
        }
    }
    return changed;
}
