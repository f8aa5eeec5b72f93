#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <mutex>

class QNetworkAccessManager;

// Where a zone's RDAP service is: the DNS bootstrap file (RFC 9224), read from a copy in the
// data folder when there is a sound one, else from the snapshot built into the program. The
// copy is refreshed from the network at most once a week; a refresh that fails changes
// nothing and reports nothing.
class DRdapBootstrap : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshDays = 7;

    // dataDir empty: the built-in snapshot only, never refreshed.
    explicit DRdapBootstrap(const QString& dataDir = {}, QObject* parent = nullptr);
    ~DRdapBootstrap() override;

    static QString defaultUrl();
    // The name of the copy in the data folder.
    static QString fileName();

    // The base URL (ending in "/") of the RDAP service for the name's zone; empty when the
    // zone has none. Any thread.
    QByteArray baseFor(const QByteArray& domain) const;
    // The URL of the domain query for the name; empty when its zone has no RDAP service.
    QByteArray queryUrlFor(const QByteArray& domain) const;

    // Replaces the table with the services of a bootstrap file; false (and the table unchanged)
    // when the text is not one.
    bool load(const QByteArray& json);
    // The publication time the loaded file states.
    QString publication() const;

    // Starts a download from url into the data folder when the copy there is older than
    // kRefreshDays or missing, once per object; returns whether one was started. Runs on this
    // object's thread, whose event loop must run; refreshFinished tells the outcome.
    bool refreshIfStale(const QString& url, int timeoutSeconds);

signals:
    void refreshFinished(bool loaded);

private:
    void finishRefresh(const QByteArray& data, bool ok);

    QString m_dataDir;
    mutable std::mutex m_mutex;
    QHash<QByteArray, QByteArray> m_baseByLabel;  // "com" -> "https://rdap.../"
    QString m_publication;
    QNetworkAccessManager* m_network = nullptr;
    bool m_refreshTried = false;
};
