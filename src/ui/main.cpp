#include "app/DPaths.h"

#include <QApplication>
#include <QMainWindow>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Orvandel"_s);
    QStringList args = QApplication::arguments();
    const DPaths paths = DPaths::fromArguments(args);
    QMainWindow window;
    window.setWindowTitle(u"Orvandel"_s);
    window.resize(900, 650);
    window.show();
    return QApplication::exec();
}
