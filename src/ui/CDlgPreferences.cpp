/*
 * Builds the Preferences dialog from seven tabs that share one DPreferencesContext. It forwards
 * the change signals of the Zones and Servers tabs and stores the open tab in the task builder
 * settings. Only accept does extra work: it applies the language selection, reloads the translator
 * and emits languageChanged before closing.
 */
#include "CDlgPreferences.h"

#include "CTabLanguages.h"
#include "CTabServers.h"
#include "CTabZones.h"
#include "DOptTabProxy.h"
#include "DSearchTabDlg.h"
#include "DTabListOptsDlg.h"
#include "DTabStatisticDlg.h"
#include "DWindowTranslator.h"
#include "app/DAppState.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CDlgPreferences::CDlgPreferences(const DPreferencesContext& context, int initialTab,
                                 QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(u"preferencesDialog"_s);
    setWindowTitle(u"Preferences"_s);
    // Fetched once, then used both by the Languages tab and to translate the whole dialog at the
    // end.
    DLanguageTranslator& translator = m_context.app.translator();
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"preferencesTabs"_s);
    m_languages = new CTabLanguages(translator, m_tabs);
    m_proxy = new DOptTabProxy(m_context, m_tabs);
    m_zones = new CTabZones(m_context, m_tabs);
    // The tabs must be added in the order of the Tab enum, because initialTab and the stored
    // setting are used as positions, from Languages at 0 to Servers at 6.
    m_tabs->addTab(m_languages, u"Languages"_s);
    m_tabs->addTab(m_proxy, u"Proxy"_s);
    m_tabs->addTab(new DSearchTabDlg(m_context, m_tabs), u"Search"_s);
    m_tabs->addTab(new DTabListOptsDlg(m_context, m_tabs), u"List Options"_s);
    m_tabs->addTab(new DTabStatisticDlg(m_context, m_tabs), u"Statistic"_s);
    m_tabs->addTab(m_zones, u"Zones"_s);
    m_servers = new CTabServers(m_context, m_tabs);
    m_tabs->addTab(m_servers, u"Servers"_s);
    connect(m_zones, &CTabZones::zonesChanged, this, &CDlgPreferences::zonesChanged);
    // A zone's new server or RDAP service shows on the Servers tab.
    connect(m_zones, &CTabZones::zonesChanged, m_servers, &CTabServers::fill);
    connect(m_servers, &CTabServers::ratesChanged, this, &CDlgPreferences::ratesChanged);
    // Activating a language row acts like OK.
    connect(m_languages, &CTabLanguages::rowActivated, this, &CDlgPreferences::accept);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole)->setObjectName(u"okButton"_s);
    buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole)->setObjectName(u"cancelButton"_s);
    // OK runs the overridden accept; Cancel runs the base reject, which leaves changes already
    // made on the tabs in place.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPreferences::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    resize(620, 460);

    // Runs after every child widget exists, so the translation reaches all of them.
    DWindowTranslator::translateTree(translator, this);
    // An index out of range, for example -1 or 7, opens the Search tab.
    m_tabs->setCurrentIndex(initialTab >= 0 && initialTab < m_tabs->count() ? initialTab
                                                                            : TabSearch);
    m_tabs->setFocus();
    // The last page shown is remembered with the task builder settings.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        m_context.app.taskBuilderSettings().PreferencesCurrentTab = static_cast<quint32>(index);
    });
    m_context.app.taskBuilderSettings().PreferencesCurrentTab =
        static_cast<quint32>(m_tabs->currentIndex());
}

// The selection is stored first, so the translator reloads the new choice; languageChanged is
// emitted even when the language did not change.
void CDlgPreferences::accept() {
    m_languages->applySelection();
    m_context.app.translator().reloadFromSettings();
    emit languageChanged();
    QDialog::accept();
}
