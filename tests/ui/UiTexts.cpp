/*
 * Gathers the strings one window shows into a set. collect walks the widget tree depth first,
 * reading tool tips, status tips, the window title and the text each kind of widget shows.
 * addAction adds action texts, following submenus. add keeps only strings containing a letter, and
 * the set drops repeats.
 */
#include "UiTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>

namespace {

void add(QSet<QString>& texts, const QString& text) {
    // Values (numbers, host names) are not texts to translate.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })) {
        texts.insert(text);
    }
}

void addAction(QSet<QString>& texts, QAction* action) {
    if (action->isSeparator()) {
        return;
    }
    add(texts, action->text());
    add(texts, action->statusTip());
    // Submenus are followed through their own actions, so nested menu entries are included.
    if (action->menu()) {
        for (QAction* item : action->menu()->actions()) {
            addAction(texts, item);
        }
    }
}

void collect(QSet<QString>& texts, QWidget* widget) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Children that are windows of their own are skipped, except menus, which are popup
        // windows but whose entries belong to this window.
        if (w && (!w->isWindow() || qobject_cast<QMenu*>(w))) {
            collect(texts, w);
        }
    }
    add(texts, widget->toolTip());
    add(texts, widget->statusTip());
    if (widget->isWindow()) {
        add(texts, widget->windowTitle());
    }
    // Only the first matching kind is read, so each widget contributes through at most one of
    // these branches.
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            add(texts, tabs->tabText(i));
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        if (QAbstractItemModel* model = view->model()) {
            // Only the horizontal header titles are taken, not the cell contents.
            for (int i = 0; i < model->columnCount(); ++i) {
                add(texts, model->headerData(i, Qt::Horizontal).toString());
            }
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (!combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i) {
                add(texts, combo->itemText(i));
            }
        }
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        add(texts, line->placeholderText());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        add(texts, plain->placeholderText());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        add(texts, label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        add(texts, button->text());
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        add(texts, group->title());
    }
    for (QAction* action : widget->actions()) {
        addAction(texts, action);
    }
}

}  // namespace

// The window itself is passed to collect, so its own title and actions count too.
QSet<QString> uiTexts(QWidget* window) {
    QSet<QString> texts;
    collect(texts, window);
    return texts;
}
