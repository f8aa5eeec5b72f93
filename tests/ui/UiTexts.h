#pragma once

#include <QSet>
#include <QString>

class QWidget;

// The user-interface texts a window shows (labels, buttons, tabs, list headers, combo box
// items, empty-box hints, menus, tooltips and status tips), for checking that a language file
// covers them.
QSet<QString> uiTexts(QWidget* window);
