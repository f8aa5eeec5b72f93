#include "QuerySettings.h"

#include "base/AnsiText.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "storage/ProxyList.h"

using namespace Qt::StringLiterals;

// Builds QuerySettings from the settings store and splits server strings into host and port.
// fromSettings reads the numbers and the DNS list under Options, the service hosts under Services
// with the struct's built-in hosts as fallback, and the proxy key through ProxyList. splitHostPort
// gives back the whole text as host whenever it finds no single port.
QuerySettings QuerySettings::fromSettings(DSettingsStore& settings) {
    QuerySettings s;
    // The stored value is cast to int as read; no range check is made here.
    s.timeoutSeconds =
        static_cast<int>(settingDecl(u"Options", u"QueryTimeout").readDword(settings));
    s.dnsServers =
        Ansi::fromWide(settingDecl(u"Options", u"DnsServers").readString(settings)).trimmed();
    s.dnsConcurrency =
        static_cast<int>(settingDecl(u"Options", u"DnsConcurrency").readDword(settings));
    s.whoisPerServer =
        static_cast<int>(settingDecl(u"Options", u"WhoisPerServer").readDword(settings));
    const DSettingsKey services = settings.openKey(u"Services"_s);
    // def is both the read default and the fallback, so a missing value or one of only spaces
    // yields the built-in host.
    auto host = [&](const QString& name, const QByteArray& def) {
        const QByteArray value =
            Ansi::fromWide(services.readString(name, Ansi::toWide(def))).trimmed();
        return value.isEmpty() ? def : value;
    };
    s.googleRankHost = host(u"GoogleRankHost"_s, s.googleRankHost);
    s.alexaHost = host(u"AlexaHost"_s, s.alexaHost);
    s.altavistaHost = host(u"AltavistaHost"_s, s.altavistaHost);
    s.allTheWebHost = host(u"AllTheWebHost"_s, s.allTheWebHost);
    s.proxyKey = ProxyList::keyFromSettings(settings);
    return s;
}

bool QuerySettings::splitHostPort(const QByteArray& text, QByteArray& host, quint16& port,
                                  quint16 defaultPort) {
    // Outputs are set first, so every return leaves host and port filled.
    host = text;
    port = defaultPort;
    auto readPort = [&port](const QByteArray& digits) {
        bool ok = false;
        const uint p = digits.toUInt(&ok);
        // Empty, non-numeric, 0 and 65536 are refused; "example.com:0" returns false with host
        // "example.com" and port still defaultPort.
        if (!ok || p < 1 || p > 65535)
            return false;
        port = static_cast<quint16>(p);
        return true;
    };
    // An IPv6 literal holds several colons; only "[addr]:port" names a port for it.
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        // "[::1]:4343" has close 4, giving host "::1" and port 4343; "[::1" without a bracket
        // keeps the whole text as host and returns true.
        if (close > 0) {
            host = text.mid(1, close - 1);
            if (text.size() > close + 1 && text.at(close + 1) == ':')
                return readPort(text.mid(close + 2));
        }
        return true;
    }
    const qsizetype colon = text.indexOf(':');
    // "2001:db8::1" has a second colon, so it stays whole as host with the default port; "host:"
    // reaches readPort with no digits and fails.
    if (colon < 0 || text.indexOf(':', colon + 1) >= 0)
        return true;
    host = text.left(colon);
    return readPort(text.mid(colon + 1));
}
