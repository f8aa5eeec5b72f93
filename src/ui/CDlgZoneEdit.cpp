/*
 * Builds the zone form from a Zone, reads the fields back into a copy of that zone, and checks the
 * copy before OK may close the dialog. The colour lives in the copy m_zone as 0x00BBGGRR and
 * changes only through setColour, which also repaints the button. The text fields are read fresh
 * by zone(), so problem() and accept() judge what is typed now. problemOf checks the name, then
 * the minimum length, then the WHOIS server, then the RDAP address, and returns the first message
 * that applies.
 */
#include "CDlgZoneEdit.h"

#include "DDesktop.h"
#include "DDialogButtons.h"
#include "DResultsModel.h"
#include "DWindowTranslator.h"
#include "storage/ZoneTable.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// 0x00BBGGRR, as the zone table keeps colours.
QColor colourOf(int value) {
    // The low byte is red: 0x0000FF gives pure red and 0xFF0000 gives pure blue; bits above 23 are
    // ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The inverse of colourOf; the result never exceeds 0xFFFFFF because each channel is 0 to 255.
int valueOf(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

bool isPort(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt accepts a leading plus, so "+43" would parse; it is refused here so that a port is
    // plain digits, and an empty string fails to parse.
    return ok && port >= 1 && port <= 65535 && !text.startsWith(u'+');
}

// A host name, an IPv4 address or a bracketed IPv6 address, each with an optional ":port".
bool isServer(const QString& server) {
    // Each label is 1 to 63 letters, digits or hyphens and does not start or end with a hyphen;
    // the lookahead caps the whole name at 253 characters, and one trailing dot is allowed.
    static const QRegularExpression hostName(
        u"^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        u"(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"_s);
    QString host = server;
    // Brackets mark an IPv6 address, whose colons would otherwise be taken for the port separator:
    // "[2001:db8::1]:43" gives the address between the brackets and port 43 after them.
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        if (close < 0) {
            return false;
        }
        const QString rest = server.mid(close + 1);
        // After the closing bracket there may be nothing, or ":" followed by a valid port.
        if (!rest.isEmpty() && !(rest.startsWith(u':') && isPort(rest.mid(1)))) {
            return false;
        }
        // An IPv4 address inside brackets fails here, since only the IPv6 protocol is accepted.
        return QHostAddress(server.mid(1, close - 1)).protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Without brackets the first colon splits off the port, so an unbracketed IPv6 address such as
    // "::1" fails the port check.
    const qsizetype colon = server.indexOf(u':');
    if (colon >= 0) {
        if (!isPort(server.mid(colon + 1))) {
            return false;
        }
        host = server.left(colon);
    }
    // An IPv4 address also passes as a host name, because digits and dots fit the label pattern.
    return hostName.match(host).hasMatch();
}

}  // namespace

CDlgZoneEdit::CDlgZoneEdit(const Zone& zone, DDesktop& desktop, DLanguageTranslator& translator,
                           QWidget* parent)
    : QDialog(parent), m_zone(zone), m_desktop(desktop) {
    setObjectName(u"zoneEditDialog"_s);
    // An empty name means a new zone: the name field is editable only then, and the minimum
    // length, selection and colour start at 1, checked and white instead of the zone's values.
    const bool adding = zone.name_zone.isEmpty();
    setWindowTitle(adding ? u"Add Zone"_s : u"Edit Zone"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(zone.name_zone, this);
    m_name->setObjectName(u"zoneName"_s);
    m_name->setPlaceholderText(u"for example .io"_s);
    m_name->setEnabled(adding);
    m_server = new QLineEdit(zone.whois_server, this);
    m_server->setObjectName(u"zoneServer"_s);
    m_server->setPlaceholderText(u"for example whois.nic.io:43"_s);
    m_rdap = new QLineEdit(zone.rdap_url, this);
    m_rdap->setObjectName(u"zoneRdap"_s);
    m_rdap->setPlaceholderText(u"optional, for example https://rdap.nic.io/"_s);
    m_minLength = new QLineEdit(QString::number(adding ? 1 : zone.min_length), this);
    m_minLength->setObjectName(u"zoneMinLength"_s);
    m_colour = new QPushButton(u"Colour..."_s, this);
    m_colour->setObjectName(u"zoneColour"_s);
    m_selected = new QCheckBox(u"Selected"_s, this);
    m_selected->setObjectName(u"zoneSelected"_s);
    m_selected->setChecked(adding || zone.is_selected != 0);
    form->addRow(new QLabel(u"Zone:"_s, this), m_name);
    form->addRow(new QLabel(u"Whois server:"_s, this), m_server);
    form->addRow(new QLabel(u"RDAP service:"_s, this), m_rdap);
    form->addRow(new QLabel(u"Minimum length:"_s, this), m_minLength);
    form->addRow(new QLabel(u"Colour:"_s, this), m_colour);
    form->addRow(QString(), m_selected);
    layout->addLayout(form);
    addOkCancelButtons(this, layout);
    setMinimumWidth(360);
    connect(m_colour, &QPushButton::clicked, this, &CDlgZoneEdit::pickColour);
    // Comes after m_colour is created, since setColour styles that button.
    setColour(adding ? 0xFFFFFF : zone.colour);
    // Runs last so that the translation reaches every label and button made above.
    DWindowTranslator::translateTree(translator, this);
}

void CDlgZoneEdit::setColour(int colour) {
    // Masks to 24 bits so that the stored value stays in 0x00BBGGRR form whatever is passed in.
    m_zone.colour = colour & 0xFFFFFF;
    const QColor shown = DResultsModel::rowColour(m_zone.colour);
    m_colour->setStyleSheet(u"background-color: %1; color: black;"_s.arg(shown.name()));
}

void CDlgZoneEdit::pickColour() {
    if (const std::optional<QColor> colour =
            m_desktop.chooseColour(this, colourOf(m_zone.colour))) {
        setColour(valueOf(*colour));
    }
}

Zone CDlgZoneEdit::zone() const {
    // Starts from m_zone so that the id, the colour and any other fields not on the form carry
    // over.
    Zone zone = m_zone;
    // Lowered so that ".IO" is stored as ".io", which matches problemOf's lowercase-only pattern.
    zone.name_zone = m_name->text().trimmed().toLower();
    zone.whois_server = m_server->text().trimmed();
    zone.rdap_url = m_rdap->text().trimmed();
    bool ok = false;
    zone.min_length = m_minLength->text().trimmed().toInt(&ok);
    // Text that is not a number becomes -1, which problemOf then reports as out of range.
    if (!ok) {
        zone.min_length = -1;
    }
    zone.is_selected = m_selected->isChecked() ? 1 : 0;
    return zone;
}

QString CDlgZoneEdit::problemOf(const Zone& zone) {
    static const QRegularExpression zoneName(u"^\\.[a-z0-9-]+(\\.[a-z0-9-]+)*$"_s);
    // Requires a leading dot and dot-separated labels of lowercase letters, digits or hyphens:
    // ".co.uk" passes, while "io" and ".io." do not.
    if (!zone.name_zone.startsWith(u'.') || !zoneName.match(zone.name_zone).hasMatch()) {
        return u"The zone must start with \".\" followed by its name, for example .io."_s;
    }
    if (zone.min_length < 1 || zone.min_length > 63) {
        return u"The minimum length must be a number from 1 to 63."_s;
    }
    // Empty server and RDAP fields are allowed; only non-empty ones are checked.
    if (!zone.whois_server.isEmpty() && !isServer(zone.whois_server)) {
        return u"The WHOIS server must be a host name or an address, optionally followed by "
               u"\":\" and a port, for example whois.nic.io or whois.nic.io:43."_s;
    }
    // An RDAP address that the zone table cannot normalise comes back empty and is refused.
    if (!zone.rdap_url.isEmpty() && ZoneTable::normalisedRdapUrl(zone.rdap_url).isEmpty()) {
        return u"The RDAP service must be an http or https base URL, for example "
               u"https://rdap.nic.io/."_s;
    }
    return {};
}

QString CDlgZoneEdit::problem() const {
    return problemOf(zone());
}

void CDlgZoneEdit::accept() {
    const QString why = problem();
    // When there is a problem, the dialog stays open and shows the message, so the caller only
    // ever sees accepted input.
    if (!why.isEmpty()) {
        m_desktop.showError(this, u"Zones"_s, why);
        return;
    }
    QDialog::accept();
}
