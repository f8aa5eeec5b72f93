/*
 * Keeps news channels in the RSSChannels table and their items in RSSItems, and downloads feeds
 * for them. The constructor creates missing tables and points the first channel row at the
 * configured feed address; load() then mirrors the table into m_channels. Channel IDs go through
 * m_queue: fetchNext() or fetch() start download(), whose reply comes back through deliver() to
 * the notify object. The receiver passes that result to decodeAndParse(), which parses the feed,
 * can store its items, reloads the channels and reports item changes. The item queries read
 * RSSItems rows by channel.
 */
#include "DRssChannelList.h"

#include "CXMLReader.h"
#include "DHttpClient.h"
#include "base/AnsiText.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "storage/DictionaryQuery.h"
#include "storage/SqlFormat.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcNews, "orvandel.news", QtWarningMsg)

namespace {

const QString kItems = u"RSSItems"_s;
const QString kChannels = u"RSSChannels"_s;

// Reads each row by column position in the order of the CREATE TABLE below (ID, ChannelID, Title,
// Link, Description, Category, PubDate, Readed), so the SELECT * callers depend on that column
// order; Guid, the ninth column, is never read.
QList<DRssItem> readItems(DDatabase& db, const QString& sql) {
    QList<DRssItem> items;
    DictQuery::forEachRow(db, sql, [&](const CppSQLite3Query& q) {
        DRssItem item;
        item.ID = q.GetIntField(0);
        item.ChannelID = q.GetIntField(1);
        item.title = q.GetStringField(2);
        item.link = q.GetStringField(3);
        item.description = q.GetStringField(4);
        item.category = q.GetStringField(5);
        item.date = q.GetInt64Field(6);
        item.read = q.GetIntField(7) != 0;
        items.append(item);
        return true;
    });
    return items;
}

// The address of a channel's feed: the host after "://" up to the next slash, the rest the path
// ("/" when empty).
QString feedUrl(const QByteArray& url) {
    const QString text = Ansi::toWide(url);
    const qsizetype scheme = text.indexOf(u"://"_s);
    const qsizetype hostStart = scheme < 0 ? 0 : scheme + 3;
    qsizetype pathStart = text.indexOf(u'/', hostStart);
    const QString host = text.mid(hostStart, pathStart < 0 ? -1 : pathStart - hostStart);
    const QString path = pathStart < 0 ? u"/"_s : text.mid(pathStart);
    // Only an https prefix, in any case, keeps https; every other scheme, and no scheme at all,
    // becomes http.
    const bool https = text.startsWith(u"https://"_s, Qt::CaseInsensitive);
    return (https ? u"https://"_s : u"http://"_s) + host + path;
}

}  // namespace

QString DRssChannelList::defaultFeedUrl() {
    return QStringLiteral(ORVANDEL_NEWS_FEED_URL);
}

DRssChannelList::DRssChannelList(DDatabase& db, DSettingsStore& settings, QObject* parent)
    : QObject(parent), m_db(db), m_network(new QNetworkAccessManager(this)) {
    // The setting is read as seconds and kept as milliseconds for setTransferTimeout, so 30
    // becomes 30000.
    m_timeoutMs =
        static_cast<int>(settingDecl(u"Options", u"QueryTimeout").readDword(settings) * 1000);
    int error = 0;
    const QString feed =
        settings.openKey(u"Services"_s).readString(u"NewsFeedUrl"_s, defaultFeedUrl());
    // The table is created only when the existence check itself reported no error. The default
    // channel is inserted only after a successful create, so it is the first row, which
    // followFeedAddress treats as the default.
    if (!m_db.TableExists(kChannels, &error) && error == 0) {
        m_db.ExecDml(Sql::format("CREATE TABLE %s (ID INTEGER PRIMARY KEY, Url TEXT, Title TEXT, "
                                 "Link TEXT, Description TEXT, BuildDate INTEGER);",
                                 kChannels),
                     &error);
        if (error == 0) {
            m_db.ExecDml(
                Sql::format("INSERT INTO %s (Url, Title, Link, Description, BuildDate) "
                            "VALUES ('%s', '%s', '%s', '%s', %d);",
                            kChannels, DDatabase::QuoteText(feed), u""_s, u""_s, u""_s, 0));
        }
    }
    if (!m_db.TableExists(kItems, &error) && error == 0) {
        m_db.ExecDml(
            Sql::format("CREATE TABLE %s (ID INTEGER PRIMARY KEY, ChannelID INTEGER, "
                        "Title TEXT, Link TEXT, Description TEXT, Category TEXT, PubDate "
                        "INTEGER, Readed INTEGER, Guid TEXT);",
                        kItems));
    }
    // This runs on every construction, so a changed setting also takes effect when the tables
    // already exist.
    followFeedAddress(feed);
}

void DRssChannelList::followFeedAddress(const QString& feed) {
    // The default channel is the first row, made from the setting when the table was created.
    int id = -1;
    QString stored;
    DictQuery::forEachRow(m_db,
                          Sql::format("SELECT ID, Url FROM %s ORDER BY ID LIMIT 1;", kChannels),
                          [&](const CppSQLite3Query& q) {
                              id = q.GetIntField(0);
                              stored = q.GetStringField(1);
                              return false;
                          });
    // With no row (id still -1) or the same text, compared exactly, nothing changes.
    if (id < 0 || stored == feed)
        return;
    // Another address is another feed: the old feed's channel texts and items go with it.
    m_db.ExecDml(
        Sql::format("UPDATE %s SET Url = '%s', Title = '', Link = '', Description = '', "
                    "BuildDate = 0 WHERE ID = %d;",
                    kChannels, DDatabase::QuoteText(feed), id));
    m_db.ExecDml(Sql::format("DELETE FROM %s WHERE (ChannelID=%d);", kItems, id));
}

DRssChannelList::~DRssChannelList() = default;

// The new list is built apart and only then assigned, because channel() still searches the old
// list during the loop to carry each ID's requested address over. After the assignment, pointers
// from an earlier channel() call no longer point into m_channels.
void DRssChannelList::load() {
    QList<DRssChannel> loaded;
    DictQuery::forEachRow(m_db, Sql::format("SELECT * FROM %s", kChannels),
                          [&](const CppSQLite3Query& q) {
                              DRssChannel c;
                              c.ID = q.GetIntField(0);
                              // The address is kept in its 8-bit form; fetch() widens it again.
                              c.Url = Ansi::fromWide(q.GetStringField(1));
                              c.title = q.GetStringField(2);
                              c.link = q.GetStringField(3);
                              c.description = q.GetStringField(4);
                              c.buildDate = q.GetIntField(5);
                              if (const DRssChannel* old = channel(c.ID))
                                  c.requested = old->requested;
                              loaded.append(c);
                              return true;
                          });
    m_channels = loaded;
}

// A linear search of the loaded list; nullptr when no loaded channel has the id.
DRssChannel* DRssChannelList::channel(int id) {
    for (DRssChannel& c : m_channels) {
        if (c.ID == id)
            return &c;
    }
    return nullptr;
}

// The owner is held through a QPointer, so once it is destroyed deliver() sees null and drops
// results without touching the raw notify pointer.
void DRssChannelList::setNotify(QObject* owner, DRssNotify* notify) {
    m_notifyOwner = owner;
    m_notify = notify;
}

// IDs already waiting are skipped, so repeated calls never queue a channel twice.
void DRssChannelList::queueAll() {
    for (const DRssChannel& c : m_channels) {
        if (!m_queue.contains(c.ID))
            m_queue.append(c.ID);
    }
}

// Starts at most one download per call, for the oldest queued id.
void DRssChannelList::fetchNext() {
    if (m_queue.isEmpty())
        return;
    fetch(m_queue.takeFirst());
}

void DRssChannelList::fetch(int channelId) {
    DRssChannel* c = channel(channelId);
    // An unknown id is answered at once with an empty body and channel -1, without any download.
    if (!c) {
        deliver(DRssResult{{}, -1, {}});
        return;
    }
    c->requested = Ansi::toWide(c->Url);
    download(c->requested, channelId);
}

void DRssChannelList::download(const QString& address, int channelId) {
    const QUrl url(feedUrl(Ansi::fromWide(address)), QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, DHttpClient::userAgent());
    request.setRawHeader("Accept", "*/*");
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    ++m_running;
    // The body and the failure flag are on the heap because both handlers share them. Only the
    // finished handler frees them, and readyRead uses the reply as its context, so that handler
    // goes away with the reply.
    auto* body = new QByteArray;
    auto* failed = new bool(false);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, failed] {
        if (*failed)
            return;
        *body += reply->readAll();
        // Past kMaxFeedBytes (8 MiB) the reply is aborted. Later readyRead calls are ignored, and
        // the flag makes the finished handler empty the body.
        if (body->size() > kMaxFeedBytes) {
            *failed = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, failed, channelId, address] {
        if (!*failed)
            *body += reply->readAll();
        const auto error = reply->error();
        // The body is dropped for a body that grew too large, for error codes below
        // ContentAccessDenied (network and proxy failures) and when no HTTP status arrived. HTTP
        // content, protocol and server errors keep whatever body the server sent.
        if (*failed ||
            (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
            body->clear();
        // The result copies the body before the buffer is deleted.
        DRssResult result{*body, channelId, address};
        delete body;
        delete failed;
        reply->deleteLater();
        // Counted down before delivery, so a receiver reading downloadsRunning() no longer counts
        // this download.
        --m_running;
        deliver(result);
    });
}

void DRssChannelList::deliver(const DRssResult& result) {
    if (m_notifyOwner && m_notify)
        m_notify->feedResult(result);
}

int DRssChannelList::addChannel(QString address, bool startDownload) {
    // A text without "://" gets the http scheme, and the lookup below compares that exact text
    // with stored addresses.
    if (!address.contains(u"://"_s))
        address.prepend(u"http://"_s);
    int id = 0;
    DictQuery::forEachRow(
        m_db,
        Sql::format("SELECT * FROM %s WHERE (Url='%s');", kChannels, DDatabase::QuoteText(address)),
        [&](const CppSQLite3Query& q) {
            id = q.GetIntField(0);
            return false;
        });
    if (id != 0) {
        // An address already stored is reloaded and downloaded even when startDownload is false,
        // and its existing id is returned.
        load();
        download(address, id);
        return id;
    }
    // Taken before the insert, so when no channels were loaded, a new first channel is not
    // downloaded here even with startDownload set.
    const bool othersLoaded = !m_channels.isEmpty();
    {
        // The row id belongs to this insert only while the lock is held across both.
        DDatabaseLock lock(m_db);
        m_db.ExecDml(
            Sql::format("INSERT INTO %s (Url, Title, Link, Description, BuildDate) VALUES "
                        "('%s', '%s', '%s', '%s', %d);",
                        kChannels, DDatabase::QuoteText(address), u""_s, u""_s, u""_s, 0));
        id = static_cast<int>(m_db.LastRowId());
    }
    load();
    if (othersLoaded && startDownload)
        download(address, id);
    return id;
}

std::optional<DRssChannelData> DRssChannelList::decodeAndParse(const DRssResult& result,
                                                               bool store) {
    // A result for a channel that has no row is given up.
    bool exists = result.channelId == -1;
    if (!exists) {
        DictQuery::forEachRow(
            m_db, Sql::format("SELECT * FROM %s WHERE (ID=%d);", kChannels, result.channelId),
            [&](const CppSQLite3Query&) {
                exists = true;
                return false;
            });
    }
    if (!exists)
        return std::nullopt;
    CXMLReader reader;
    const bool parsed = reader.parse(DRssChannel::decode(result.body));
    // A document that fails to parse yields an empty feed, whose isRss stays false, so the call
    // returns nothing below.
    const DRssFeed feed = parsed ? DRssChannel::walk(reader.root()) : DRssFeed{};
    DRssChannel* c = channel(result.channelId);
    DRssChannel scratch;
    if (!c) {
        scratch.ID = result.channelId;
        scratch.Url = Ansi::fromWide(result.address);
        c = &scratch;
    }
    c->changed = c->isNew = false;
    if (parsed && store && result.channelId != -1)
        c->store(m_db, feed);
    // The flags are copied before load() can replace the list that c points into.
    const DRssChange change{c->ID, c->changed, c->isNew};
    // The store step above comes before this check, so a parsed document without an rss element
    // may already have been stored.
    if (!feed.isRss)
        return std::nullopt;
    DRssChannelData data{c->ID, feed.title, feed.link, feed.description, result.address};
    // Only a real channel whose items changed or are new causes a reload and an itemsChanged call.
    if (result.channelId != -1 && (change.changed || change.isNew)) {
        load();
        if (m_notifyOwner && m_notify)
            m_notify->itemsChanged(change);
    }
    return data;
}

void DRssChannelList::markRead(int itemId) {
    // Matches by item ID alone, whatever the channel.
    m_db.ExecDml(Sql::format("UPDATE %s SET Readed = 1 WHERE ID = %d;", kItems, itemId));
}

int DRssChannelList::unreadCount(int channelId) {
    return m_db.ExecScalar(Sql::format(
        "SELECT COUNT(*) FROM %s WHERE (ChannelID = %d) AND (Readed=%d);", kItems, channelId, 0));
}

int DRssChannelList::totalCount(int channelId) {
    return m_db.ExecScalar(
        Sql::format("SELECT COUNT(*) FROM %s WHERE (ChannelID = %d);", kItems, channelId));
}

// Newest first by PubDate; items stored without a date (0) come last.
QList<DRssItem> DRssChannelList::items(int channelId, bool unreadOnly) {
    if (unreadOnly)
        return readItems(m_db, Sql::format("SELECT * FROM %s WHERE (ChannelID = %d) AND "
                                           "(Readed=%d) ORDER BY PubDate DESC;",
                                           kItems, channelId, 0));
    return readItems(m_db, Sql::format("SELECT * FROM %s WHERE ChannelID = %d ORDER BY PubDate "
                                       "DESC;",
                                       kItems, channelId));
}

// Empty when the item does not belong to that channel or does not exist.
QString DRssChannelList::linkOf(int channelId, int itemId) {
    QString link;
    DictQuery::forEachRow(m_db,
                          Sql::format("SELECT Link FROM %s WHERE (ChannelID = %d) AND (ID=%d);",
                                      kItems, channelId, itemId),
                          [&](const CppSQLite3Query& q) {
                              link = q.GetStringField(0);
                              return false;
                          });
    return link;
}

// Removes the items only; the channel row stays.
void DRssChannelList::deleteItems(int channelId) {
    m_db.ExecDml(Sql::format("DELETE FROM %s WHERE (ChannelID=%d);", kItems, channelId));
}
