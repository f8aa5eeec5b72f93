#pragma once

#include <QIcon>

// The pictures of the main toolbar and the menu, drawn at run time so that they look the
// same on every desktop.
class DCommandIcons {
public:
    enum class Kind { Export, Cut, Copy, Paste, About, Start, Stop, Clear, Free };
    static QIcon icon(Kind kind);
};
