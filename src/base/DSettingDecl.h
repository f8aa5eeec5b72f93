#pragma once

#include "DSettingsStore.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <string_view>

// One setting as the program knows it: where it is stored, its type, its default, the bounds
// a 32-bit value is held to and what it means. Every reader (the engine, the Preferences
// dialog, "orvandel-cli config") takes the setting from kSettingDecls below, so a default or a
// bound is written once.
struct DSettingDecl {
    std::u16string_view key;   // the key below the root, e.g. "Options"
    std::u16string_view name;  // the value's name under it
    DSettingsStore::Type type = DSettingsStore::Type::Dword;
    quint32 defaultNumber = 0;  // a dword's default
    quint32 min = 0;
    quint32 max = 0xFFFFFFFFu;
    std::u16string_view defaultText;  // a string's default
    std::u16string_view zeroMeans;    // what a dword of 0 stands for ("no limit"), if anything
    std::u16string_view meaning;
    // Display only: a dword shown in hexadecimal; a string whose default is held by its reader
    // and is not shown.
    bool hex = false;
    bool builtInDefault = false;

    // "Options\QueryTimeout".
    QString path() const;
    // One of the texts above as a QString.
    static QString text(std::u16string_view chars);
    // The default as "config list" and the README show it: decimal or 0x hex, the string
    // itself, or "built-in".
    QString defaultShown() const;
    // "1 to 3600", "0 to 1000, 0: no limit"; empty for a string or an unbounded dword.
    QString boundsShown() const;
    bool inBounds(quint32 value) const { return value >= min && value <= max; }

    // The stored value, its default when missing or of another type; a dword is clamped to the
    // bounds. Reading never creates the key.
    quint32 readDword(DSettingsStore& settings) const;
    // The stored dword as it is, not held to the bounds: for options kept and written back
    // unchanged, whose readers give a value outside the bounds a meaning of their own.
    quint32 readStoredDword(DSettingsStore& settings) const;
    QString readString(DSettingsStore& settings) const;
    void writeDword(DSettingsStore& settings, quint32 value) const;
};

namespace SettingDecl {

constexpr DSettingDecl dword(std::u16string_view key, std::u16string_view name, quint32 def,
                             quint32 min, quint32 max, std::u16string_view meaning,
                             std::u16string_view zeroMeans = {}) {
    DSettingDecl decl;
    decl.key = key;
    decl.name = name;
    decl.type = DSettingsStore::Type::Dword;
    decl.defaultNumber = def;
    decl.min = min;
    decl.max = max;
    decl.zeroMeans = zeroMeans;
    decl.meaning = meaning;
    return decl;
}

// A dword read as on (1) or off (0).
constexpr DSettingDecl flag(std::u16string_view key, std::u16string_view name, bool def,
                            std::u16string_view meaning) {
    return dword(key, name, def ? 1 : 0, 0, 1, meaning);
}

// A dword of bits, any value allowed, shown in hexadecimal.
constexpr DSettingDecl bits(std::u16string_view key, std::u16string_view name, quint32 def,
                            std::u16string_view meaning) {
    DSettingDecl decl = dword(key, name, def, 0, 0xFFFFFFFFu, meaning);
    decl.hex = true;
    return decl;
}

constexpr DSettingDecl text(std::u16string_view key, std::u16string_view name,
                            std::u16string_view def, std::u16string_view meaning) {
    DSettingDecl decl;
    decl.key = key;
    decl.name = name;
    decl.type = DSettingsStore::Type::String;
    decl.defaultText = def;
    decl.meaning = meaning;
    return decl;
}

// A string whose default its reader holds and nobody is shown.
constexpr DSettingDecl builtInText(std::u16string_view key, std::u16string_view name,
                                   std::u16string_view meaning) {
    DSettingDecl decl = text(key, name, {}, meaning);
    decl.builtInDefault = true;
    return decl;
}

}  // namespace SettingDecl

// Every declared setting, one entry each. A new setting is one entry here (and its row in the
// README's settings tables, which a test holds to this table); its readers name it
// with settingDecl(), which refuses at compile time a setting that is not in this table.
inline constexpr DSettingDecl kSettingDecls[] = {
    SettingDecl::dword(u"Options", u"LookUpType", 2, 0, 2,
                       u"0 WHOIS lookup, 1 DNS-only check, 2 RDAP where the zone has a service, "
                       u"else WHOIS"),
    SettingDecl::flag(u"Options", u"ConfirmFree", true,
                      u"a name a WHOIS or RDAP server calls free is asked for its NS records"),
    SettingDecl::flag(u"Options", u"DnsFirst", true,
                      u"a WHOIS or RDAP lookup asks DNS for every name's NS records first"),
    SettingDecl::flag(u"Options", u"CheckGoogleRank", false, u"add the Google rank stage"),
    SettingDecl::flag(u"Options", u"CheckAlexaRank", false, u"add the Alexa rank stage"),
    SettingDecl::flag(u"Options", u"CheckAltavistaRank", false,
                      u"add the AltaVista link count stage"),
    SettingDecl::flag(u"Options", u"CheckAlltheWebRank", false,
                      u"add the AllTheWeb link count stage"),
    SettingDecl::flag(u"Options", u"DomainNamesShowSpaces", true,
                      u"show generated names with blanks between their words"),
    SettingDecl::flag(u"Options", u"DomainNamesShowUpperCase", true,
                      u"show each word of a generated name with a capital letter"),
    SettingDecl::bits(u"Options", u"LV_Columns", 0xFFFFFFFFu,
                      u"optional columns of the results list and the export, one bit per column"),
    SettingDecl::dword(u"Options", u"QueryTimeout", 30, 1, 3600,
                       u"seconds before a silent query fails"),
    SettingDecl::dword(u"Options", u"RecheckDoubtful", 2, 0, 100,
                       u"automatic re-checks of a doubtful WHOIS answer during a lookup"),
    SettingDecl::dword(u"Options", u"WhoisPerServer", 2, 0, 1000,
                       u"WHOIS queries in flight to one server", u"no limit"),
    SettingDecl::dword(u"Options", u"WhoisRatePerMinute", 60, 0, 60000,
                       u"WHOIS queries a minute to one server through one exit, where the server "
                       u"has no rate of its own",
                       u"no pacing"),
    SettingDecl::dword(u"Options", u"RdapRatePerMinute", 60, 0, 60000,
                       u"RDAP queries a minute to one host through one exit, where the host has "
                       u"no rate of its own",
                       u"no pacing"),
    SettingDecl::text(u"Options", u"DnsServers", u"",
                      u"DNS servers, comma-separated, each optionally :port; empty: the system's"),
    SettingDecl::dword(u"Options", u"DnsConcurrency", 100, 1, 500,
                       u"DNS-only checks in flight at once"),
    SettingDecl::text(u"Options", u"FallbackWhoisServer", u"whois.iana.org",
                      u"the WHOIS server of names whose zone names none"),
    SettingDecl::text(u"Options", u"WhoisServerCom", u"whois.verisign-grs.com",
                      u".com WHOIS server of a new database"),
    SettingDecl::text(u"Options", u"WhoisServerNet", u"whois.verisign-grs.com",
                      u".net WHOIS server of a new database"),
    SettingDecl::text(u"Options", u"WhoisServerOrg", u"whois.publicinterestregistry.org",
                      u".org WHOIS server of a new database"),
    SettingDecl::text(u"Options", u"WhoisServerBiz", u"whois.nic.biz",
                      u".biz WHOIS server of a new database"),
    SettingDecl::builtInText(u"Options", u"ProxyPasswordKey",
                             u"the 45-character key of the stored form of proxy passwords"),
};

// The declared setting named; a name not in the table does not compile.
consteval const DSettingDecl& settingDecl(std::u16string_view key, std::u16string_view name) {
    for (const DSettingDecl& decl : kSettingDecls) {
        if (decl.key == key && decl.name == name)
            return decl;
    }
    throw "no such setting in kSettingDecls";
}

// The declared setting of a key and name typed by a user (letter case ignored), if any.
const DSettingDecl* findSettingDecl(QStringView key, QStringView name);
