/*
 * Builds the Statistics tab: one read-only line per counter. The counters come from a statistics
 * snapshot taken once when the tab is built, so the values do not change while the tab stays open.
 */
#include "DTabStatisticDlg.h"

#include "tasks/DManagerActiveTaskList.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

DTabStatisticDlg::DTabStatisticDlg(const DPreferencesContext& context, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"statisticTab"_s);
    const ManagerStatistics s = context.manager.statisticsSnapshot();
    const struct {
        const char16_t* name;
        const char16_t* label;
        quint32 value;
    } rows[] = {
        {u"TotalChecked", u"Total domains checked:", s.TotalChecked},
        {u"Registered", u"Found registerd:", s.Registered},
        {u"DNS", u"DNS checked:", s.DNS},
        {u"Whois", u"Whois checked:", s.Whois},
        {u"Details", u"Details obtained:", s.Details},
        {u"Google", u"Google rank checked:", s.Google},
        {u"Alexa", u"Alexa rank checked:", s.Alexa},
        {u"Altavista", u"Altavista rank checked:", s.Altavista},
        {u"AllTheWeb", u"AllTheWeb checked:", s.AllTheWeb},
    };
    auto* layout = new QFormLayout(this);
    // Each counter is cast to int before it is printed, so a count above 2147483647 shows as
    // negative: 4294967295 appears as -1.
    for (const auto& row : rows) {
        // Written as a signed 32-bit number, the way the counters have always been shown.
        auto* value = new QLineEdit(QString::asprintf("%d", static_cast<int>(row.value)), this);
        // The object name is "stat" followed by the counter's name, for example statTotalChecked.
        value->setObjectName(u"stat"_s + QString::fromUtf16(row.name));
        value->setReadOnly(true);
        value->setMaximumWidth(160);
        layout->addRow(new QLabel(QString::fromUtf16(row.label), this), value);
    }
}
