#pragma once

#include "DRssChannel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class DDatabase;
class DSettingsStore;
class QNetworkAccessManager;

// A finished download: the feed's bytes (empty when it failed), the channel (-1 when the
// address belongs to no loaded channel) and the address that was downloaded.
struct DRssResult {
    QByteArray body;
    int channelId = -1;
    QString address;
};

// A stored parse that changed items of a channel.
struct DRssChange {
    int channelId = 0;
    bool changed = false;
    bool isNew = false;
};

// A channel's values as a parse returns them.
struct DRssChannelData {
    int id = 0;
    QString title;
    QString link;
    QString description;
    QString address;
};

// What receives the download results and the item changes: the main window or the news dialog.
class DRssNotify {
public:
    virtual ~DRssNotify() = default;
    virtual void feedResult(const DRssResult& result) = 0;
    virtual void itemsChanged(const DRssChange& change) = 0;
};

// The news channels of RSSChannels, their download queue and their items in RSSItems. Downloads
// run asynchronously; their results reach the notify object on this object's thread, and are
// dropped once that object is gone. A feed is read up to kMaxFeedBytes; a larger one fails.
class DRssChannelList : public QObject {
public:
    static constexpr qint64 kMaxFeedBytes = 8 * 1024 * 1024;
    static QString defaultFeedUrl();

    // Creates the tables when missing (the default channel with the first).
    DRssChannelList(DDatabase& db, DSettingsStore& settings, QObject* parent = nullptr);
    ~DRssChannelList() override;

    void load();
    const QList<DRssChannel>& channels() const { return m_channels; }
    DRssChannel* channel(int id);

    // The notify object lives as long as owner does.
    void setNotify(QObject* owner, DRssNotify* notify);
    void queueAll();
    void fetchNext();
    void fetch(int channelId);
    int addChannel(QString address, bool startDownload);
    std::optional<DRssChannelData> decodeAndParse(const DRssResult& result, bool store);

    void markRead(int itemId);
    int unreadCount(int channelId);
    int totalCount(int channelId);
    QList<DRssItem> items(int channelId, bool unreadOnly = false);
    QString linkOf(int channelId, int itemId);
    void deleteItems(int channelId);

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int downloadsRunning() const { return m_running; }

private:
    // Points the default channel at the configured feed address when it has another one.
    void followFeedAddress(const QString& feed);
    void download(const QString& address, int channelId);
    void deliver(const DRssResult& result);

    DDatabase& m_db;
    QList<DRssChannel> m_channels;
    QList<int> m_queue;
    QPointer<QObject> m_notifyOwner;
    DRssNotify* m_notify = nullptr;
    QNetworkAccessManager* m_network;
    int m_timeoutMs = 30000;
    int m_running = 0;
};
