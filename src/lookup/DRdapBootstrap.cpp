/*
 * Keeps a table from zone labels to RDAP base URLs, built from a DNS bootstrap JSON file, and
 * tells which service serves a domain. The constructor loads the copy in the data folder if it
 * parses, else the built-in resource. load builds a new table and swaps it in under the mutex, so
 * lookups on other threads see either the whole old table or the whole new one. refreshIfStale
 * downloads a new file on the object's thread. finishRefresh loads that file before writing it to
 * disk, so a download that does not parse never replaces the stored copy.
 */
#include "DRdapBootstrap.h"

#include "base/DSafeFile.h"
#include "base/LogCategories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <mutex>

using namespace Qt::StringLiterals;

// The resource of a static library is registered by hand, once.
static void initResource() {
    // call_once registers the resource a single time even when several objects are first built at
    // once.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(rdap); });
}

namespace {

// The bootstrap file is a few tens of kilobytes; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// A file that cannot be opened or is too large gives an empty array instead of its contents.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    return file.readAll();
}

bool isHttpUrl(const QString& url) {
    return url.startsWith(u"https://"_s, Qt::CaseInsensitive) ||
           url.startsWith(u"http://"_s, Qt::CaseInsensitive);
}

}  // namespace

DRdapBootstrap::DRdapBootstrap(const QString& dataDir, QObject* parent)
    : QObject(parent), m_dataDir(dataDir) {
    initResource();
    // A data-folder copy that fails to load falls through to the built-in snapshot, so a corrupt
    // copy does not leave the table empty.
    if (!m_dataDir.isEmpty() && load(readFile(QDir(m_dataDir).filePath(fileName()))))
        return;
    if (!load(readFile(u":/orvandel/rdap/dns.json"_s)))
        qCWarning(lcLookup, "the built-in RDAP bootstrap file cannot be read");
}

DRdapBootstrap::~DRdapBootstrap() = default;

QString DRdapBootstrap::defaultUrl() {
    return u"https://data.iana.org/rdap/dns.json"_s;
}

QString DRdapBootstrap::fileName() {
    return u"rdap-dns.json"_s;
}

bool DRdapBootstrap::load(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue services = document.object().value(u"services"_s);
    if (!services.isArray())
        return false;
    QHash<QByteArray, QByteArray> table;
    for (const QJsonValue& s : services.toArray()) {
        const QJsonArray service = s.toArray();
        if (service.size() < 2)
            continue;
        // An https service is preferred over a plain one when a zone names both.
        QString base;
        for (const QJsonValue& u : service.at(1).toArray()) {
            const QString url = u.toString().trimmed();
            if (!isHttpUrl(url))
                continue;
            // The first http(s) URL is taken, and it is replaced only by an https one while the
            // current base is not https.
            if (base.isEmpty() || (url.startsWith(u"https:"_s, Qt::CaseInsensitive) &&
                                   !base.startsWith(u"https:"_s, Qt::CaseInsensitive)))
                base = url;
        }
        if (base.isEmpty())
            continue;
        if (!base.endsWith(u'/'))
            base += u'/';
        for (const QJsonValue& e : service.at(0).toArray()) {
            QString label = e.toString().trimmed().toLower();
            // Labels are lower-cased and stripped of trailing dots so they match the form baseFor
            // searches with.
            while (label.endsWith(u'.'))
                label.chop(1);
            if (!label.isEmpty())
                table.insert(label.toUtf8(), base.toUtf8());
        }
    }
    // A file with no usable service keeps the current table instead of emptying it.
    if (table.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    m_baseByLabel = std::move(table);
    m_publication = document.object().value(u"publication"_s).toString();
    return true;
}

QString DRdapBootstrap::publication() const {
    std::lock_guard lock(m_mutex);
    return m_publication;
}

// The search starts after the first dot, so the full name is never looked up itself, and a name
// without a dot finds nothing.
QByteArray DRdapBootstrap::baseFor(const QByteArray& domain) const {
    QByteArray name = domain.trimmed().toLower();
    while (name.endsWith('.'))
        name.chop(1);
    std::lock_guard lock(m_mutex);
    // The longest matching run of labels wins: "example.co.uk" tries "co.uk", then "uk".
    qsizetype dot = name.indexOf('.');
    while (dot >= 0) {
        const auto it = m_baseByLabel.constFind(name.mid(dot + 1));
        if (it != m_baseByLabel.constEnd())
            return it.value();
        dot = name.indexOf('.', dot + 1);
    }
    return {};
}

QByteArray DRdapBootstrap::queryUrlFor(const QByteArray& domain) const {
    const QByteArray base = baseFor(domain);
    if (base.isEmpty())
        return {};
    return base + "domain/" + domain.trimmed().toLower();
}

// m_refreshTried is set only when a download actually starts. A call that returns false because
// the copy is fresh can therefore be made again, but once a download has started, every later call
// returns false. A missing copy counts as stale, and the age limit is 7 × 86400 = 604800 seconds.
bool DRdapBootstrap::refreshIfStale(const QString& url, int timeoutSeconds) {
    if (m_refreshTried || m_dataDir.isEmpty() || !isHttpUrl(url))
        return false;
    const QFileInfo copy(QDir(m_dataDir).filePath(fileName()));
    if (copy.exists() &&
        copy.lastModified().secsTo(QDateTime::currentDateTime()) < kRefreshDays * 24 * 3600)
        return false;
    m_refreshTried = true;
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // The manager's proxy is set to none, so the download goes direct.
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(std::max(1, timeoutSeconds) * 1000);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Orvandel/" ORVANDEL_VERSION));
    QNetworkReply* reply = m_network->get(request);
    // downloadProgress reports the bytes received so far; going past the 4 MiB limit aborts the
    // reply, which then finishes with an error and ok set to false.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFileBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // deleteLater keeps the reply alive until control returns to the event loop, so reading it
        // below is still valid.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
        finishRefresh(ok ? reply->readAll() : QByteArray(), ok);
    });
    return true;
}

// Loading before writing means only a file that parsed is ever stored. A failed write still leaves
// the new table in use, and loaded is still reported as true.
void DRdapBootstrap::finishRefresh(const QByteArray& data, bool ok) {
    // Only a file that reads as a bootstrap file replaces the one in use.
    const bool loaded = ok && load(data);
    if (loaded) {
        QDir().mkpath(m_dataDir);
        if (!writeFileAtomically(QDir(m_dataDir).filePath(fileName()), data))
            qCDebug(lcLookup, "the RDAP bootstrap file could not be stored");
    } else {
        qCDebug(lcLookup, "RDAP bootstrap refresh failed");
    }
    emit refreshFinished(loaded);
}
