/*
 * Lists, adds, removes and imports proxies stored in the database. All options and positional
 * words are checked before the database is opened. An import file is also read before that, so a
 * usage error or an unreadable file leaves the database untouched. Proxies are matched on type,
 * host and port. After add and remove the list is reloaded and matched again, to tell whether the
 * change reached the database.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "TaskListPrinter.h"
#include "storage/ProxyFile.h"
#include "storage/ProxyList.h"

#include "base/AnsiText.h"
#include "base/HostPort.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct TypeName {
    QString word;
    int type;
};

// One table serves both directions. parseType matches a word case-insensitively, and typeText maps
// a type back to its word, falling back to the number for a type not in the table.
const QList<TypeName>& typeNames() {
    static const QList<TypeName> names = {
        {u"direct"_s, PROXYTYPE_NOPROXY},  {u"socks4"_s, PROXYTYPE_SOCKS4},
        {u"socks4a"_s, PROXYTYPE_SOCKS4A}, {u"socks5"_s, PROXYTYPE_SOCKS5},
        {u"http"_s, PROXYTYPE_HTTP11},
    };
    return names;
}

std::optional<int> parseType(const QString& text) {
    for (const TypeName& t : typeNames()) {
        if (t.word.compare(text, Qt::CaseInsensitive) == 0)
            return t.type;
    }
    return std::nullopt;
}

QString typeText(int type) {
    for (const TypeName& t : typeNames()) {
        if (t.type == type)
            return t.word;
    }
    return QString::number(type);
}

// TYPE HOST PORT, or TYPE HOST:PORT.
std::optional<ProxySettings> parseProxy(const QStringList& words, QString& error) {
    // Two words mean HOST:PORT in one word, three mean HOST and PORT apart; error is filled only
    // on failure.
    if (words.size() < 2 || words.size() > 3) {
        error =
            u"a proxy is written TYPE HOST PORT (TYPE: direct, socks4, socks4a, socks5, http)"_s;
        return std::nullopt;
    }
    ProxySettings s;
    const auto type = parseType(words.at(0));
    if (!type) {
        error = u"unknown proxy type \"%1\" (direct, socks4, socks4a, socks5 or http)"_s.arg(
            words.at(0));
        return std::nullopt;
    }
    s.type = *type;
    QString host = words.at(1);
    QString port = words.value(2);
    if (words.size() == 2) {
        const qsizetype colon = host.lastIndexOf(u':');
        // Split at the last colon, so socks5 HOST:1080 gives port 1080. A colon at position 0 is
        // not split, and the word goes to the check as it is, with an empty port.
        if (colon > 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
        }
    }
    if (!checkProxyHostPort(host, port, &error))
        return std::nullopt;
    // The port is trimmed before conversion; checkProxyHostPort has already accepted it.
    s.port = port.trimmed().toInt();
    s.host = Ansi::fromWide(host);
    return s;
}

// The user and password play no part in the match.
bool listed(const ProxyList& list, const ProxySettings& s) {
    for (const ProxyRecord& r : list.records()) {
        if (r.type == s.type && r.host == s.host && r.port == s.port)
            return true;
    }
    return false;
}

}  // namespace

int runProxiesCommand(CliContext& context, CliArgs& args) {
    const auto action = args.takePositional();
    if (!action)
        return context.usage(u"proxies needs list, add, remove or import"_s);
    const std::optional<QString> user = args.takeOption(u"--user"_s);
    const std::optional<QString> importType = args.takeOption(u"--type"_s);
    std::optional<QString> password = args.takeOption(u"--password"_s);
    const QStringList rest = args.takeRest();
    if (!args.finish())
        return context.usage(args.error());
    if (importType && *action != u"import"_s)
        return context.usage(u"only proxies import takes --type"_s);
    std::optional<ProxySettings> proxy;
    // Import type used when no --type is given.
    int type = PROXYTYPE_SOCKS5;
    if (*action == u"import"_s) {
        if (rest.size() != 1 || user || password)
            return context.usage(u"proxies import takes one FILE and an optional --type"_s);
        if (importType) {
            const std::optional<int> chosen = parseType(*importType);
            // direct is refused for import, although add accepts it.
            if (!chosen || *chosen == PROXYTYPE_NOPROXY)
                return context.usage(
                    u"unknown proxy type \"%1\" (socks4, socks4a, socks5 or http)"_s.arg(
                        *importType));
            type = *chosen;
        }
    } else if (*action == u"list"_s) {
        if (!rest.isEmpty() || user || password)
            return context.usage(u"proxies list takes no arguments"_s);
    } else if (*action == u"add"_s || *action == u"remove"_s) {
        // add accepts --user and --password, but remove matches only on type, host and port, so it
        // refuses them.
        if (*action == u"remove"_s && (user || password))
            return context.usage(u"proxies remove takes no --user or --password"_s);
        QString error;
        proxy = parseProxy(rest, error);
        if (!proxy)
            return context.usage(error);
    } else {
        return context.usage(u"unknown proxies action \"%1\""_s.arg(*action));
    }

    QByteArray fileBytes;
    if (*action == u"import"_s) {
        QString error;
        const std::optional<QByteArray> read = readProxyFile(rest.first(), error);
        if (!read)
            return context.fail(
                u"cannot read %1: %2"_s.arg(QDir::toNativeSeparators(rest.first()), error));
        fileBytes = *read;
    }
    DDatabase* db = context.database();
    if (!db)
        return kExitFailure;
    ProxyList list(*db);
    if (*action == u"import"_s) {
        const ProxyImportResult result = importProxyFile(list, fileBytes, type);
        // On a write error the summary is still printed after the failure message, and the exit is
        // a failure.
        if (!result.error.isEmpty()) {
            context.fail(u"cannot write the database %1: %2"_s.arg(
                QDir::toNativeSeparators(db->path()), result.error));
            context.out() << result.summary() << u'\n';
            return kExitFailure;
        }
        context.out() << result.summary() << u'\n';
        return kExitOk;
    }
    if (*action == u"list"_s) {
        // The password is never shown, only whether one is stored.
        context.out() << u"id\ttype\thost\tport\tuser\tpassword\trating\n"_s;
        for (const ProxyRecord& r : list.records()) {
            context.out() << r.id << u'\t' << typeText(r.type) << u'\t'
                          << TaskListPrinter::visible(Ansi::toWide(r.host)) << u'\t' << r.port
                          << u'\t' << TaskListPrinter::visible(Ansi::toWide(r.user)) << u'\t'
                          << (r.password.isEmpty() ? QString() : u"yes"_s) << u'\t' << r.rating
                          << u'\n';
        }
        return kExitOk;
    }
    if (*action == u"add"_s) {
        // The duplicate check runs before the password is read, so a duplicate add never waits on
        // standard input.
        if (list.proxyExists(proxy->type, proxy->host, proxy->port))
            return context.fail(u"the proxy %1 %2 %3 is already in the list"_s.arg(
                typeText(proxy->type), Ansi::toWide(proxy->host), QString::number(proxy->port)));
        proxy->user = Ansi::fromWide(user.value_or(QString()));
        if (password == u"-"_s) {
            // Read from standard input, so that the password stays out of the process list.
            QTextStream in(stdin);
            password = in.readLine();
        }
        // Passwords are kept in their scrambled form, which the connect step reads.
        if (password && !password->isEmpty())
            proxy->password = ProxyList::scramble(Ansi::fromWide(*password),
                                                  ProxyList::keyFromSettings(context.settings()));
        list.addProxy(*proxy);
        // Reloading the list and matching again is how a failed write shows up.
        list.load();
        if (!listed(list, *proxy))
            return context.fail(u"the proxy could not be stored"_s);
        return kExitOk;
    }
    // A proxy not in the list is reported before any remove is tried.
    if (!listed(list, *proxy))
        return context.fail(u"no proxy %1 %2 %3 in the list"_s.arg(
            typeText(proxy->type), Ansi::toWide(proxy->host), QString::number(proxy->port)));
    list.removeProxy(*proxy);
    list.load();
    if (listed(list, *proxy))
        return context.fail(u"the proxy could not be removed"_s);
    return kExitOk;
}
