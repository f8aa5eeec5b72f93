#include "CMainFrame.h"
#include "COrvandelView.h"
#include "CPreferencesCommands.h"
#include "DDesktop.h"
#include "DDlgBaner.h"
#include "DNewsWatcher.h"
#include "DOutsideChanges.h"
#include "DStartUpdates.h"
#include "DVendorPages.h"
#include "app/DAppCore.h"
#include "app/DAppState.h"
#include "base/DDataFolderLock.h"
#include "base/DPaths.h"
#include "base/DQuitSignals.h"
#include "base/DSettingsAutosave.h"
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A problem at start is told once and the program runs on: with the defaults for settings
// that could not be read, with empty lists for a database that could not be opened.
void tellProblem(QWidget* parent, const QString& objectName, QMessageBox::Icon icon,
                 const QString& text) {
    auto* box = new QMessageBox(icon, u"Orvandel"_s, text, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    qWarning("%s", qUtf8Printable(text));
}

}  // namespace

int main(int argc, char** argv) {
    // The news dialog's browser pane shares its graphics context with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium refuses to start its sandbox as root and takes the whole program down with it: as
    // root the pane runs without the sandbox, and says so once.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qWarning("Running as root: the news pane's browser runs without its sandbox.");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Orvandel"_s);
    QApplication::setApplicationVersion(QStringLiteral(ORVANDEL_VERSION));
    // Matches the installed orvandel.desktop, so the desktop shows the window with its entry.
    QGuiApplication::setDesktopFileName(u"orvandel"_s);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(u":/icons/orvandel-%1.png"_s.arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
    QStringList args = QApplication::arguments();
    QString pathError;
    const DPaths paths = DPaths::fromArguments(args, &pathError);

    DSettingsStore settings(paths.settingsFile());
    const bool settingsRead = settings.load();
    // Every change is written shortly after it is made; a failure is told once (a file that
    // could not be read has been told about already).
    DSettingsAutosave autosave(settings);
    bool saveFailureTold = !settingsRead;

    // The core lives for the whole run and is handed to the window; the window goes first,
    // then the core (the state writes the task builder settings, the manager stops its
    // worker, the database closes). The manager's options and statistics are written once the
    // window has closed.
    int status = 0;
    {
        DAppCore core(paths, settings);
        DDatabase& database = core.database();
        DManagerActiveTaskList& manager = core.manager();
        DAppState& state = core.state();
        DDesktop desktop;
        const DVendorPages vendor(settings);

        auto* view = new COrvandelView(state, manager, desktop, vendor);
        DDataFolderLock listLock(paths.dataDir);
        view->setListLock(&listLock);
        // The banner along the view's bottom edge.
        if (view->layout())
            view->layout()->addWidget(new DDlgBaner(settings, paths.dataDir, desktop));
        CMainFrame window(settings, desktop, vendor, view, view->resultsPane());
        const DPreferencesContext context{manager, state, settings, desktop};
        auto* preferences = new CPreferencesCommands(window, context);
        // What orvandel-cli changes in the same data folder shows here too.
        new DOutsideChanges(window, *preferences, context);
        // The news command joins the menus before they are translated.
        DRssChannelList news(database, settings);
        DNewsWatcher newsWatcher(news, desktop, &window);
        preferences->retranslate();
        window.showWithPlacement();
        newsWatcher.start();
        DStartUpdates updates(&window, core);
        QTimer::singleShot(0, &window, [&] {
            if (updates.run())
                QApplication::exit(0);
        });

        QObject::connect(
            &autosave, &DSettingsAutosave::saveFailed, &window, [&](const QString& reason) {
                if (!std::exchange(saveFailureTold, true))
                    tellProblem(&window, u"settingsSaveError"_s, QMessageBox::Warning, reason);
            });
        // A kill, Ctrl+C or the end of the session ends the program as closing it does, so
        // everything below is saved; the session manager's save request writes at once.
        DQuitSignals quitSignals;
        QObject::connect(&quitSignals, &DQuitSignals::received, &window, [&] {
            window.close();
            QApplication::exit(0);
        });
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&] {
            state.save();
            manager.saveOptions();
            manager.saveStatistics();
            autosave.saveNow();
        });

        QTimer::singleShot(0, &window, [&] {
            if (!pathError.isEmpty())
                tellProblem(&window, u"argumentsWarning"_s, QMessageBox::Warning, pathError);
            if (!settingsRead)
                tellProblem(&window, u"settingsWarning"_s, QMessageBox::Warning,
                            settings.loadWarning());
            if (!database.isOpen())
                tellProblem(&window, u"databaseError"_s, QMessageBox::Critical,
                            database.openError());
        });
        status = QApplication::exec();
        manager.saveOptions();
        manager.saveStatistics();
    }
    QString saveError;
    if (!settings.save(&saveError)) {
        qWarning("%s", qUtf8Printable(saveError));
        QMessageBox::critical(nullptr, u"Orvandel"_s, saveError);
    }
    return status;
}
