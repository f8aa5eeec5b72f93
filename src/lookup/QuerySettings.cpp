#include "QuerySettings.h"

#include "base/AnsiText.h"
#include "base/DSettingsStore.h"
#include "storage/ProxyList.h"

using namespace Qt::StringLiterals;

QuerySettings QuerySettings::fromSettings(DSettingsStore& settings) {
    QuerySettings s;
    const DSettingsKey options = settings.openKey(u"Options"_s);
    s.timeoutSeconds = static_cast<int>(options.readDword(u"QueryTimeout"_s, 30, 1, 3600));
    s.dnsServers = Ansi::fromWide(options.readString(u"DnsServers"_s)).trimmed();
    s.dnsConcurrency =
        static_cast<int>(options.readDword(u"DnsConcurrency"_s, 100, 1, kMaxDnsConcurrency));
    const DSettingsKey services = settings.openKey(u"Services"_s);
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

void QuerySettings::splitHostPort(const QByteArray& text, QByteArray& host, quint16& port,
                                  quint16 defaultPort) {
    host = text;
    port = defaultPort;
    // An IPv6 literal holds several colons; only "[addr]:port" names a port for it.
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close > 0) {
            host = text.mid(1, close - 1);
            if (text.size() > close + 1 && text.at(close + 1) == ':') {
                bool ok = false;
                const uint p = text.mid(close + 2).toUInt(&ok);
                if (ok && p >= 1 && p <= 65535)
                    port = static_cast<quint16>(p);
            }
        }
        return;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon < 0 || text.indexOf(':', colon + 1) >= 0)
        return;
    host = text.left(colon);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (ok && p >= 1 && p <= 65535)
        port = static_cast<quint16>(p);
}
