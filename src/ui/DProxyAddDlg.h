#pragma once

#include "storage/ProxySettings.h"

#include <QDialog>

class DLanguageTranslator;
class QComboBox;
class QLabel;
class QLineEdit;

// The Add Proxy dialog: a type, and for any type but "Direct" a host, port, user and password.
// The password is masked as it is typed.
class DProxyAddDlg : public QDialog {
    Q_OBJECT
public:
    explicit DProxyAddDlg(DLanguageTranslator& translator, QWidget* parent = nullptr);

    // The proxy as entered; the password still in clear (the caller scrambles it).
    ProxySettings proxy() const;
    QString password() const;
    // Closes only over a proxy the lookup can use: a host and a port from 1 to 65535 unless
    // the type is "Direct"; else the reason shows in the dialog.
    void accept() override;
    QString problem() const;

private:
    void typeChanged(int index);

    QComboBox* m_type = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_problem = nullptr;
    DLanguageTranslator& m_translator;
};
