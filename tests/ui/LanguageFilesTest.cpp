#include "UiHarness.h"
#include "UiTexts.h"

#include "l10n/DLanguageTranslator.h"
#include "online/DRssChannelList.h"
#include "storage/Zone.h"
#include "ui/CDlgPreferences.h"
#include "ui/CDlgZoneEdit.h"
#include "ui/DNewsWatcher.h"
#include "ui/DProxyAddDlg.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Every text of the main window, the Preferences dialog (all tabs) and the dialogs it opens.
QSet<QString> programTexts(UiHarness& ui) {
    // The news command joins the Tools menu at run time, as main() adds it.
    DRssChannelList news(*ui.db, ui.settings);
    DNewsWatcher watcher(news, ui.desktop, ui.frame.get());
    QSet<QString> texts = uiTexts(ui.frame.get());
    // The list's row count is a number in a sentence; the sentence is below.
    texts.remove(ui.frame->findChild<QLabel*>(u"filterCount"_s)->text());
    std::unique_ptr<CDlgPreferences> prefs(ui.preferences->createPreferences(0));
    texts += uiTexts(prefs.get());
    DProxyAddDlg proxy(ui.state->translator());
    texts += uiTexts(&proxy);
    CDlgZoneEdit addZone(Zone{}, ui.desktop, ui.state->translator());
    texts += uiTexts(&addZone);
    Zone stored;
    stored.name_zone = u".com"_s;
    CDlgZoneEdit editZone(stored, ui.desktop, ui.state->translator());
    texts += uiTexts(&editZone);
    // Texts a window shows later or for a moment.
    texts += {u"Default"_s,   u"Yes"_s,         u"No"_s,        u"No Proxy"_s, u"Unknown"_s,
              u"Check All"_s, u"UnCheck All"_s, u"Generated"_s, u"domain"_s,   u"domains"_s};
    // The list's cells, the lookup's count line and the filter bar's count.
    texts += {u"Registered"_s,
              u"Not Registered"_s,
              u"Check again"_s,
              u"Not checked yet"_s,
              u"Ready"_s,
              u"Checked %1 of %2 \u2014 %3 registered, %4 free%5, %6 to check again"_s,
              u"(%1 confirmed by DNS)"_s,
              u"Lookup finished."_s,
              u"Lookup stopped."_s,
              u"%1 name"_s,
              u"%1 names"_s,
              u"%1 of %2 names shown"_s,
              u"Reading the list: %1 names so far..."_s,
              u"The proxy needs a host and a port from 1 to 65535."_s};
    // The Servers tab's cells and refusals.
    texts += {u"Stored"_s,
              u"Stored, the rest published: %1"_s,
              u"Published: %1"_s,
              u"Default rate"_s,
              u"Queries a minute must be a whole number from 0 to %1 (0: no pacing)."_s,
              u"Queries a day must be a whole number from 0 to %1 (0: no daily limit)."_s,
              u"The rate of %1 could not be stored."_s};
    return texts;
}

}  // namespace

// Lists the texts of the program that a shipped language file does not translate, so that a
// new text does not reach users untranslated.
TEST(LanguageFilesTest, ShippedLanguagesTranslateEveryText) {
    UiHarness ui;
    QStringList texts = programTexts(ui).values();
    texts.sort();
    if (qEnvironmentVariableIsSet("ORVANDEL_DUMP_TEXTS")) {
        for (const QString& text : texts) {
            printf("%s\n", qUtf8Printable(text));
        }
    }
    const QDir folder(DLanguageTranslator::defaultLanguagesFolder());
    const QStringList files = folder.entryList({u"*.lng"_s}, QDir::Files, QDir::Name);
    EXPECT_TRUE(files.contains(u"German.lng"_s) && files.contains(u"Spanish.lng"_s))
        << files.join(u' ').toStdString();
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << name.toStdString();
        const LanguageFile language = DLanguageTranslator::parse(bytes);
        EXPECT_FALSE(language.standardName.isEmpty());
        EXPECT_FALSE(language.localName.isEmpty());
        QStringList missing;
        for (const QString& text : texts) {
            if (!language.pairs.contains(text)) {
                missing << text;
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << name.toStdString() << " does not translate:\n"
                                       << missing.join(u'\n').toStdString();
    }
}
