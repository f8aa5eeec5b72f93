#include "WhoisServerDefaults.h"

#include "base/DSettingsStore.h"

using namespace Qt::StringLiterals;

WhoisServerDefaults WhoisServerDefaults::fromSettings(DSettingsStore& settings) {
    WhoisServerDefaults d;
    const DSettingsKey options = settings.openKey(u"Options"_s, false);
    d.com = options.readString(u"WhoisServerCom"_s, d.com);
    d.net = options.readString(u"WhoisServerNet"_s, d.net);
    d.org = options.readString(u"WhoisServerOrg"_s, d.org);
    d.biz = options.readString(u"WhoisServerBiz"_s, d.biz);
    d.fallback = options.readString(u"FallbackWhoisServer"_s, d.fallback);
    return d;
}
