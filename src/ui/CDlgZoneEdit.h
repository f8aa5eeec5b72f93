#pragma once

#include "storage/Zone.h"

#include <QDialog>

class DDesktop;
class DLanguageTranslator;
class QCheckBox;
class QLineEdit;
class QPushButton;

// Adds or edits one zone: its name, WHOIS server (host[:port]), minimum name length, colour and
// selection. OK refuses input the lookups could not use, with a message saying why.
class CDlgZoneEdit : public QDialog {
    Q_OBJECT
public:
    // A zone with an empty name is a new one; an existing zone keeps its name.
    CDlgZoneEdit(const Zone& zone, DDesktop& desktop, DLanguageTranslator& translator,
                 QWidget* parent = nullptr);

    Zone zone() const;
    void setColour(int colour);
    // Why the input cannot be stored; empty when it can.
    QString problem() const;
    static QString problemOf(const Zone& zone);

    void accept() override;

private:
    void pickColour();

    Zone m_zone;
    DDesktop& m_desktop;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_rdap = nullptr;
    QLineEdit* m_minLength = nullptr;
    QPushButton* m_colour = nullptr;
    QCheckBox* m_selected = nullptr;
};
