#pragma once

class DLanguageTranslator;
class QAction;
class QWidget;

// Passes the texts a window shows through the translator, so that an open window can be
// re-labelled into another language (or back into English) in place.
namespace DWindowTranslator {

// The widget and, first, every widget below it that is not a window of its own: labels,
// buttons, group boxes, tabs, list headers, combo box items, tooltips, status tips and the
// actions of menus and toolbars. Edit boxes keep the user's text; only their empty-box hints
// are translated.
void translateTree(DLanguageTranslator& translator, QWidget* widget);
void translateAction(DLanguageTranslator& translator, QAction* action);

}  // namespace DWindowTranslator
