/*
 * Gives the desktop's default answers. Each method runs a modal Qt dialog or a static message-box
 * helper. A cancel comes back as nullopt, an empty string or no action, and ask treats anything
 * but Yes as no.
 */
#include "DDesktop.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QUrl>

using namespace Qt::StringLiterals;

std::optional<DDesktop::SaveChoice> DDesktop::chooseSaveFile(QWidget* parent, const QString& title,
                                                             const QString& initialName,
                                                             const QStringList& filters,
                                                             const QString& defaultSuffix) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // The first filter is preselected; with an empty list value(0) gives an empty string.
    dialog.selectNameFilter(filters.value(0));
    dialog.setDefaultSuffix(defaultSuffix);
    // A name typed without an extension gets the one of the file type chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        // For "Text (*.txt)" star is 5 and end is 11, so the suffix is mid(8, 3), "txt". A filter
        // without "(*." or with nothing after the dot leaves the suffix unchanged.
        const qsizetype star = f.indexOf(u"(*.");
        const qsizetype end = f.indexOf(u')', star);
        if (star >= 0 && end > star + 3) {
            dialog.setDefaultSuffix(f.mid(star + 3, end - star - 3));
        }
    });
    // The caller asks before replacing a file, once the name is final.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(initialName);
    // An accepted dialog with no selected file also counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // indexOf gives -1 when the chosen filter text is not one of the given filters.
    return SaveChoice{dialog.selectedFiles().constFirst(),
                      static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))};
}

QString DDesktop::chooseOpenFile(QWidget* parent, const QString& title, const QStringList& filters,
                                 const QString& defaultSuffix) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> DDesktop::chooseColour(QWidget* parent, const QColor& initial) {
    const QColor colour = QColorDialog::getColor(initial, parent);
    // QColorDialog::getColor returns an invalid colour when the user cancels.
    if (!colour.isValid()) {
        return std::nullopt;
    }
    return colour;
}

void DDesktop::showError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

bool DDesktop::ask(QWidget* parent, const QString& title, const QString& text) {
    // No is the preselected button, so Enter alone answers no.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void DDesktop::showAbout(QWidget* parent, const QString& title, const QString& text) {
    // A box wide enough for its whole title: a message box sizes itself to the text only.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setObjectName(u"aboutBox"_s);
    box.setTextFormat(Qt::RichText);
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    // The title width plus 160 pixels, but at least 360, e.g. a 300-pixel title asks for 460
    // pixels.
    const int titleWidth = box.fontMetrics().horizontalAdvance(title) + 160;
    // A zero-height spacer across every column on a new bottom row forces that width. It is added
    // only when the box's layout is a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(
            new QSpacerItem(qMax(360, titleWidth), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

void DDesktop::openAddress(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}
