#pragma once

#include "base/DSettingDecl.h"

#include <QString>

// The WHOIS hosts that a new zone table starts with, and the server asked when a name's zone
// names none. All are settings under Options, so that they can follow the registries.
struct WhoisServerDefaults {
    QString com = settingDecl(u"Options", u"WhoisServerCom").defaultShown();
    QString net = settingDecl(u"Options", u"WhoisServerNet").defaultShown();
    QString org = settingDecl(u"Options", u"WhoisServerOrg").defaultShown();
    QString biz = settingDecl(u"Options", u"WhoisServerBiz").defaultShown();
    QString fallback = settingDecl(u"Options", u"FallbackWhoisServer").defaultShown();

    static WhoisServerDefaults fromSettings(DSettingsStore& settings);
};
