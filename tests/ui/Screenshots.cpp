/*
 * Saves pictures of the main window, each Preferences tab and the add-proxy and add-zone dialogs
 * once each for English, German and Spanish, building a fresh UiHarness per language and suffixing
 * each PNG name with the language code.
 */
#include "UiHarness.h"

#include "l10n/DLanguageTranslator.h"
#include "storage/ProxyList.h"
#include "ui/CDlgPreferences.h"
#include "ui/CDlgZoneEdit.h"
#include "ui/DProxyAddDlg.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shows the widget, waits for it to be exposed and 100 ms more, then grabs it into name.png inside
// folder; a failed wait or save marks the test failed without stopping it.
void save(QWidget* widget, const QString& folder, const QString& name) {
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
    QTest::qWait(100);
    EXPECT_TRUE(widget->grab().save(QDir(folder).filePath(name + u".png"_s)));
}

}  // namespace

// Not a check: takes pictures of the Preferences tabs and dialogs in every shipped language for a
// person to look at. Run under a display server, for example with
//   ORVANDEL_SCREENSHOTS=/tmp/shots xvfb-run -a env QT_QPA_PLATFORM=xcb build/bin/test_ui
//   --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
TEST(Screenshots, DISABLED_PreferencesInEveryLanguage) {
    // When the variable is unset the pictures go to a screenshots folder under the working folder;
    // mkpath creates any missing parents.
    const QString folder = qEnvironmentVariable("ORVANDEL_SCREENSHOTS", u"screenshots"_s);
    QDir().mkpath(folder);
    const QDir languages(DLanguageTranslator::defaultLanguagesFolder());
    const QList<std::pair<QString, QString>> choices = {
        {QString(), u"en"_s},
        {languages.filePath(u"German.lng"_s), u"de"_s},
        {languages.filePath(u"Spanish.lng"_s), u"es"_s},
    };
    for (const auto& [language, code] : choices) {
        // An empty file name stands for English; the language is written in prepare, which runs
        // before the harness builds its objects, so they are built with that language.
        UiHarness ui([&](DSettingsStore& s) {
            s.openKey(u"Languages"_s).writeString(u"LanguageFileName"_s, language);
        });
        ProxySettings proxy;
        proxy.type = PROXYTYPE_HTTP11;
        proxy.host = "proxy.example.org";
        proxy.port = 3128;
        proxy.user = "me";
        proxy.password = ProxyList::scramble("secret", ProxyList::defaultKey());
        ui.manager->proxies()->addProxy(proxy);
        ui.manager->proxies()->load();
        const QString suffix = u"-"_s + code;
        ui.frame->resize(1100, 700);
        save(ui.frame.get(), folder, u"main"_s + suffix);
        // The dialog is owned here and freed at the end of each language; each tab is made current
        // in turn and saved as preferences-<tab>-<code>.png.
        std::unique_ptr<CDlgPreferences> dialog(ui.preferences->createPreferences(0));
        for (int tab = 0; tab < dialog->tabs()->count(); ++tab) {
            dialog->tabs()->setCurrentIndex(tab);
            save(dialog.get(), folder, u"preferences-%1"_s.arg(tab) + suffix);
        }
        DProxyAddDlg add(ui.state->translator());
        save(&add, folder, u"add-proxy"_s + suffix);
        CDlgZoneEdit zone(Zone{}, ui.desktop, ui.state->translator());
        save(&zone, folder, u"add-zone"_s + suffix);
    }
}
