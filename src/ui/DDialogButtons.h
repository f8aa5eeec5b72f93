#pragma once

class QBoxLayout;
class QDialog;

// Adds an "OK" (the default button) and a "Cancel" button at the end of a dialog's layout,
// accepting and rejecting the dialog.
void addOkCancelButtons(QDialog* dialog, QBoxLayout* layout);
