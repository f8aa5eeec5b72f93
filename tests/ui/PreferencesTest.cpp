/*
 * Drives the preferences dialog's tabs, and the proxy and zone edit dialogs, through a UiHarness.
 * Each test builds the harness, seeding settings through a lambda when needed, then opens the
 * dialog on one tab. It works widgets found by object name and checks the manager's options, the
 * settings store, the stored tables and the main window's texts. The harness desktop collects
 * error and about messages and answers file and colour choices, so no real dialog blocks. The
 * language tests compare every text of a switched window with those of a window freshly started in
 * the same language.
 */
#include "UiHarness.h"
#include "UiTexts.h"
#include "support/WhoisFixtureServer.h"

#include "l10n/DLanguageTranslator.h"
#include "online/DRssChannelList.h"
#include "storage/ProxyList.h"
#include "storage/ServerLimits.h"
#include "storage/ZoneTable.h"
#include "ui/CDlgPreferences.h"
#include "ui/CDlgSearchList.h"
#include "ui/CDlgZoneEdit.h"
#include "ui/CListDomains.h"
#include "ui/CListLanguages.h"
#include "ui/CTabLanguages.h"
#include "ui/CTabModePage.h"
#include "ui/CTabServers.h"
#include "ui/CTabZones.h"
#include "ui/DColorListView.h"
#include "ui/DNewsWatcher.h"
#include "ui/DOptTabProxy.h"
#include "ui/DProxyAddDlg.h"
#include "ui/DResultsModel.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Finds a descendant by object name. When there is none it records a non-fatal failure naming the
// widget and returns null, so later checks in the same test still run.
template <typename T>
T* child(QObject* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The caller owns the created dialog, so it is deleted when the test ends or when the pointer is
// reassigned.
std::unique_ptr<CDlgPreferences> preferences(UiHarness& ui, int tab) {
    return std::unique_ptr<CDlgPreferences>(ui.preferences->createPreferences(tab));
}

// As a user's click: the button toggles and reports the click.
void click(QAbstractButton* button) {
    button->click();
}

// The first button of a dialog's button box with the role.
QAbstractButton* dialogButton(QDialog* dialog, QDialogButtonBox::ButtonRole role) {
    // Searches the first button box found under the dialog and returns its first button with the
    // role. It reports a failure and returns null when no button has that role.
    for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
        if (dialog->findChild<QDialogButtonBox*>()->buttonRole(b) == role)
            return b;
    ADD_FAILURE() << "no button of role " << role;
    return nullptr;
}

// Reads one column of the top-level rows in display order; the tests find rows by these texts.
QStringList columnTexts(QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        texts << list->topLevelItem(i)->text(column);
    }
    return texts;
}

// Reads the main view's zone list; when the view has no CListDomains, the null pointer stops the
// loop and the list is empty.
QStringList zoneListTexts(UiHarness& ui) {
    QStringList texts;
    auto* zones = ui.view->findChild<CListDomains*>();
    for (int i = 0; zones && i < zones->count(); ++i) {
        texts << zones->item(i)->text();
    }
    return texts;
}

}  // namespace

// Each command opens the dialog modally, so trigger() does not return until the dialog closes.
TEST(PreferencesTest, CommandsOpenTheirTab) {
    UiHarness ui;
    const struct {
        const char16_t* action;
        int tab;
    } cases[] = {
        {u"actionPreferences", CDlgPreferences::TabSearch},
        {u"actionShowStatistics", CDlgPreferences::TabStatistic},
        {u"actionLanguages", CDlgPreferences::TabLanguages},
    };
    for (const auto& c : cases) {
        int shown = -1;
        // A zero-delay timer fires inside the modal dialog's event loop. It notes the current tab
        // and rejects the dialog, which lets trigger() return; shown stays -1 if no modal dialog
        // was found.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CDlgPreferences*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = dialog->tabs()->currentIndex();
            dialog->reject();
        });
        ui.frame->action(QString::fromUtf16(c.action))->trigger();
        EXPECT_EQ(shown, c.tab) << QString::fromUtf16(c.action).toStdString();
    }
}

TEST(PreferencesTest, SearchTabChangesOptionsAtOnce) {
    // Seeds the settings before the harness reads them: lookup type 2, Alexa rank off, Google rank
    // on.
    UiHarness ui([](DSettingsStore& s) {
        s.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 2);
        s.openKey(u"Options"_s).writeDword(u"CheckAlexaRank"_s, 0);
        s.openKey(u"Options"_s).writeDword(u"CheckGoogleRank"_s, 1);
    });
    auto dialog = preferences(ui, CDlgPreferences::TabSearch);
    dialog->show();
    ManagerOptions& options = ui.manager->options();
    auto* dnsOnly = child<QCheckBox>(dialog.get(), u"checkDnsOnly"_s);
    auto* type = child<QComboBox>(dialog.get(), u"lookupType"_s);
    EXPECT_FALSE(dnsOnly->isChecked());
    // The seeded lookup type 2 shows as the combo's "RDAP" entry.
    EXPECT_EQ(type->currentText(), u"RDAP"_s);
    // Checking DNS-only sets lookup type 1 in the options and the combo at once, without OK.
    // Unchecking gives 0, not the 2 the test began with.
    click(dnsOnly);
    EXPECT_EQ(options.LookUpType, 1u);
    EXPECT_EQ(type->currentIndex(), 1);
    click(dnsOnly);
    EXPECT_EQ(options.LookUpType, 0u);

    auto* alexa = child<QCheckBox>(dialog.get(), u"checkAlexaRank"_s);
    auto* google = child<QCheckBox>(dialog.get(), u"checkGoogleRank"_s);
    EXPECT_FALSE(alexa->isChecked());
    EXPECT_TRUE(google->isChecked());
    click(alexa);
    click(google);
    // After one click on the spaces option, DomainNamesShowSpaces reads 0.
    click(child<QCheckBox>(dialog.get(), u"checkShowSpaces"_s));
    EXPECT_EQ(options.CheckAlexaRank, 1u);
    EXPECT_EQ(options.CheckGoogleRank, 0u);
    EXPECT_EQ(options.DomainNamesShowSpaces, 0u);

    auto* recheck = child<QSpinBox>(dialog.get(), u"spinRecheckDoubtful"_s);
    auto* dns = child<QSpinBox>(dialog.get(), u"spinDnsConcurrency"_s);
    // No RecheckDoubtful or WhoisPerServer was seeded, so these are the values shown without a
    // stored setting.
    EXPECT_EQ(recheck->value(), 2);
    EXPECT_EQ(child<QSpinBox>(dialog.get(), u"spinWhoisPerServer"_s)->value(), 2);
    EXPECT_EQ(dns->value(), 100);
    recheck->setValue(4);
    dns->setValue(250);
    // setValue has already written both figures to the Options key, so rejecting the dialog does
    // not undo them.
    dialog->reject();
    const DSettingsKey key = ui.settings.openKey(u"Options"_s);
    EXPECT_EQ(key.readDword(u"RecheckDoubtful"_s, 0), 4u);
    EXPECT_EQ(key.readDword(u"DnsConcurrency"_s, 0), 250u);
    EXPECT_EQ(options.CheckGoogleRank, 0u);  // Cancel keeps what was changed
}

// The engine's settings take the declared ranges, so a value the engine accepts is never shown
// as another one: a stored 0 of WhoisPerServer reads "no limit", not the minimum.
TEST(PreferencesTest, SearchTabSpinBoxesTakeTheDeclaredRanges) {
    // A stored 0 and a stored 50 test the low end of one range and the middle of another.
    UiHarness ui([](DSettingsStore& s) {
        s.openKey(u"Options"_s).writeDword(u"WhoisPerServer"_s, 0);
        s.openKey(u"Options"_s).writeDword(u"RecheckDoubtful"_s, 50);
    });
    auto dialog = preferences(ui, CDlgPreferences::TabSearch);
    const struct {
        QString name;
        int min;
        int max;
        int value;
        QString shown;
    } cases[] = {
        {u"RecheckDoubtful"_s, 0, 100, 50, u"50"_s},
        {u"WhoisPerServer"_s, 0, 1000, 0, u"no limit"_s},
        {u"DnsConcurrency"_s, 1, 500, 100, u"100"_s},
    };
    for (const auto& c : cases) {
        // Spin box object names are "spin" followed by the setting's name.
        auto* spin = child<QSpinBox>(dialog.get(), u"spin"_s + c.name);
        EXPECT_EQ(spin->minimum(), c.min) << c.name.toStdString();
        EXPECT_EQ(spin->maximum(), c.max) << c.name.toStdString();
        EXPECT_EQ(spin->value(), c.value) << c.name.toStdString();
        // text() shows the special value text, so WhoisPerServer's minimum of 0 reads "no limit".
        EXPECT_EQ(spin->text(), c.shown) << c.name.toStdString();
    }
    // The maximum is accepted and written to the settings as soon as the value changes.
    child<QSpinBox>(dialog.get(), u"spinWhoisPerServer"_s)->setValue(1000);
    EXPECT_EQ(ui.settings.openKey(u"Options"_s).readDword(u"WhoisPerServer"_s, 0), 1000u);
}

TEST(PreferencesTest, ListOptionsHideColumnsBeforeOkAndCancelKeepsThem) {
    UiHarness ui;
    ui.frame->show();
    DColorListView* view = ui.view->resultsPane()->view();
    // Check box "columnN" stands for view column ColRegistrar + N and for bit N of LV_Columns.
    const int googleColumn = DResultsModel::ColRegistrar + 7;
    EXPECT_TRUE(view->isColumnHidden(googleColumn)) << "its check is off";
    auto dialog = preferences(ui, CDlgPreferences::TabListOptions);
    dialog->show();
    EXPECT_FALSE(child<QCheckBox>(dialog.get(), u"column7"_s)->isChecked());
    // Setting bit 7 (0x80) gives 0x0FF, so the mask before was 0x07F. The column shows before the
    // dialog closes.
    click(child<QCheckBox>(dialog.get(), u"column7"_s));  // "Google Rank"
    EXPECT_FALSE(view->isColumnHidden(googleColumn));
    EXPECT_EQ(ui.manager->options().LV_Columns, 0x0FFu);
    // Clearing bit 0 turns 0x0FF into 0x0FE and hides the ColRegistrar column.
    click(child<QCheckBox>(dialog.get(), u"column0"_s));  // "Registrant"
    EXPECT_TRUE(view->isColumnHidden(DResultsModel::ColRegistrar));
    EXPECT_EQ(ui.manager->options().LV_Columns, 0x0FEu);
    // Rejecting keeps 0x0FE, both in the options and in the pane's column mask.
    dialog->reject();
    EXPECT_FALSE(view->isColumnHidden(googleColumn));
    EXPECT_EQ(ui.view->resultsPane()->columnMask(), 0x0FEu);
}

TEST(PreferencesTest, StatisticTabShowsCountersAsSignedNumbers) {
    UiHarness ui;
    // 0x80000000 is 2^31, which shown as a signed 32-bit number is -2147483648.
    ui.manager->statistics().TotalChecked = 0x80000000u;
    ui.manager->statistics().Registered = 7;
    auto dialog = preferences(ui, CDlgPreferences::TabStatistic);
    EXPECT_EQ(dialog->tabs()->currentIndex(), CDlgPreferences::TabStatistic);
    EXPECT_EQ(child<QLineEdit>(dialog.get(), u"statTotalChecked"_s)->text(), u"-2147483648"_s);
    EXPECT_EQ(child<QLineEdit>(dialog.get(), u"statRegistered"_s)->text(), u"7"_s);
    // A counter left untouched shows 0.
    EXPECT_EQ(child<QLineEdit>(dialog.get(), u"statAllTheWeb"_s)->text(), u"0"_s);
}

TEST(PreferencesTest, ProxyTabAddsDeletesAndNeverShowsPasswords) {
    UiHarness ui;
    auto dialog = preferences(ui, CDlgPreferences::TabProxy);
    DOptTabProxy* tab = dialog->proxyTab();

    // A fresh add dialog stands at "Direct": port disabled, proxy equal to a default
    // ProxySettings.
    DProxyAddDlg add(ui.state->translator());
    auto* port = child<QLineEdit>(&add, u"proxyPort"_s);
    auto* password = child<QLineEdit>(&add, u"proxyPassword"_s);
    EXPECT_FALSE(port->isEnabled());
    EXPECT_EQ(add.proxy(), ProxySettings{});  // "Direct": type 0, no host
    // Type index 4 enables the port field; the password field echoes masked.
    child<QComboBox>(&add, u"proxyType"_s)->setCurrentIndex(4);
    EXPECT_TRUE(port->isEnabled());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    child<QLineEdit>(&add, u"proxyHost"_s)->setText(u"127.0.0.1"_s);
    // The port field drops the letters, so "8a0b8c0" leaves "8080".
    QTest::keyClicks(port, u"8a0b8c0"_s);
    EXPECT_EQ(port->text(), u"8080"_s);
    child<QLineEdit>(&add, u"proxyUser"_s)->setText(u"me"_s);
    password->setText(u"s3cret"_s);
    // Stores the filled proxy with its password, then a default Direct proxy with no password.
    tab->storeProxy(add.proxy(), add.password());
    tab->storeProxy(DProxyAddDlg(ui.state->translator()).proxy(), QString());
    add.show();
    // The button box's reject role closes the add dialog.
    click(dialogButton(&add, QDialogButtonBox::RejectRole));
    EXPECT_FALSE(add.isVisible());

    QTreeWidget* list = tab->list();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QList<ProxyRecord> records = ui.manager->proxies()->records();
    // The order of the two records is not fixed, so the HTTP record's row is found from the stored
    // records and the Direct row is the other one.
    const int http = records[0].type == PROXYTYPE_HTTP11 ? 0 : 1;
    EXPECT_EQ(columnTexts(list, 1).at(http), u"HTTP"_s);
    EXPECT_EQ(columnTexts(list, 1).at(1 - http), u"No Proxy"_s);
    EXPECT_EQ(columnTexts(list, 2).at(1 - http), QString());
    EXPECT_EQ(columnTexts(list, 4).at(http), u"Yes"_s);
    // The password column shows asterisks instead of the text.
    EXPECT_EQ(columnTexts(list, 6).at(http), u"********"_s);
    // The stored password differs from the typed one but unscrambles to it with the key taken from
    // the settings.
    EXPECT_EQ(
        ProxyList::unscramble(records[http].password, ProxyList::keyFromSettings(ui.settings)),
        "s3cret");
    EXPECT_NE(records[http].password, "s3cret");

    // Deleting the first row renumbers the remaining row to "1" in column 0 and selects it.
    // Deleting that row leaves nothing selected and no stored proxy.
    list->setCurrentItem(list->topLevelItem(0));
    tab->deleteSelected();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"1"_s);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    tab->deleteSelected();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(ui.manager->proxies()->count(), 0);
}

// Add Proxy closes only over a proxy the lookup can use, as the command line checks it; the
// reason shows in the dialog.
TEST(PreferencesTest, AddProxyRefusesAnEmptyHostAndAPortOutOfRange) {
    // Types 3 and 4 need a host and a port, while type 0 (Direct) needs neither.
    UiHarness ui;
    const struct {
        int type;
        QString host;
        QString port;
        bool accepted;
    } cases[] = {
        {3, u""_s, u"1080"_s, false},
        {3, u"   "_s, u"1080"_s, false},
        {3, u"proxy.example"_s, u"99999"_s, false},
        {3, u"proxy.example"_s, u"0"_s, false},
        {4, u"127.0.0.1"_s, u""_s, false},
        {4, u"127.0.0.1"_s, u"65535"_s, true},
        {1, u"127.0.0.1"_s, u"1"_s, true},
        {0, u""_s, u""_s, true},  // Direct
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.host + u':' + c.port).toStdString());
        DProxyAddDlg add(ui.state->translator());
        child<QComboBox>(&add, u"proxyType"_s)->setCurrentIndex(c.type);
        child<QLineEdit>(&add, u"proxyHost"_s)->setText(c.host);
        child<QLineEdit>(&add, u"proxyPort"_s)->setText(c.port);
        add.show();
        // On a refused proxy accept() keeps the dialog open, leaves the result unaccepted and sets
        // problem().
        add.accept();
        EXPECT_EQ(add.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(add.isVisible(), !c.accepted);
        EXPECT_EQ(add.problem().isEmpty(), c.accepted) << add.problem().toStdString();
    }
    // A new dialog set to type 3 with nothing typed gives the full message.
    DProxyAddDlg add(ui.state->translator());
    child<QComboBox>(&add, u"proxyType"_s)->setCurrentIndex(3);
    add.accept();
    EXPECT_EQ(add.problem(), u"The proxy needs a host and a port from 1 to 65535."_s);
}

TEST(PreferencesTest, ImportProxiesFromTheFileMenu) {
    UiHarness ui;
    // The import reads the path the harness desktop hands back for its file choice.
    ui.desktop.openFile = ui.dir.filePath(u"proxies.txt"_s);
    QFile file(ui.desktop.openFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four lines: two new proxies, a repeat of the first, and "12345" with no port, which is
    // skipped.
    file.write("10.0.0.1:1080\n10.0.0.2:3128\n10.0.0.1:1080\n12345\n");
    file.close();
    ui.frame->action(u"actionImportProxies"_s)->trigger();
    EXPECT_EQ(ui.frame->statusBar()->currentMessage(),
              u"Imported 2 proxies (1 already present, 1 lines skipped)"_s);
    ASSERT_EQ(ui.manager->proxies()->count(), 2);
    // The imported entries are stored with type SOCKS5.
    EXPECT_EQ(ui.manager->proxies()->records().first().type, PROXYTYPE_SOCKS5);
    EXPECT_TRUE(ui.desktop.errors.isEmpty());

    // A file that does not exist gives one error that names the file.
    ui.desktop.openFile = ui.dir.filePath(u"missing.txt"_s);
    ui.frame->action(u"actionImportProxies"_s)->trigger();
    ASSERT_EQ(ui.desktop.errors.size(), 1);
    EXPECT_TRUE(ui.desktop.errors.first().contains(u"missing.txt"_s));
}

TEST(PreferencesTest, ZonesTabEditsTheZoneListAndTheTaskBuilderFollows) {
    UiHarness ui;
    auto dialog = preferences(ui, CDlgPreferences::TabZones);
    CTabZones* tab = dialog->zonesTab();
    // The harness starts with the zones .com and .net.
    EXPECT_EQ(zoneListTexts(ui), QStringList({u".com"_s, u".net"_s}));

    Zone io{0, u".io"_s, u"127.0.0.1:4343"_s, 2, 0x00FF00, 1};
    // addZone returns an empty string on success. The new server is used at once for names in the
    // zone, and adding the same zone again returns a message.
    EXPECT_EQ(tab->addZone(io), QString());
    EXPECT_EQ(zoneListTexts(ui), QStringList({u".com"_s, u".net"_s, u".io"_s}));
    EXPECT_EQ(ui.manager->whoisServerFor("name.io"), "127.0.0.1:4343");
    EXPECT_FALSE(tab->addZone(io).isEmpty());  // already listed

    io.whois_server = u"whois.nic.io"_s;
    io.min_length = 3;
    // changeZone replaces the server and the minimum length; the last row's column 2 shows the new
    // length 3.
    EXPECT_EQ(tab->changeZone(io), QString());
    EXPECT_EQ(ui.manager->whoisServerFor("name.io"), "whois.nic.io");
    EXPECT_EQ(columnTexts(tab->list(), 2).last(), u"3"_s);

    // Removing by name takes the zone out of the main list and out of the manager's zones.
    tab->removeZone(u".io"_s);
    EXPECT_EQ(zoneListTexts(ui), QStringList({u".com"_s, u".net"_s}));
    EXPECT_EQ(ui.manager->zones()->zones().size(), 2);
}

// "Test" asks the selected zone's server about a random name and nic.ZONE and shows how each
// answer reads; the RDAP service a zone names is listed beside it.
TEST(PreferencesTest, ZonesTabTestsTheSelectedZonesServer) {
    // The fixture answers "nic." names with a registration and every other name with "No match";
    // trimming drops the request's line ending.
    WhoisFixtureServer whois([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("nic."))
            return WhoisFixtureServer::Reply{WhoisFixtureServer::Reply::Mode::Answer,
                                             "Domain Name: " + name + "\nRegistrar: Zone Inc\n", 0};
        return WhoisFixtureServer::Reply{WhoisFixtureServer::Reply::Mode::Answer,
                                         "No match for \"" + name + "\".\n", 0};
    });
    UiHarness ui;
    auto dialog = preferences(ui, CDlgPreferences::TabZones);
    CTabZones* tab = dialog->zonesTab();
    // The zone's WHOIS server is the fixture's local host and port.
    Zone zz{0, u".zz"_s, QString::fromLatin1(whois.hostAndPort()), 1, 0xFFFFFF, 1};
    zz.rdap_url = u"https://rdap.zz.example"_s;
    ASSERT_EQ(tab->addZone(zz), QString());
    // The RDAP column shows the address with a trailing slash added.
    EXPECT_EQ(columnTexts(tab->list(), 4).last(), u"https://rdap.zz.example/"_s);
    // WHOIS, as lookup type 0 asks: the zone's RDAP service is not asked (nor reachable).
    ui.manager->options().LookUpType = 0;

    // Row 2 is .zz, after .com and .net.
    tab->list()->setCurrentItem(tab->list()->topLevelItem(2));
    tab->findChild<QPushButton*>(u"zoneTest"_s)->click();
    // The Test button gives one about message with one line per name asked and sends exactly two
    // requests to the fixture.
    ASSERT_EQ(ui.desktop.abouts, 1);
    const QStringList lines = ui.desktop.aboutText.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << ui.desktop.aboutText.toStdString();
    // The first line's name is random and ends in .zz, so only the part that follows it is
    // checked.
    EXPECT_TRUE(lines[0].contains(u".zz: free (WHOIS "_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"nic.zz: registered (WHOIS "_s)) << lines[1].toStdString();
    EXPECT_EQ(whois.requests().size(), 2);
}

// The Servers tab lists the servers a lookup asks with their rates; a rate typed into a cell is
// stored with the server, a bad one is refused, and Use Default gives the published limit back.
TEST(PreferencesTest, ServersTabEditsRatesAndStoresThem) {
    // The shipped default for servers without a rate (the harness leaves them unpaced).
    UiHarness ui([](DSettingsStore& settings) {
        // Gives servers without a published rate 60 lookups a minute for both WHOIS and RDAP.
        settings.openKey(u"Options"_s).writeDword(u"WhoisRatePerMinute"_s, 60);
        settings.openKey(u"Options"_s).writeDword(u"RdapRatePerMinute"_s, 60);
    });
    Zone io{0, u".io"_s, u"whois.nic.io"_s, 1, 0xFFFFFF, 1};
    io.rdap_url = u"https://rdap.io.example/"_s;
    // The zone list is reloaded after the .io zone is added, so the Servers tab lists .io's WHOIS
    // and RDAP servers.
    ui.manager->zones()->addZone(io);
    ui.manager->reloadZones();
    auto dialog = preferences(ui, CDlgPreferences::TabServers);
    dialog->show();
    // Cells are edited through the list's editor, so the dialog must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    CTabServers* tab = dialog->serversTab();
    QTreeWidget* list = tab->list();
    QSignalSpy changed(dialog.get(), &CDlgPreferences::ratesChanged);
    // A missing server reports the list's servers and gives -1, for which topLevelItem returns
    // null and cells returns an empty list.
    auto rowOf = [&](const QString& server) {
        const QStringList servers = columnTexts(list, CTabServers::ColServer);
        EXPECT_TRUE(servers.contains(server)) << servers.join(u' ').toStdString();
        return static_cast<int>(servers.indexOf(server));
    };
    // The source cell is cut at its first colon; the tests compare only the part before it.
    auto cells = [&](const QString& server) {
        const QTreeWidgetItem* item = list->topLevelItem(rowOf(server));
        return item ? QStringList{item->text(CTabServers::ColKind),
                                  item->text(CTabServers::ColPerMinute),
                                  item->text(CTabServers::ColPerDay),
                                  item->text(CTabServers::ColSource).section(u':', 0, 0)}
                    : QStringList();
    };
    // .com and .net share one server, shown once.
    EXPECT_EQ(columnTexts(list, CTabServers::ColServer).count(u"whois.verisign-grs.com"_s), 1);
    // whois.nic.uk has a published 300 a minute and 1000 a day; .io's servers fall back to 60 a
    // minute and 0 a day.
    EXPECT_EQ(cells(u"whois.nic.uk"_s),
              (QStringList{u"WHOIS"_s, u"300"_s, u"1000"_s, u"Published"_s}));
    EXPECT_EQ(cells(u"whois.nic.io"_s),
              (QStringList{u"WHOIS"_s, u"60"_s, u"0"_s, u"Default rate"_s}));
    EXPECT_EQ(cells(u"rdap.io.example"_s),
              (QStringList{u"RDAP"_s, u"60"_s, u"0"_s, u"Default rate"_s}));

    // Typed into the cell's editor as a user does.
    auto type = [&](const QString& server, int column, const QString& text) {
        // Opens the cell's editor, replaces its text and commits with Return. It then waits up to
        // a second, in 10 ms steps, for the editor to go away.
        QTreeWidgetItem* item = list->topLevelItem(rowOf(server));
        ASSERT_NE(item, nullptr);
        list->setCurrentItem(item);
        list->editItem(item, column);
        auto* editor = list->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits, then the tab stores, each on its turn of the event loop.
        for (int i = 0; i < 100 && list->findChild<QLineEdit*>(); ++i)
            QTest::qWait(10);
        EXPECT_EQ(list->findChild<QLineEdit*>(), nullptr);
        QCoreApplication::processEvents();
    };
    type(u"whois.nic.uk"_s, CTabServers::ColPerMinute, u"100"_s);
    type(u"whois.nic.io"_s, CTabServers::ColPerDay, u"5000"_s);
    type(u"rdap.io.example"_s, CTabServers::ColPerMinute, u"12"_s);
    // Each of the three accepted edits emits ratesChanged once.
    EXPECT_EQ(changed.size(), 3);
    EXPECT_TRUE(ui.desktop.errors.isEmpty()) << ui.desktop.errors.join(u' ').toStdString();
    {
        // A new ServerLimits read from the database holds each edited figure. The other figure
        // keeps its earlier value: uk's published 1000 a day, io's default 60 a minute.
        ServerLimits stored(*ui.db, ui.settings);
        const ServerLimit uk = stored.whoisLimit("whois.nic.uk");
        EXPECT_EQ(std::tuple(uk.perMinute, uk.perDay, uk.source),
                  std::tuple(100, 1000, ServerLimit::Source::Stored));
        const ServerLimit whoisIo = stored.whoisLimit("whois.nic.io");
        EXPECT_EQ(std::tuple(whoisIo.perMinute, whoisIo.perDay, whoisIo.source),
                  std::tuple(60, 5000, ServerLimit::Source::Stored));
        const ServerLimit rdapIo = stored.rdapLimit("rdap.io.example");
        EXPECT_EQ(std::tuple(rdapIo.perMinute, rdapIo.perDay, rdapIo.source),
                  std::tuple(12, 0, ServerLimit::Source::Stored));
    }
    EXPECT_EQ(cells(u"whois.nic.uk"_s),
              (QStringList{u"WHOIS"_s, u"100"_s, u"1000"_s, u"Stored, the rest published"_s}));

    // Refused figures: the user is told, nothing is stored and the cell shows the rate again.
    for (const QString& bad : {u"60001"_s, u"-5"_s, u"fast"_s}) {
        type(u"whois.nic.io"_s, CTabServers::ColPerMinute, bad);
        EXPECT_EQ(cells(u"whois.nic.io"_s).at(1), u"60"_s) << bad.toStdString();
    }
    // A per-day figure over its limit is refused too, which makes four errors. ratesChanged stays
    // at 3.
    type(u"whois.nic.io"_s, CTabServers::ColPerDay, u"10000001"_s);
    EXPECT_EQ(ui.desktop.errors.size(), 4);
    EXPECT_TRUE(ui.desktop.errors.first().contains(u"from 0 to 60000"_s))
        << ui.desktop.errors.first().toStdString();
    EXPECT_EQ(changed.size(), 3);

    list->setCurrentItem(list->topLevelItem(rowOf(u"whois.nic.uk"_s)));
    // Use Default drops the stored row for the selected server. Its published limit and source
    // come back, and ratesChanged fires a fourth time.
    child<QPushButton>(tab, u"serverRateDefault"_s)->click();
    EXPECT_EQ(cells(u"whois.nic.uk"_s),
              (QStringList{u"WHOIS"_s, u"300"_s, u"1000"_s, u"Published"_s}));
    EXPECT_EQ(ServerLimits(*ui.db, ui.settings).whoisLimit("whois.nic.uk").source,
              ServerLimit::Source::Published);
    EXPECT_EQ(changed.size(), 4);
}

TEST(PreferencesTest, ZoneEditRefusesBadInput) {
    UiHarness ui;
    const struct {
        const char* name;
        Zone zone;
        bool accepted;
    } cases[] = {
        {"good", {0, u".app"_s, u"whois.nic.google:43"_s, 1, 0, 1}, true},
        {"IPv6 with port", {0, u".ai"_s, u"[::1]:4343"_s, 63, 0, 1}, true},
        {"empty server uses the fallback", {0, u".de"_s, QString(), 1, 0, 1}, true},
        {"no dot", {0, u"io"_s, u"whois.nic.io"_s, 1, 0, 1}, false},
        {"only a dot", {0, u"."_s, u"whois.nic.io"_s, 1, 0, 1}, false},
        {"length 0", {0, u".io"_s, u"whois.nic.io"_s, 0, 0, 1}, false},
        {"length 64", {0, u".io"_s, u"whois.nic.io"_s, 64, 0, 1}, false},
        {"server with blank", {0, u".io"_s, u"whois nic.io"_s, 1, 0, 1}, false},
        {"server with bad port", {0, u".io"_s, u"whois.nic.io:70000"_s, 1, 0, 1}, false},
        {"server with path", {0, u".io"_s, u"whois.nic.io/x"_s, 1, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // problemOf is static and returns an empty string for an acceptable zone.
        EXPECT_EQ(CDlgZoneEdit::problemOf(c.zone).isEmpty(), c.accepted);
    }

    // Through the dialog's OK button: the message is shown and the dialog stays open.
    CDlgZoneEdit dialog(Zone{}, ui.desktop, ui.state->translator());
    dialog.show();
    child<QLineEdit>(&dialog, u"zoneName"_s)->setText(u"io"_s);
    // OK over a name without a dot sends one error to the desktop and leaves the dialog open.
    click(dialogButton(&dialog, QDialogButtonBox::AcceptRole));
    ASSERT_EQ(ui.desktop.errors.size(), 1);
    EXPECT_TRUE(ui.desktop.errors.first().contains(u"must start with"_s));
    EXPECT_TRUE(dialog.isVisible());
    // ".IO" is accepted and kept lower-cased as ".io".
    child<QLineEdit>(&dialog, u"zoneName"_s)->setText(u".IO"_s);
    // The colour button takes the colour the desktop hands back. Red 0x11, green 0x22, blue 0x33
    // is stored as 0x332211, red in the low byte.
    ui.desktop.colour = QColor(0x11, 0x22, 0x33);
    click(child<QPushButton>(&dialog, u"zoneColour"_s));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.zone().name_zone, u".io"_s);
    EXPECT_EQ(dialog.zone().colour, 0x332211);
}

TEST(PreferencesTest, SwitchingLanguageRelabelsTheOpenWindowAndBack) {
    UiHarness ui;
    ui.frame->show();
    auto dialog = preferences(ui, CDlgPreferences::TabLanguages);
    CListLanguages* list = dialog->languagesTab()->list();
    // Default plus the two shipped languages. Default is bold, since it is the one in use.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"Default"_s);
    EXPECT_TRUE(list->topLevelItem(0)->font(0).bold());
    EXPECT_EQ(list->currentLanguageRow(), list->topLevelItem(0));
    QTreeWidgetItem* german = nullptr;
    for (int i = 1; i < list->topLevelItemCount(); ++i) {
        // Column 1 holds a language's own name and column 0 its English name.
        if (list->topLevelItem(i)->text(1) == u"Deutsch"_s) {
            german = list->topLevelItem(i);
        }
    }
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->text(0), u"German"_s);
    list->setCurrentItem(german);
    // OK applies the language at once to the open window's menus, actions, tabs and list headers.
    dialog->accept();

    auto menus = [&] {
        QStringList texts;
        for (QAction* menu : ui.frame->menuBar()->actions()) {
            texts << menu->text();
        }
        return texts;
    };
    EXPECT_EQ(menus(), QStringList({u"&Datei"_s, u"&Bearbeiten"_s, u"P&rüfung"_s, u"E&xtras"_s,
                                    u"&Ansicht"_s, u"&Hilfe"_s}));
    EXPECT_EQ(ui.frame->action(u"actionPreferences"_s)->text(), u"Einstellungen"_s);
    EXPECT_EQ(ui.frame->action(u"actionPreferences"_s)->statusTip(), u"Zeigt die Einstellungen"_s);
    EXPECT_EQ(ui.view->tabs()->tabText(1), u"Einfache Wörter"_s);
    EXPECT_EQ(child<QPushButton>(ui.view, u"startLookup"_s)->text(), u"Prüfung starten"_s);
    EXPECT_EQ(
        ui.view->resultsPane()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
        u"Domain"_s);
    EXPECT_EQ(
        ui.view->resultsPane()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
        u"Verfügbarkeit"_s);
    EXPECT_TRUE(ui.state->translator().languageFileName().endsWith(u"German.lng"_s));
    // The choice is in the settings at once, not only when the program ends.
    EXPECT_TRUE(ui.settings.openKey(u"Languages"_s)
                    .readString(u"LanguageFileName"_s)
                    .endsWith(u"German.lng"_s));

    // A new dialog comes up translated, with German in bold; "Default" goes back to English.
    dialog = preferences(ui, CDlgPreferences::TabLanguages);
    EXPECT_EQ(dialog->tabs()->tabText(CDlgPreferences::TabSearch), u"Suche"_s);
    list = dialog->languagesTab()->list();
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"Standard (Englisch)"_s);
    ASSERT_NE(list->currentLanguageRow(), nullptr);
    EXPECT_EQ(list->currentLanguageRow()->text(1), u"Deutsch"_s);
    EXPECT_TRUE(list->currentLanguageRow()->font(1).bold());
    // Choosing Default goes back to the built-in texts and leaves the translator with no language
    // file.
    list->setCurrentItem(list->topLevelItem(0));
    dialog->accept();
    EXPECT_EQ(menus(), QStringList({u"&File"_s, u"&Edit"_s, u"&Lookup"_s, u"&Tools"_s, u"&View"_s,
                                    u"&Help"_s}));
    EXPECT_EQ(ui.view->tabs()->tabText(1), u"Simple words"_s);
    EXPECT_EQ(
        ui.view->resultsPane()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
        u"Availability"_s);
    EXPECT_EQ(ui.frame->action(u"actionCut"_s)->toolTip(), u"Cut"_s);
    EXPECT_TRUE(ui.state->translator().languageFileName().isEmpty());
}

TEST(PreferencesTest, ChosenLanguageIsKeptAndLoadedAtStart) {
    const QString german =
        QDir(DLanguageTranslator::defaultLanguagesFolder()).filePath(u"German.lng"_s);
    UiHarness ui([&](DSettingsStore& s) {
        s.openKey(u"Languages"_s).writeString(u"LanguageFileName"_s, german);
    });
    EXPECT_EQ(ui.frame->action(u"actionExport"_s)->text(), u"Nach Excel exportieren"_s);
    EXPECT_EQ(ui.view->tabs()->tabText(0), u"Direkt"_s);
    // The count line of a generation is made of translated words too.
    child<QPlainTextEdit>(ui.view, u"wordsList"_s)->setPlainText(u"alpha"_s);
    // One word over the harness's two zones gives the count line's 2 domains.
    ui.view->tabs()->setCurrentIndex(MODE_SIMPLE_WORDS);
    QTest::mouseClick(ui.view->page(MODE_SIMPLE_WORDS)->addButton(), Qt::LeftButton);
    EXPECT_EQ(ui.view->page(MODE_SIMPLE_WORDS)->statusLabel()->text(), u"Erzeugt 2 Domains"_s);
    // A folder without language files lists "Default" alone; the chosen file is still in use.
    QTemporaryDir empty;
    // Pointing the translator at an empty folder leaves only Default in the list and no current
    // row. save() still writes the German file name.
    ui.state->translator().setLanguagesPath(empty.path());
    auto dialog = preferences(ui, CDlgPreferences::TabLanguages);
    CListLanguages* list = dialog->languagesTab()->list();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->currentLanguageRow(), nullptr);
    ui.state->save();
    EXPECT_EQ(ui.settings.openKey(u"Languages"_s).readString(u"LanguageFileName"_s), german);
}

namespace {

// An empty name stands for the built-in texts and gives an empty path; any other name gives a path
// in the shipped languages folder.
QString shippedLanguage(const QString& file) {
    return file.isEmpty() ? QString()
                          : QDir(DLanguageTranslator::defaultLanguagesFolder()).filePath(file);
}

// As the Languages page's OK does.
void switchLanguage(UiHarness& ui, const QString& file) {
    // The file name is set first, then reloaded, and only then are the windows retranslated.
    DLanguageTranslator& translator = ui.state->translator();
    translator.setLanguageFileName(shippedLanguage(file));
    translator.reloadFromSettings();
    ui.preferences->retranslate();
}

// Lists texts only in the shown set as "left over" and texts only in the expected set as
// "missing", sorted so the failure message has a fixed order.
QString difference(const QSet<QString>& shown, const QSet<QString>& expected) {
    QStringList lines;
    for (const QString& text : shown - expected) {
        lines << u"left over: "_s + text;
    }
    for (const QString& text : expected - shown) {
        lines << u"missing: "_s + text;
    }
    lines.sort();
    return lines.join(u'\n');
}

}  // namespace

// Any switch gives exactly the texts of the language switched to, as a window started in it
// shows them: German, then Spanish, then the built-in texts. A text met several times in one
// pass (the four "Add to list" buttons, an action through its menu, tool button and tooltip)
// and texts made at run time (a page's count line) follow too.
TEST(PreferencesTest, SwitchingLanguagesLeavesNoTextOfTheOneBefore) {
    UiHarness ui;
    // The word list and the mode are set once. The count line is made in the German pass and then
    // only retranslated by the later switches.
    ui.view->findChild<QPlainTextEdit*>(u"wordsList"_s)->setPlainText(u"alpha"_s);
    ui.view->tabs()->setCurrentIndex(MODE_SIMPLE_WORDS);
    for (const QString& file : {u"German.lng"_s, u"Spanish.lng"_s, QString()}) {
        SCOPED_TRACE(file.toStdString());
        switchLanguage(ui, file);
        if (file == u"German.lng"_s) {
            QTest::mouseClick(ui.view->page(MODE_SIMPLE_WORDS)->addButton(), Qt::LeftButton);
            EXPECT_EQ(ui.view->page(MODE_SIMPLE_WORDS)->statusLabel()->text(),
                      u"Erzeugt 2 Domains"_s);
        }
        QSet<QString> shown = uiTexts(ui.frame.get());
        // A harness started in the same language gives the texts the switched window must match.
        UiHarness fresh([&](DSettingsStore& s) {
            s.openKey(u"Languages"_s).writeString(u"LanguageFileName"_s, shippedLanguage(file));
        });
        QSet<QString> expected = uiTexts(fresh.frame.get());
        // The count line and the list's row count are the only texts a fresh window lacks.
        const QString line = ui.view->page(MODE_SIMPLE_WORDS)->statusLabel()->text();
        const QString count = ui.frame->findChild<QLabel*>(u"filterCount"_s)->text();
        // The count line and the filter count exist only in the switched window, so both are
        // removed before the sets are compared.
        shown.remove(line);
        shown.remove(count);
        expected.remove(fresh.frame->findChild<QLabel*>(u"filterCount"_s)->text());
        EXPECT_TRUE(shown == expected) << difference(shown, expected).toStdString();
        if (file == u"Spanish.lng"_s) {
            EXPECT_EQ(line, u"Generados 2 dominios"_s);
            EXPECT_EQ(count, u"2 nombres"_s);
        } else if (file.isEmpty()) {
            EXPECT_EQ(line, u"Generated 2 domains"_s);
            EXPECT_EQ(count, u"2 names"_s);
        }
    }
    // Back on the built-in texts, each of the four add buttons reads "Add to list".
    int addButtons = 0;
    for (QPushButton* button : ui.view->findChildren<QPushButton*>()) {
        addButtons += button->text() == u"Add to list"_s;
    }
    EXPECT_EQ(addButtons, 4);
}

// Started in German: the news command joins the one Tools menu, translated; the list's
// verdicts and the lookup's count line are German too.
TEST(PreferencesTest, GermanStartTranslatesTheNewsMenuCellsAndCounts) {
    UiHarness ui([&](DSettingsStore& s) {
        s.openKey(u"Languages"_s)
            .writeString(u"LanguageFileName"_s, shippedLanguage(u"German.lng"_s));
    });
    DRssChannelList news(*ui.db, ui.settings);
    // The watcher adds its command to the Tools menu; retranslate() then translates it with the
    // rest.
    DNewsWatcher watcher(news, ui.desktop, ui.frame.get());
    ui.preferences->retranslate();
    QStringList titles;
    QAction* newsAction = nullptr;
    for (QAction* menu : ui.frame->menuBar()->actions()) {
        titles << menu->text();
        if (menu->menu() && menu->menu()->objectName() == u"toolsMenu"_s) {
            // The news command is the Tools menu's third action.
            newsAction = menu->menu()->actions().value(2);
        }
    }
    // Exactly one "E&xtras" and no "&Tools", so the news command did not make a second Tools menu.
    EXPECT_EQ(titles.count(u"E&xtras"_s), 1) << titles.join(u' ').toStdString();
    EXPECT_FALSE(titles.contains(u"&Tools"_s));
    ASSERT_NE(newsAction, nullptr);
    EXPECT_EQ(newsAction->text(), u"Domain-Nachrichten"_s);

    ui.view->findChild<QPlainTextEdit*>(u"domainsList"_s)->setPlainText(u"alpha"_s);
    ui.view->tabs()->setCurrentIndex(MODE_DIRECT);
    // "alpha" in direct mode gives two rows, one for each harness zone.
    QTest::mouseClick(ui.view->page(MODE_DIRECT)->addButton(), Qt::LeftButton);
    DResultsModel* model = ui.view->resultsPane()->model();
    ASSERT_EQ(model->rowCount(), 2);
    // A row not yet checked reads "Noch nicht geprüft" in the date column.
    EXPECT_EQ(model->data(model->index(0, DResultsModel::ColLastUpdated), Qt::DisplayRole),
              u"Noch nicht geprüft"_s);
    // Row 0 becomes unregistered and row 1 registered, both with a check time. refreshRow makes
    // the model show the new state.
    for (int row : {0, 1}) {
        TaskItem* item = ui.manager->FindItem(model->idAt(row));
        item->last_checked = 1204708020;
        item->is_registered = row;
        model->refreshRow(row, *item);
    }
    EXPECT_EQ(model->data(model->index(0, DResultsModel::ColAvailability), Qt::DisplayRole),
              u"Nicht registriert"_s);
    EXPECT_EQ(model->data(model->index(1, DResultsModel::ColAvailability), Qt::DisplayRole),
              u"Registriert"_s);
    // cellText returns the export's text, which stays English while the view shows German.
    EXPECT_EQ(model->cellText(1, DResultsModel::ColAvailability), u"Registered"_s)
        << "the export's text stays English";
    EXPECT_EQ(ui.frame->statusLine(), u"Bereit"_s);
}
