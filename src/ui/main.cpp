#include "app/DPaths.h"
#include "app/DSettingsStore.h"
#include "storage/DDatabase.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Orvandel"_s);
    QStringList args = QApplication::arguments();
    QString pathError;
    const DPaths paths = DPaths::fromArguments(args, &pathError);

    DSettingsStore settings(paths.settingsFile());
    const bool settingsRead = settings.load();
    DDatabase database(paths.databaseFile());

    QMainWindow window;
    window.setObjectName(u"mainWindow"_s);
    window.setWindowTitle(u"Orvandel"_s);
    window.resize(900, 650);
    window.show();

    QTimer::singleShot(0, &window, [&] {
        if (!pathError.isEmpty())
            tellProblem(&window, u"argumentsWarning"_s, QMessageBox::Warning, pathError);
        if (!settingsRead)
            tellProblem(&window, u"settingsWarning"_s, QMessageBox::Warning,
                        settings.loadWarning());
        if (!database.isOpen())
            tellProblem(&window, u"databaseError"_s, QMessageBox::Critical, database.openError());
    });
    const int status = QApplication::exec();
    database.close();
    QString saveError;
    if (!settings.save(&saveError))
        qWarning("%s", qUtf8Printable(saveError));
    return status;
}
