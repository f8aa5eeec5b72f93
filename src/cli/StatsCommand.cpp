#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"

using namespace Qt::StringLiterals;

int runStatsCommand(CliContext& context, CliArgs& args) {
    if (!args.finish())
        return context.usage(args.error());
    // Read only: a missing key reads every counter as 0 and is not created.
    const DSettingsKey key = context.settings().openKey(u"Statistis"_s, false);
    static const QStringList counters = {
        u"TotalChecked"_s, u"DNS"_s,       u"Whois"_s,   u"Google"_s,     u"Alexa"_s,
        u"Altavista"_s,    u"AllTheWeb"_s, u"Details"_s, u"Registered"_s,
    };
    for (const QString& name : counters)
        context.out() << name << u'\t' << key.readDword(name, 0) << u'\n';
    return kExitOk;
}
