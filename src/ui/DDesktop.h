#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

// What the program asks of the desktop around it: the file dialogs, the colour picker, message
// boxes and opening web addresses. Tests put their own answers in its place.
class DDesktop {
public:
    struct SaveChoice {
        QString path;
        int filter = 0;  // index of the chosen file type
    };

    virtual ~DDesktop() = default;

    // The save-file dialog with the given filters ("Name (*.ext)"); none when cancelled.
    virtual std::optional<SaveChoice> chooseSaveFile(QWidget* parent, const QString& title,
                                                     const QString& initialName,
                                                     const QStringList& filters,
                                                     const QString& defaultSuffix);
    // The open-file dialog for an existing file; empty when cancelled.
    virtual QString chooseOpenFile(QWidget* parent, const QString& title,
                                   const QStringList& filters, const QString& defaultSuffix);
    // The colour picker; none when cancelled.
    virtual std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial);
    virtual void showError(QWidget* parent, const QString& title, const QString& text);
    // A yes-or-no question; true for yes. No is the default answer.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text);
    virtual void showAbout(QWidget* parent, const QString& title, const QString& text);
    // Opens a web address with the desktop's handler; a failure is not reported.
    virtual void openAddress(const QString& address);
};
