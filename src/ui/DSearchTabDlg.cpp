/*
 * Builds the Search tab of the preferences. A lookup-type combo box and a DNS-only check box both
 * write ManagerOptions::LookUpType and both go through setLookUpType, so each one shows the
 * other's change. Each option check box writes its own ManagerOptions member as 1 or 0. Each spin
 * box writes its declared setting to the context's settings store. Nothing is staged: an edit
 * takes effect when it is made, with no apply step.
 */
#include "DSearchTabDlg.h"

#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The lookup settings of the engine that live only in the settings tree, with their labels; the
// range, the default and the meaning of 0 are the declaration's.
struct EngineSetting {
    const DSettingDecl& decl;
    const char16_t* label;
};

// Each entry holds a reference to the declaration that settingDecl returns. The spin-box lambdas
// below capture it by reference, so that declaration must outlive this tab.
const EngineSetting kEngineSettings[] = {
    {settingDecl(u"Options", u"RecheckDoubtful"), u"Automatic re-checks of doubtful names:"},
    {settingDecl(u"Options", u"WhoisPerServer"), u"WHOIS queries at once per server:"},
    {settingDecl(u"Options", u"DnsConcurrency"), u"DNS checks at once:"},
};

}  // namespace

DSearchTabDlg::DSearchTabDlg(const DPreferencesContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(u"searchTab"_s);
    ManagerOptions& options = m_context.manager.options();
    auto* layout = new QVBoxLayout(this);

    auto* typeRow = new QFormLayout;
    m_lookupType = new QComboBox(this);
    m_lookupType->setObjectName(u"lookupType"_s);
    m_lookupType->addItems({u"WHOIS"_s, u"DNS only"_s, u"RDAP"_s});
    typeRow->addRow(new QLabel(u"Lookup type:"_s, this), m_lookupType);
    layout->addLayout(typeRow);

    m_dnsOnly = new QCheckBox(u"Perform just DNS check"_s, this);
    m_dnsOnly->setObjectName(u"checkDnsOnly"_s);
    layout->addWidget(m_dnsOnly);
    // This is called only after both widgets exist, because it sets both of them from the stored
    // type.
    setLookUpType(static_cast<int>(options.LookUpType));
    // The clicked signal fires only on user input, so the setChecked call in setLookUpType cannot
    // loop back here. Checking the box stores 1 (DNS only); unchecking it stores 0 (WHOIS). So
    // RDAP (2), then checked, then unchecked, ends as WHOIS rather than RDAP.
    connect(m_dnsOnly, &QCheckBox::clicked, this, [this](bool checked) {
        m_context.manager.options().LookUpType = checked ? 1 : 0;
        setLookUpType(checked ? 1 : 0);
    });
    // The combo's position is the stored type: WHOIS is 0, DNS only is 1 and RDAP is 2.
    connect(m_lookupType, &QComboBox::activated, this, [this](int index) {
        m_context.manager.options().LookUpType = static_cast<quint32>(index);
        setLookUpType(index);
    });

    // A table of pointers to members lets one loop build, initialise and connect every check box.
    const struct {
        const char16_t* name;
        const char16_t* text;
        quint32 ManagerOptions::*option;
    } boxes[] = {
        {u"checkGoogleRank", u"Check Google Page Rank", &ManagerOptions::CheckGoogleRank},
        {u"checkAlexaRank", u"Check Alexa Page Rank", &ManagerOptions::CheckAlexaRank},
        {u"checkAltavistaRank", u"Check Altavista Page Rank", &ManagerOptions::CheckAltavistaRank},
        {u"checkAlltheWebRank", u"Check AllTheWeb Page Rank", &ManagerOptions::CheckAlltheWebRank},
        {u"checkShowSpaces", u"Show domain names with spaces",
         &ManagerOptions::DomainNamesShowSpaces},
        {u"checkShowUpperCase", u"Show domain names with upper case letter",
         &ManagerOptions::DomainNamesShowUpperCase},
    };
    for (const auto& box : boxes) {
        auto* check = new QCheckBox(QString::fromUtf16(box.text), this);
        check->setObjectName(QString::fromUtf16(box.name));
        // Only a stored 1 shows as checked. Any other value shows unchecked, and the first click
        // replaces it with 0 or 1.
        check->setChecked(options.*box.option == 1);
        // The pointer to member is copied out so the lambda captures it by value. The boxes array
        // it comes from ends with the constructor.
        const auto member = box.option;
        connect(check, &QCheckBox::clicked, this, [this, member](bool checked) {
            m_context.manager.options().*member = checked ? 1 : 0;
        });
        layout->addWidget(check);
    }

    auto* engine = new QFormLayout;
    for (const EngineSetting& setting : kEngineSettings) {
        const DSettingDecl& decl = setting.decl;
        const QString name = DSettingDecl::text(decl.name);
        auto* spin = new QSpinBox(this);
        spin->setObjectName(u"spin"_s + name);
        spin->setRange(static_cast<int>(decl.min), static_cast<int>(decl.max));
        // A spin box shows its special text at its minimum: only a minimum of 0 can mean more.
        if (!decl.zeroMeans.empty() && decl.min == 0)
            spin->setSpecialValueText(DSettingDecl::text(decl.zeroMeans));
        // The value is set before the signal is connected, so the starting value is not written
        // back to the store.
        spin->setValue(static_cast<int>(decl.readDword(m_context.settings)));
        // valueChanged fires for every step and every edit, so each value in between is written to
        // the store as well.
        connect(spin, &QSpinBox::valueChanged, this, [this, &decl](int value) {
            decl.writeDword(m_context.settings, static_cast<quint32>(value));
        });
        engine->addRow(new QLabel(QString::fromUtf16(setting.label), this), spin);
    }
    layout->addLayout(engine);
    layout->addStretch(1);
}

// The blocker silences the combo while its index is set. A type outside the combo's items clears
// the selection (index -1). The DNS box is checked only for type 1, so type 2 selects RDAP and
// unchecks it.
void DSearchTabDlg::setLookUpType(int type) {
    const QSignalBlocker block(m_lookupType);
    m_lookupType->setCurrentIndex(type >= 0 && type < m_lookupType->count() ? type : -1);
    m_dnsOnly->setChecked(type == 1);
}
