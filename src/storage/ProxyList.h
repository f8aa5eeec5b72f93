#pragma once

#include "ProxySettings.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

class DDatabase;
class DSettingsStore;

// One row of the proxies table.
struct ProxyRecord {
    int id = 0;
    int type = PROXYTYPE_NOPROXY;
    QByteArray host;
    int port = 0;
    QByteArray user;
    QByteArray password;  // stored (scrambled) form
    int rating = 0;
    qint64 last_checked = 0;

    bool operator==(const ProxyRecord&) const = default;
};

// The proxies table and its in-memory list, ordered by rating (highest first), with the
// round-robin cursor that hands every query the next proxy. The list is shared between the
// user interface thread and the lookup worker, so every operation takes the list's lock.
class ProxyList {
public:
    static const QString& tableName();

    explicit ProxyList(DDatabase& db);

    void load();
    QList<ProxyRecord> records() const;
    int count() const;

    bool proxyExists(int type, const QByteArray& host, int port);
    // Adds a proxy the list does not hold yet; false when it holds one of that type, host and
    // port.
    // Inserts the proxy without looking for one of the same type, host and port first.
    void insertProxy(const ProxySettings& s);
    bool addProxy(const ProxySettings& settings);
    void removeProxy(const ProxySettings& settings);
    void changeProxy(const ProxySettings& settings);
    void deleteProxy(int id);

    // Copies the next proxy into settings (the use_auth flag is left alone); false, with the
    // settings untouched, when the list is empty.
    bool nextProxy(ProxySettings& settings);
    void changeRating(const ProxySettings* settings, bool success);

    // The stored form of a password: three decimal digits per character, each the character
    // combined with the key. unscramble() reads only whole groups.
    static QByteArray scramble(const QByteArray& password, const QByteArray& key);
    static QByteArray unscramble(const QByteArray& stored, const QByteArray& key);
    // The 45-character key, a setting (Options\ProxyPasswordKey) with this default.
    static QByteArray defaultKey();
    static QByteArray keyFromSettings(DSettingsStore& settings);

    DDatabase& database() { return m_db; }

private:
    DDatabase& m_db;
    mutable QMutex m_mutex;
    QList<ProxyRecord> m_records;
    qsizetype m_cursor = 0;
};
