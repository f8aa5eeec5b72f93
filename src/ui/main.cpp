#include "CMainFrame.h"
#include "COrvandelView.h"
#include "DDesktop.h"
#include "DVendorPages.h"
#include "app/DAppState.h"
#include "app/DPaths.h"
#include "app/DSettingsStore.h"
#include "lookup/DManagerActiveTaskList.h"
#include "lookup/WhoisServerDefaults.h"
#include "storage/DDatabase.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Orvandel"_s);
    QApplication::setApplicationVersion(QStringLiteral(ORVANDEL_VERSION));
    QStringList args = QApplication::arguments();
    QString argumentError;
    const DPaths paths = DPaths::fromArguments(args, &argumentError);
    if (!argumentError.isEmpty()) {
        QMessageBox::critical(nullptr, u"Orvandel"_s, argumentError);
        return 2;
    }
    QDir().mkpath(paths.configDir);
    QDir().mkpath(paths.dataDir);

    DSettingsStore settings(paths.settingsFile());
    settings.load();
    if (!settings.loadWarning().isEmpty()) {
        QMessageBox::warning(nullptr, u"Orvandel"_s, settings.loadWarning());
    }

    int exitCode = 0;
    {
        DDatabase db(paths.databaseFile());
        if (!db.isOpen()) {
            QMessageBox::critical(nullptr, u"Orvandel"_s,
                                  u"The database %1 cannot be opened: %2"_s.arg(
                                      paths.databaseFile(), db.openError()));
            return 1;
        }
        const WhoisServerDefaults defaults = WhoisServerDefaults::fromSettings(settings);
        DManagerActiveTaskList manager(db, settings, defaults);
        manager.Initialise();
        DAppState state(db, settings, defaults, manager);
        DDesktop desktop;
        const DVendorPages vendor(settings);

        auto* view = new COrvandelView(state, manager, desktop, vendor);
        CMainFrame frame(settings, desktop, vendor, view, view->resultsPane());
        frame.showWithPlacement();
        exitCode = QApplication::exec();
    }
    QString saveError;
    if (!settings.save(&saveError)) {
        QMessageBox::warning(nullptr, u"Orvandel"_s,
                             u"The settings could not be saved: %1"_s.arg(saveError));
    }
    return exitCode;
}
