/*
 * Reads each WHOIS host from its Options setting, whereas a default-built WhoisServerDefaults
 * holds the defaults the settings show.
 */
#include "WhoisServerDefaults.h"

WhoisServerDefaults WhoisServerDefaults::fromSettings(DSettingsStore& settings) {
    WhoisServerDefaults d;
    d.com = settingDecl(u"Options", u"WhoisServerCom").readString(settings);
    d.net = settingDecl(u"Options", u"WhoisServerNet").readString(settings);
    d.org = settingDecl(u"Options", u"WhoisServerOrg").readString(settings);
    d.biz = settingDecl(u"Options", u"WhoisServerBiz").readString(settings);
    d.fallback = settingDecl(u"Options", u"FallbackWhoisServer").readString(settings);
    return d;
}
