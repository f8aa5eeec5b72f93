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

// Every translated text of a widget or action remembers, in two properties, the built-in text
// it came from and the text it was given. While the text shown is still the one given, the next
// language starts again from the built-in text; a text the program set since then is the new
// built-in text. So any switch gives exactly the new language's texts, however often a window
// meets the same text.
QString relabel(DLanguageTranslator& translator, QObject* object, const QByteArray& slot,
                const QString& current) {
    const QByteArray sourceName = "_orvandelSource_" + slot;
    const QByteArray shownName = "_orvandelShown_" + slot;
    QString source = current;
    const QVariant shown = object->property(shownName.constData());
    if (shown.isValid() && shown.toString() == current) {
        source = object->property(sourceName.constData()).toString();
    }
    const QString result = source.isEmpty() ? source : translator.translate(source);
    object->setProperty(sourceName.constData(), source);
    object->setProperty(shownName.constData(), result);
    return result;
}

QByteArray indexed(const char* slot, int index) {
    return QByteArray(slot) + QByteArray::number(index);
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
        const QString shown = relabel(translator, view, indexed("header", section), text);
        if (shown != text) {
            model->setHeaderData(section, Qt::Horizontal, shown);
        }
    }
}

void translateWidget(DLanguageTranslator& translator, QWidget* widget) {
    if (!widget->toolTip().isEmpty()) {
        widget->setToolTip(relabel(translator, widget, "toolTip", widget->toolTip()));
    }
    if (!widget->statusTip().isEmpty()) {
        widget->setStatusTip(relabel(translator, widget, "statusTip", widget->statusTip()));
    }
    if (widget->isWindow() && !widget->windowTitle().isEmpty()) {
        widget->setWindowTitle(relabel(translator, widget, "windowTitle", widget->windowTitle()));
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setTabText(i, relabel(translator, tabs, indexed("tab", i), tabs->tabText(i)));
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        translateHeader(translator, view);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (!combo->isEditable()) {
            const QSignalBlocker block(combo);
            for (int i = 0; i < combo->count(); ++i) {
                combo->setItemText(
                    i, relabel(translator, combo, indexed("item", i), combo->itemText(i)));
            }
        }
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // The user's text stays; only the hint shown while the box is empty is translated.
        line->setPlaceholderText(relabel(translator, line, "placeholder", line->placeholderText()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlaceholderText(
            relabel(translator, plain, "placeholder", plain->placeholderText()));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(relabel(translator, label, "text", label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(relabel(translator, button, "text", button->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(relabel(translator, group, "title", group->title()));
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
    // A tooltip of its own (given by the program, or by an earlier pass) is relabelled on its
    // own.
    const QString tip = action->toolTip();
    const bool ownTip =
        action->property("_orvandelShown_toolTip").isValid() || tip != automaticTip(action->text());
    action->setText(relabel(translator, action, "text", action->text()));
    // A tip that repeats the text is written from the new text (a tip once set no longer
    // follows the text by itself).
    action->setToolTip(ownTip ? relabel(translator, action, "toolTip", tip)
                              : automaticTip(action->text()));
    action->setStatusTip(relabel(translator, action, "statusTip", action->statusTip()));
    if (QMenu* menu = action->menu()) {
        for (QAction* item : menu->actions()) {
            translateAction(translator, item);
        }
    }
}

}  // namespace DWindowTranslator
