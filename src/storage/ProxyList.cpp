/*
 * Keeps the proxies table and an in-memory copy of it, sorted by rating, that is guarded by a
 * mutex. The copy hands out proxies in turn, adjusts ratings and scrambles stored passwords.
 * load() rebuilds the copy from the table. insertProxy, removeProxy and changeProxy write only the
 * table, so the copy shows them after the next load(). deleteProxy and changeRating edit both. No
 * method holds the list's mutex while it uses the database.
 */
#include "ProxyList.h"

#include "base/AnsiText.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "storage/SqlFormat.h"

#include <QMutexLocker>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kId = u"id"_s;
const QString kType = u"type"_s;
const QString kHost = u"host"_s;
const QString kPort = u"port"_s;
const QString kUser = u"user"_s;
const QString kPassword = u"password"_s;
const QString kRating = u"rating"_s;
const QString kLastChecked = u"last_checked"_s;

// Every host, user and password reaches the single-quoted SQL literals below through this quoting.
QString q(const QByteArray& text) {
    return DDatabase::QuoteAnsiText(text);
}

}  // namespace

const QString& ProxyList::tableName() {
    static const QString name = u"proxies"_s;
    return name;
}

// A failed existence check is treated like a missing table, so creation is tried, and the list is
// loaded either way.
ProxyList::ProxyList(DDatabase& db) : m_db(db) {
    int error = 0;
    const bool exists = m_db.TableExists(tableName(), &error);
    if (error != 0 || !exists) {
        m_db.ExecDml(Sql::format(
            "CREATE TABLE %s (%s INTEGER PRIMARY KEY, %s INTEGER, %s TEXT, "
            "%s INTEGER, %s TEXT, %s TEXT, %s INTEGER, %s INTEGER);",
            tableName(), kId, kType, kHost, kPort, kUser, kPassword, kRating, kLastChecked));
    }
    load();
}

void ProxyList::load() {
    QList<ProxyRecord> records;
    {
        DDatabaseLock dbLock(m_db);
        int error = 0;
        CppSQLite3Query query = m_db.ExecQuery(
            Sql::format("SELECT * FROM %s ORDER BY %s DESC;", tableName(), kRating), &error);
        if (error == 0) {
            try {
                // Columns are read by position (id, type, host, port, user, password, rating,
                // last_checked); a table with fewer columns gives empty text or 0 for the missing
                // ones instead of failing.
                const int columns = query.numFields();
                auto text = [&](int i) {
                    return i < columns ? Ansi::fromWide(query.GetStringField(i)) : QByteArray();
                };
                auto number = [&](int i) { return i < columns ? query.GetIntField(i, 0) : 0; };
                while (!query.Eof()) {
                    records.append(ProxyRecord{number(0), number(1), text(2), number(3), text(4),
                                               text(5), number(6), number(7)});
                    query.NextRow();
                }
            } catch (const CppSQLite3Exception&) {
                // keep what was read
            }
        }
    }
    // The copy is swapped in only after the database lock is released, and an exception partway
    // through still replaces the old list with the rows read so far.
    QMutexLocker lock(&m_mutex);
    m_records = records;
}

QList<ProxyRecord> ProxyList::records() const {
    QMutexLocker lock(&m_mutex);
    return m_records;
}

int ProxyList::count() const {
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_records.size());
}

bool ProxyList::proxyExists(int type, const QByteArray& host, int port) {
    int error = 0;
    const int n = m_db.ExecScalar(
        Sql::format("Select count(*) FROM %s  WHERE %s = %d and %s = '%s' and %s = %d;",
                    tableName(), kType, type, kHost, q(host), kPort, port),
        &error);
    return error == 0 && n > 0;
}

bool ProxyList::addProxy(const ProxySettings& s) {
    if (proxyExists(s.type, s.host, s.port))
        return false;
    insertProxy(s);
    return true;
}

void ProxyList::insertProxy(const ProxySettings& s) {
    m_db.ExecDml(Sql::format(
        "INSERT INTO %s (%s, %s, %s, %s, %s, %s, %s) VALUES (%d, '%s', %d, '%s', '%s', %d, "
        "%I64d);",
        tableName(), kType, kHost, kPort, kUser, kPassword, kRating, kLastChecked, s.type,
        q(s.host), s.port, q(s.user), q(s.password), 0, qint64(0)));
}

void ProxyList::removeProxy(const ProxySettings& s) {
    m_db.ExecDml(Sql::format("DELETE FROM %s  WHERE %s = %d and %s = '%s' and %s = %d;",
                             tableName(), kType, s.type, kHost, q(s.host), kPort, s.port));
}

void ProxyList::changeProxy(const ProxySettings& s) {
    m_db.ExecDml(
        Sql::format("UPDATE %s  Set %s = %d, %s = '%s', %s = %d, %s = '%s', %s = '%s' where [id] = "
                    "(Select id from %s where %s = '%s')",
                    tableName(), kType, s.type, kHost, q(s.host), kPort, s.port, kUser, q(s.user),
                    kPassword, q(s.password), tableName(), kHost, q(s.host)));
}

void ProxyList::deleteProxy(int id) {
    {
        QMutexLocker lock(&m_mutex);
        if (std::none_of(m_records.begin(), m_records.end(),
                         [id](const ProxyRecord& r) { return r.id == id; }))
            return;
    }
    // The list's lock is never held while waiting for the database's.
    m_db.ExecDml(Sql::format("DELETE FROM %s WHERE %s=%d;", tableName(), kId, id));
    QMutexLocker lock(&m_mutex);
    m_records.removeIf([id](const ProxyRecord& r) { return r.id == id; });
}

// The cursor wraps before the empty check, so a cursor left past the end by a shrinking load() or
// delete starts again at the highest-rated proxy.
bool ProxyList::nextProxy(ProxySettings& settings) {
    QMutexLocker lock(&m_mutex);
    if (m_cursor >= m_records.size())
        m_cursor = 0;
    if (m_records.isEmpty())
        return false;
    const ProxyRecord& r = m_records.at(m_cursor);
    settings.host = r.host;
    settings.password = r.password;
    settings.user = r.user;
    settings.port = r.port;
    settings.type = r.type;
    ++m_cursor;
    return true;
}

void ProxyList::changeRating(const ProxySettings* settings, bool success) {
    if (!settings)
        return;
    int id = 0;
    int rating = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_records.isEmpty())
            return;
        qsizetype at = -1;
        // The first record with the same host and port is adjusted; the proxy type is not
        // compared.
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            if (m_records.at(i).host == settings->host && m_records.at(i).port == settings->port) {
                at = i;
                break;
            }
        }
        if (at < 0)
            return;
        ProxyRecord record = m_records.takeAt(at);
        record.rating += success ? 1 : -1;
        qsizetype to = at;
        // The record is taken out and put back so the list stays sorted highest first. With
        // ratings 5,3,3,2, a success on the 3 at index 2 makes it 4 and puts it at index 1
        // (5,4,3,2). A failure on the 3 at index 1 makes it 2 and puts it after the other 3
        // (5,3,2,2).
        if (success) {
            while (to > 0 && m_records.at(to - 1).rating < record.rating)
                --to;
        } else {
            while (to < m_records.size() && m_records.at(to).rating > record.rating)
                ++to;
        }
        id = record.id;
        rating = record.rating;
        m_records.insert(to, record);
    }
    // The write uses the id and rating copied out under the mutex, which is already released.
    m_db.ExecDml(
        Sql::format("UPDATE %s SET %s=%d WHERE %s=%d;", tableName(), kRating, rating, kId, id));
}

QByteArray ProxyList::defaultKey() {
    // Any 45 characters do; the same key must make and read the stored form.
    return QByteArrayLiteral("q7Lm2Xv9RtK4pWz8Nc3Hs6Jd1Fg5Yb0Ae7Ui2Oo9Pk4Ml");
}

QByteArray ProxyList::keyFromSettings(DSettingsStore& settings) {
    // The declaration shows no default: a missing value reads empty and gives the built-in key.
    const QByteArray bytes =
        Ansi::fromWide(settingDecl(u"Options", u"ProxyPasswordKey").readString(settings));
    // Only a 45-byte value is used; any other length falls back to defaultKey().
    return bytes.size() == 45 ? bytes : defaultKey();
}

// Each byte is XORed with a key byte and written as three digits, since 255 at most fits. Key
// bytes are taken from the password length modulo the key length onward. With a 45-byte key, a
// 3-byte password starts at key index 3, and a result of 7 is written "007".
QByteArray ProxyList::scramble(const QByteArray& password, const QByteArray& key) {
    if (key.isEmpty())
        return {};
    const qsizetype offset = password.size() % key.size();
    QByteArray out;
    for (qsizetype i = 0; i < password.size(); ++i) {
        const int c = static_cast<unsigned char>(password.at(i)) ^
                      static_cast<unsigned char>(key.at((i + offset) % key.size()));
        out += QByteArray::number(c).rightJustified(3, '0');
    }
    return out;
}

QByteArray ProxyList::unscramble(const QByteArray& stored, const QByteArray& key) {
    if (key.isEmpty())
        return {};
    // The group count is the original password length, so the offset matches scramble(). Trailing
    // digits short of a group are ignored, and a group that is not a number gives an empty result.
    const qsizetype groups = stored.size() / 3;
    const qsizetype offset = groups % key.size();
    QByteArray out;
    for (qsizetype i = 0; i < groups; ++i) {
        bool ok = false;
        const int value = stored.mid(i * 3, 3).toInt(&ok);
        if (!ok)
            return {};
        out += static_cast<char>(
            (value ^ static_cast<unsigned char>(key.at((i + offset) % key.size()))) & 0xff);
    }
    return out;
}
