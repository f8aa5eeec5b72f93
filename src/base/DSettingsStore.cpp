#include "DSettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

QString keyOf(const QString& text) {
    return text.toCaseFolded();
}

}  // namespace

// ---- DSettingsKey -------------------------------------------------------------------------

quint32 DSettingsKey::readDword(const QString& name, quint32 def, std::optional<quint32> min,
                                std::optional<quint32> max) const {
    if (!m_store)
        return def;
    auto v = m_store->value(m_path, name);
    if (!v || v->type != DSettingsStore::Type::Dword)
        return def;
    quint32 value = v->data.toUInt();
    if (min && value < *min)
        value = *min;
    if (max && value > *max)
        value = *max;
    return value;
}

qint64 DSettingsKey::readQword(const QString& name, qint64 def) const {
    if (!m_store)
        return def;
    auto v = m_store->value(m_path, name);
    if (!v || v->type != DSettingsStore::Type::Qword)
        return def;
    return v->data.toLongLong();
}

QString DSettingsKey::readString(const QString& name, const QString& def) const {
    if (!m_store)
        return def;
    auto v = m_store->value(m_path, name);
    if (!v || v->type != DSettingsStore::Type::String)
        return def;
    return v->data.toString();
}

QByteArray DSettingsKey::readBinary(const QString& name, const QByteArray& def) const {
    if (!m_store)
        return def;
    auto v = m_store->value(m_path, name);
    if (!v || v->type != DSettingsStore::Type::Binary)
        return def;
    return v->data.toByteArray();
}

void DSettingsKey::writeDword(const QString& name, quint32 value) {
    if (m_store)
        m_store->setValue(m_path, name, DSettingsStore::Type::Dword, QVariant::fromValue(value));
}

void DSettingsKey::writeQword(const QString& name, qint64 value) {
    if (m_store)
        m_store->setValue(m_path, name, DSettingsStore::Type::Qword, QVariant::fromValue(value));
}

void DSettingsKey::writeString(const QString& name, const QString& value) {
    if (m_store)
        m_store->setValue(m_path, name, DSettingsStore::Type::String, value);
}

void DSettingsKey::writeBinary(const QString& name, const QByteArray& value) {
    if (m_store)
        m_store->setValue(m_path, name, DSettingsStore::Type::Binary, value);
}

bool DSettingsKey::hasValue(const QString& name) const {
    return m_store && m_store->value(m_path, name).has_value();
}

void DSettingsKey::deleteValue(const QString& name) {
    if (m_store)
        m_store->removeValue(m_path, name);
}

QStringList DSettingsKey::valueNames() const {
    QStringList names;
    if (m_store) {
        for (const auto& v : m_store->values(m_path))
            names << v.name;
    }
    return names;
}

QStringList DSettingsKey::subkeyNames() const {
    return m_store ? m_store->subkeyNames(m_path) : QStringList{};
}

DSettingsKey DSettingsKey::subkey(const QString& relativePath) const {
    if (!m_store)
        return {};
    return m_store->openKey(m_path.isEmpty() ? relativePath : m_path + u'\\' + relativePath);
}

// ---- DSettingsStore -----------------------------------------------------------------------

QString DSettingsStore::rootPath() {
    return u"Software\\Orvandel"_s;
}

QString DSettingsStore::defaultFileName() {
    return u"settings.json"_s;
}

DSettingsStore::DSettingsStore(QString filePath) : m_filePath(std::move(filePath)) {
    m_keys.insert(QString(), KeyData{});
}

DSettingsStore::~DSettingsStore() {
    save();
}

QString DSettingsStore::typeName(Type type) {
    switch (type) {
        case Type::Dword:
            return u"dword"_s;
        case Type::Qword:
            return u"qword"_s;
        case Type::String:
            return u"string"_s;
        case Type::Binary:
            return u"binary"_s;
    }
    return {};
}

std::optional<DSettingsStore::Type> DSettingsStore::typeFromName(const QString& name) {
    for (Type t : {Type::Dword, Type::Qword, Type::String, Type::Binary}) {
        if (typeName(t) == name)
            return t;
    }
    return std::nullopt;
}

std::optional<QString> DSettingsStore::normalisePath(const QString& path) {
    QString p = path;
    p.replace(u'/', u'\\');
    // Paths given from the root are taken as relative to it.
    const QString root = rootPath();
    if (p.compare(root, Qt::CaseInsensitive) == 0)
        return QString();
    if (p.startsWith(root + u'\\', Qt::CaseInsensitive))
        p = p.mid(root.size() + 1);
    if (p.isEmpty())
        return QString();
    const QStringList parts = p.split(u'\\');
    for (const QString& part : parts) {
        if (part.trimmed().isEmpty())
            return std::nullopt;
    }
    return parts.join(u'\\');
}

bool DSettingsStore::parseTree(const QByteArray& bytes, QMap<QString, KeyData>& tree,
                               QString& reason) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    bool ok = parseError.error == QJsonParseError::NoError && doc.isObject();
    reason = ok ? QString() : parseError.errorString();
    QMap<QString, KeyData> keys;
    keys.insert(QString(), KeyData{});
    if (ok) {
        const QJsonObject root = doc.object();
        for (auto it = root.begin(); ok && it != root.end(); ++it) {
            auto path = normalisePath(it.key());
            if (!path || !it.value().isObject()) {
                ok = false;
                reason = u"malformed key \"%1\""_s.arg(it.key());
                break;
            }
            // Parent keys exist implicitly.
            QStringList parts = path->split(u'\\', Qt::SkipEmptyParts);
            for (qsizetype i = 1; i <= parts.size(); ++i) {
                const QString sub = parts.mid(0, i).join(u'\\');
                if (!keys.contains(keyOf(sub)))
                    keys.insert(keyOf(sub), KeyData{sub, {}});
            }
            KeyData& key = keys[keyOf(*path)];
            const QJsonObject obj = it.value().toObject();
            for (auto v = obj.begin(); v != obj.end(); ++v) {
                const QJsonObject typed = v.value().toObject();
                if (!v.value().isObject() || typed.size() != 1) {
                    ok = false;
                    reason = u"malformed value \"%1\""_s.arg(v.key());
                    break;
                }
                const auto type = typeFromName(typed.begin().key());
                const QJsonValue raw = typed.begin().value();
                Value value{v.key(), type.value_or(Type::Dword), {}};
                bool valueOk = type.has_value();
                if (valueOk) {
                    switch (*type) {
                        case Type::Dword: {
                            const double d = raw.toDouble(-1);
                            // Converted only once it is known to fit: a number out of range
                            // (or a string read as -1) has no 32-bit value.
                            valueOk = raw.isDouble() && d >= 0 && d <= 4294967295.0 &&
                                      d == static_cast<double>(static_cast<quint32>(d));
                            if (valueOk)
                                value.data = QVariant::fromValue(static_cast<quint32>(d));
                            break;
                        }
                        case Type::Qword: {
                            bool conv = false;
                            const qint64 q = raw.toString().toLongLong(&conv);
                            valueOk = raw.isString() && conv;
                            value.data = QVariant::fromValue(q);
                            break;
                        }
                        case Type::String:
                            valueOk = raw.isString();
                            value.data = raw.toString();
                            break;
                        case Type::Binary: {
                            const QByteArray hex = raw.toString().toLatin1();
                            valueOk = raw.isString() && hex.size() % 2 == 0;
                            value.data = QByteArray::fromHex(hex);
                            break;
                        }
                    }
                }
                if (!valueOk) {
                    ok = false;
                    reason = u"malformed value \"%1\""_s.arg(v.key());
                    break;
                }
                key.values.insert(keyOf(v.key()), value);
            }
        }
    }
    if (ok)
        tree = std::move(keys);
    return ok;
}

bool DSettingsStore::load() {
    QMutexLocker lock(&m_mutex);
    m_keys.clear();
    m_keys.insert(QString(), KeyData{});
    m_loadWarning.clear();
    m_dirty = false;
    m_protected = false;
    if (m_filePath.isEmpty())
        return true;
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        // Not overwritten with defaults: what it holds may still be good.
        m_protected = true;
        m_loadWarning =
            u"Cannot read the settings file %1: %2; the defaults are used and changes are "
            u"not saved."_s.arg(QDir::toNativeSeparators(m_filePath), file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QString reason;
    if (parseTree(bytes, m_keys, reason))
        return true;

    // Keep the unreadable file for the user instead of overwriting it with defaults.
    const QString stem = m_filePath + u".unreadable-"_s +
                         QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + u'-' + QString::number(n);
    const bool moved = QFile::rename(m_filePath, aside) || QFile::copy(m_filePath, aside);
    // When it could not be kept elsewhere, the file is left alone for the whole run.
    m_protected = !moved;
    m_loadWarning =
        moved ? u"The settings file %1 cannot be read (%2); the defaults are used "
                u"and the file was kept as %3."_s.arg(QDir::toNativeSeparators(m_filePath), reason,
                                                      QDir::toNativeSeparators(aside))
              : u"The settings file %1 cannot be read (%2); the defaults are used and "
                u"changes are not saved."_s.arg(QDir::toNativeSeparators(m_filePath), reason);
    return false;
}

bool DSettingsStore::loadFromBytes(const QByteArray& bytes, QString* reason) {
    QMutexLocker lock(&m_mutex);
    QString why;
    const bool ok = parseTree(bytes, m_keys, why);
    if (reason)
        *reason = why;
    return ok;
}

QString DSettingsStore::loadWarning() const {
    QMutexLocker lock(&m_mutex);
    return m_loadWarning;
}

bool DSettingsStore::save(QString* error) {
    QMutexLocker lock(&m_mutex);
    if (!m_dirty || m_filePath.isEmpty())
        return true;
    if (m_protected) {
        if (error)
            *error = u"The settings file %1 is not overwritten: it could not be read."_s.arg(
                QDir::toNativeSeparators(m_filePath));
        return false;
    }
    QJsonObject root;
    for (const KeyData& key : std::as_const(m_keys)) {
        if (key.path.isEmpty() && key.values.isEmpty())
            continue;
        QJsonObject obj;
        for (const Value& v : key.values) {
            QJsonValue raw;
            switch (v.type) {
                case Type::Dword:
                    raw = static_cast<double>(v.data.toUInt());
                    break;
                case Type::Qword:
                    raw = QString::number(v.data.toLongLong());
                    break;
                case Type::String:
                    raw = v.data.toString();
                    break;
                case Type::Binary:
                    raw = QString::fromLatin1(v.data.toByteArray().toHex());
                    break;
            }
            obj.insert(v.name, QJsonObject{{typeName(v.type), raw}});
        }
        root.insert(key.path.isEmpty() ? rootPath() : rootPath() + u'\\' + key.path, obj);
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        if (error)
            *error = u"Cannot write the settings file %1: %2"_s.arg(
                QDir::toNativeSeparators(m_filePath), file.errorString());
        return false;
    }
    m_dirty = false;
    return true;
}

DSettingsKey DSettingsStore::openKey(const QString& path, bool create) {
    const auto norm = normalisePath(path);
    if (!norm)
        return {};
    QMutexLocker lock(&m_mutex);
    auto it = m_keys.find(keyOf(*norm));
    if (it == m_keys.end()) {
        if (!create)
            return {};
        const QStringList parts = norm->split(u'\\');
        for (qsizetype i = 1; i <= parts.size(); ++i) {
            const QString sub = parts.mid(0, i).join(u'\\');
            if (!m_keys.contains(keyOf(sub))) {
                m_keys.insert(keyOf(sub), KeyData{sub, {}});
                m_dirty = true;
            }
        }
        it = m_keys.find(keyOf(*norm));
    }
    return DSettingsKey(this, it->path);
}

bool DSettingsStore::keyExists(const QString& path) const {
    const auto norm = normalisePath(path);
    QMutexLocker lock(&m_mutex);
    return norm && m_keys.contains(keyOf(*norm));
}

void DSettingsStore::deleteKey(const QString& path) {
    const auto norm = normalisePath(path);
    if (!norm || norm->isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    const QString k = keyOf(*norm);
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it.key() == k || it.key().startsWith(k + u'\\')) {
            it = m_keys.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
}

QStringList DSettingsStore::keyPaths() const {
    QMutexLocker lock(&m_mutex);
    QStringList paths;
    for (const KeyData& key : m_keys) {
        if (!key.path.isEmpty())
            paths << key.path;
    }
    return paths;
}

std::optional<DSettingsStore::Value> DSettingsStore::value(const QString& keyPath,
                                                           const QString& name) const {
    QMutexLocker lock(&m_mutex);
    auto key = m_keys.constFind(keyOf(keyPath));
    if (key == m_keys.constEnd())
        return std::nullopt;
    auto v = key->values.constFind(keyOf(name));
    if (v == key->values.constEnd())
        return std::nullopt;
    return *v;
}

QList<DSettingsStore::Value> DSettingsStore::values(const QString& keyPath) const {
    QMutexLocker lock(&m_mutex);
    auto key = m_keys.constFind(keyOf(keyPath));
    return key == m_keys.constEnd() ? QList<Value>{} : key->values.values();
}

void DSettingsStore::setValue(const QString& keyPath, const QString& name, Type type,
                              const QVariant& data) {
    QMutexLocker lock(&m_mutex);
    auto key = m_keys.find(keyOf(keyPath));
    if (key == m_keys.end())
        return;  // the key was deleted under the handle
    Value& v = key->values[keyOf(name)];
    if (v.name == name && v.type == type && v.data == data)
        return;
    v = Value{name, type, data};
    m_dirty = true;
}

void DSettingsStore::removeValue(const QString& keyPath, const QString& name) {
    QMutexLocker lock(&m_mutex);
    auto key = m_keys.find(keyOf(keyPath));
    if (key != m_keys.end() && key->values.remove(keyOf(name)) > 0)
        m_dirty = true;
}

QStringList DSettingsStore::subkeyNames(const QString& keyPath) const {
    QMutexLocker lock(&m_mutex);
    const QString prefix = keyPath.isEmpty() ? QString() : keyOf(keyPath) + u'\\';
    QStringList names;
    for (auto it = m_keys.constBegin(); it != m_keys.constEnd(); ++it) {
        if (it.key().isEmpty() || !it.key().startsWith(prefix))
            continue;
        const QString rest = it->path.mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(u'\\'))
            names << rest;
    }
    return names;
}
