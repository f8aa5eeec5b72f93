/*
 * Collects one proxy's type, host, port, user and password. On OK it refuses to close until any
 * type but Direct has a usable host and port. proxy() stores the combo box index as the type
 * number and compares it with PROXYTYPE_NOPROXY, while typeChanged and password() treat index 0 as
 * Direct. The entries' order must therefore follow the type numbering. For Direct every text field
 * is disabled, and proxy() and password() return no host, user or password.
 */
#include "DProxyAddDlg.h"

#include "DDialogButtons.h"
#include "DWindowTranslator.h"
#include "base/AnsiText.h"
#include "base/HostPort.h"
#include "l10n/DLanguageTranslator.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DProxyAddDlg::DProxyAddDlg(DLanguageTranslator& translator, QWidget* parent)
    : QDialog(parent), m_translator(translator) {
    setObjectName(u"proxyAddDialog"_s);
    setWindowTitle(u"Add Proxy"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_type = new QComboBox(this);
    m_type->setObjectName(u"proxyType"_s);
    m_type->addItems({u"Direct"_s, u"SOCKS 4"_s, u"SOCKS 4A"_s, u"SOCKS 5"_s, u"HTTP"_s});
    m_host = new QLineEdit(this);
    m_host->setObjectName(u"proxyHost"_s);
    m_port = new QLineEdit(this);
    m_port->setObjectName(u"proxyPort"_s);
    // At most five digits, so a value such as 99999 can still be typed; accept checks the 1 to
    // 65535 range.
    m_port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,5}"_s), m_port));
    m_user = new QLineEdit(this);
    m_user->setObjectName(u"proxyUser"_s);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"proxyPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(new QLabel(u"Type:"_s, this), m_type);
    form->addRow(new QLabel(u"Host:"_s, this), m_host);
    form->addRow(new QLabel(u"Port:"_s, this), m_port);
    form->addRow(new QLabel(u"User:"_s, this), m_user);
    form->addRow(new QLabel(u"Password:"_s, this), m_password);
    layout->addLayout(form);
    m_problem = new QLabel(this);
    m_problem->setObjectName(u"proxyProblem"_s);
    m_problem->setStyleSheet(u"color: #b00000"_s);
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);
    addOkCancelButtons(this, layout);
    setMinimumWidth(320);

    connect(m_type, &QComboBox::currentIndexChanged, this, &DProxyAddDlg::typeChanged);
    // Index 0 is already current after addItems, so setting it emits no change signal. typeChanged
    // is therefore called directly to disable the fields for Direct.
    m_type->setCurrentIndex(0);
    typeChanged(0);
    // Runs after every child widget exists, so all of them are in the tree it walks.
    DWindowTranslator::translateTree(translator, this);
}

void DProxyAddDlg::typeChanged(int index) {
    const bool enabled = index > 0;
    for (QLineEdit* edit : {m_host, m_port, m_user, m_password}) {
        edit->setEnabled(enabled);
    }
}

ProxySettings DProxyAddDlg::proxy() const {
    ProxySettings proxy;
    // qMax turns the -1 that a combo box reports when nothing is current into type 0.
    proxy.type = qMax(0, m_type->currentIndex());
    if (proxy.type == PROXYTYPE_NOPROXY) {
        return proxy;
    }
    proxy.host = Ansi::fromWide(m_host->text().trimmed());
    proxy.port = m_port->text().toInt();
    proxy.user = Ansi::fromWide(m_user->text());
    // Authentication is asked for exactly when a user name was entered.
    proxy.use_auth = !proxy.user.isEmpty();
    return proxy;
}

QString DProxyAddDlg::password() const {
    // A password typed before switching to Direct is dropped.
    return m_type->currentIndex() > 0 ? m_password->text() : QString();
}

QString DProxyAddDlg::problem() const {
    // Empty while no problem is showing.
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void DProxyAddDlg::accept() {
    if (m_type->currentIndex() > 0 && !checkProxyHostPort(m_host->text(), m_port->text())) {
        m_problem->setText(
            m_translator.translate(u"The proxy needs a host and a port from 1 to 65535."_s));
        m_problem->show();
        (m_host->text().trimmed().isEmpty() ? m_host : m_port)->setFocus();
        return;
    }
    QDialog::accept();
}
