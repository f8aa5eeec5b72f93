#include "DWindowTranslator.h"

#include "l10n/DLanguageTranslator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabBar>

namespace DWindowTranslator {

namespace {

QString translated(DLanguageTranslator& translator, const QString& text) {
    return text.isEmpty() ? text : translator.translate(text);
}

// The tooltip an action reports when none was set: its text without the shortcut, the
// mnemonic marks and a trailing ellipsis.
QString automaticTip(QString text) {
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0) {
        text.truncate(tab);
    }
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out.append(u'&');
                ++i;
            }
            continue;
        }
        out.append(text[i]);
    }
    while (out.endsWith(u'.')) {
        out.chop(1);
    }
    return out.trimmed();
}

void translateHeader(DLanguageTranslator& translator, QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (!model) {
        return;
    }
    for (int section = 0; section < model->columnCount(); ++section) {
        const QString text = model->headerData(section, Qt::Horizontal).toString();
        if (!text.isEmpty()) {
            model->setHeaderData(section, Qt::Horizontal, translator.translate(text));
        }
    }
}

void translateWidget(DLanguageTranslator& translator, QWidget* widget) {
    if (!widget->toolTip().isEmpty()) {
        widget->setToolTip(translator.translate(widget->toolTip()));
    }
    if (!widget->statusTip().isEmpty()) {
        widget->setStatusTip(translator.translate(widget->statusTip()));
    }
    if (widget->isWindow() && !widget->windowTitle().isEmpty()) {
        widget->setWindowTitle(translator.translate(widget->windowTitle()));
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setTabText(i, translated(translator, tabs->tabText(i)));
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        translateHeader(translator, view);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (!combo->isEditable()) {
            const QSignalBlocker block(combo);
            for (int i = 0; i < combo->count(); ++i) {
                combo->setItemText(i, translated(translator, combo->itemText(i)));
            }
        }
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // The user's text stays; only the hint shown while the box is empty is translated.
        line->setPlaceholderText(translated(translator, line->placeholderText()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlaceholderText(translated(translator, plain->placeholderText()));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(translated(translator, label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(translated(translator, button->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(translated(translator, group->title()));
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        translateAction(translator, menu->menuAction());
    }
    for (QAction* action : widget->actions()) {
        translateAction(translator, action);
    }
    widget->update();
}

}  // namespace

void translateTree(DLanguageTranslator& translator, QWidget* widget) {
    if (!widget) {
        return;
    }
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        // Menus are windows of their own but belong to the window that owns them.
        if (childWidget && (!childWidget->isWindow() || qobject_cast<QMenu*>(childWidget))) {
            translateTree(translator, childWidget);
        }
    }
    translateWidget(translator, widget);
}

void translateAction(DLanguageTranslator& translator, QAction* action) {
    if (!action || action->isSeparator()) {
        return;
    }
    // Read the tips first; a tooltip that only repeats the text follows it by itself.
    const QString tip = action->toolTip();
    const bool ownTip = tip != automaticTip(action->text());
    const QString status = action->statusTip();
    action->setText(translated(translator, action->text()));
    if (ownTip) {
        action->setToolTip(translated(translator, tip));
    }
    action->setStatusTip(translated(translator, status));
    if (QMenu* menu = action->menu()) {
        for (QAction* item : menu->actions()) {
            translateAction(translator, item);
        }
    }
}

}  // namespace DWindowTranslator
