/*
 * Holds the settings as an in-memory tree of keys, each with named, typed values, read from and
 * written to a JSON file. The tree is looked up by case-folded paths and names. Every edit made
 * through a DSettingsKey handle changes the tree under m_mutex and is also recorded as a Change.
 * save takes a lock file, reads the file as it is now, replays the recorded changes on it in order
 * and writes the result atomically, so values saved meanwhile by other processes are kept. A
 * handle is a store pointer plus a key path; one without a store reads defaults and drops writes.
 */
#include "DSettingsStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutexLocker>

#include "DSafeFile.h"

using namespace Qt::StringLiterals;

namespace {

// Lookups use this folded form, while KeyData and Value keep a spelling of their own, so "Options"
// and "OPTIONS" name one key.
QString keyOf(const QString& text) {
    return text.toCaseFolded();
}

}  // namespace

// ---- DSettingsKey -------------------------------------------------------------------------

quint32 DSettingsKey::readDword(const QString& name, quint32 def, std::optional<quint32> min,
                                std::optional<quint32> max) const {
    // A handle with no store, as openKey gives for an invalid or missing key, reads every value as
    // the default.
    if (!m_store)
        return def;
    auto v = m_store->value(m_path, name);
    // A value stored under another type, such as a string where a dword is asked for, also reads
    // as the default and is not converted.
    if (!v || v->type != DSettingsStore::Type::Dword)
        return def;
    quint32 value = v->data.toUInt();
    // Clamped, not rejected: with min 1 and max 3600, a stored 0 reads as 1 and 5000 reads as
    // 3600.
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

// On a handle with no store, the write is dropped without notice.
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

// The relative path is joined with a backslash, or stands alone at the root; openKey then
// normalises it and looks it up.
DSettingsKey DSettingsKey::subkey(const QString& relativePath) const {
    if (!m_store)
        return {};
    return m_store->openKey(m_path.isEmpty() ? relativePath : m_path + u'\\' + relativePath);
}

// ---- DSettingsStore -----------------------------------------------------------------------

QString DSettingsStore::rootPath() {
    // The prefix that every key name in the file carries; in memory, paths are relative to it and
    // the root key is the empty path.
    return u"Software\\Orvandel"_s;
}

QString DSettingsStore::defaultFileName() {
    return u"settings.json"_s;
}

// The root key, under the empty path, is put in the tree here and again by load and treeFromJson.
DSettingsStore::DSettingsStore(QString filePath) : m_filePath(std::move(filePath)) {
    m_keys.insert(QString(), KeyData{});
}

DSettingsStore::~DSettingsStore() {
    // Pending changes are saved at destruction; no error text is asked for, so a failure here is
    // not reported.
    save();
}

QString DSettingsStore::typeName(Type type) {
    // These names are the single member key of each value's JSON object, such as {"dword": 30}.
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

// The inverse of typeName; an unknown name gives nullopt, and valueFromJson then skips the entry.
std::optional<DSettingsStore::Type> DSettingsStore::typeFromName(const QString& name) {
    for (Type t : {Type::Dword, Type::Qword, Type::String, Type::Binary}) {
        if (typeName(t) == name)
            return t;
    }
    return std::nullopt;
}

// Slashes become backslashes and a leading root prefix is dropped in any letter case:
// "software/orvandel/Options/Sub" gives "Options\Sub". Part spellings are kept; only lookups fold
// case.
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
    // Counted before anything is split, so that a key thousands of levels deep costs one pass.
    if (p.count(u'\\') >= kMaxDepth)
        return std::nullopt;
    // Only paths of at most kMaxDepth parts get here: kMaxDepth backslashes would already make
    // kMaxDepth + 1 parts.
    const QStringList parts = p.split(u'\\');
    for (const QString& part : parts) {
        if (part.trimmed().isEmpty())
            return std::nullopt;
    }
    return parts.join(u'\\');
}

namespace {

// A name as the warning shows it: a key thousands of characters long is cut short.
QString shortName(const QString& name) {
    // A 200-character name shows as its first 77 characters followed by "...", 80 in all.
    return name.size() > 80 ? name.left(77) + u"..."_s : name;
}

// A value must be an object with exactly one member, named by its type; anything else makes the
// entry unreadable.
std::optional<DSettingsStore::Value> valueFromJson(const QString& name, const QJsonValue& json) {
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject typed = json.toObject();
    if (typed.size() != 1)
        return std::nullopt;
    const auto type = DSettingsStore::typeFromName(typed.begin().key());
    if (!type)
        return std::nullopt;
    const QJsonValue raw = typed.begin().value();
    DSettingsStore::Value value{name, *type, {}};
    switch (*type) {
        case DSettingsStore::Type::Dword: {
            // A dword must be a JSON number holding a whole value from 0 to 4294967295: 30 passes,
            // while -1, 30.5 and 4294967296 fail. The -1 fallback makes a non-number fail the
            // range test as well.
            const double d = raw.toDouble(-1);
            if (!raw.isDouble() || d < 0 || d > 4294967295.0 ||
                d != static_cast<double>(static_cast<quint32>(d)))
                return std::nullopt;
            value.data = QVariant::fromValue(static_cast<quint32>(d));
            break;
        }
        case DSettingsStore::Type::Qword: {
            // A qword is held as a decimal string, since a JSON number is a double and cannot hold
            // every 64-bit integer exactly; text such as "12a" fails the conversion.
            bool conv = false;
            const qint64 q = raw.toString().toLongLong(&conv);
            if (!raw.isString() || !conv)
                return std::nullopt;
            value.data = QVariant::fromValue(q);
            break;
        }
        case DSettingsStore::Type::String:
            if (!raw.isString())
                return std::nullopt;
            value.data = raw.toString();
            break;
        case DSettingsStore::Type::Binary: {
            // Binary data is a hex string of even length. Comparing the round trip with the
            // lower-cased input rejects any character that fromHex would skip, so "0a1B" passes as
            // two bytes and "0g" fails.
            const QByteArray hex = raw.toString().toLatin1();
            const QByteArray bytes = QByteArray::fromHex(hex);
            if (!raw.isString() || hex.size() % 2 != 0 || bytes.toHex() != hex.toLower())
                return std::nullopt;
            value.data = bytes;
            break;
        }
    }
    return value;
}

// The mirror of valueFromJson: a qword is written as a decimal string and binary data as
// lower-case hex, so a saved value reads back with the same type and data.
QJsonValue valueToJson(const DSettingsStore::Value& v) {
    QJsonValue raw;
    switch (v.type) {
        case DSettingsStore::Type::Dword:
            raw = static_cast<double>(v.data.toUInt());
            break;
        case DSettingsStore::Type::Qword:
            raw = QString::number(v.data.toLongLong());
            break;
        case DSettingsStore::Type::String:
            raw = v.data.toString();
            break;
        case DSettingsStore::Type::Binary:
            raw = QString::fromLatin1(v.data.toByteArray().toHex());
            break;
    }
    return QJsonObject{{DSettingsStore::typeName(v.type), raw}};
}

// The name a key has in the file: the root prefix followed by the tree path, or the bare prefix
// for the root key.
QString fileKeyName(const QString& path) {
    return path.isEmpty() ? DSettingsStore::rootPath() : DSettingsStore::rootPath() + u'\\' + path;
}

// Moves an unreadable file aside under a name of its own; empty when that failed.
QString keepAside(const QString& filePath) {
    // The new name is the file's name with ".unreadable-" and the current date and time; while
    // that name exists, -2, -3 and so on are appended.
    const QString stem =
        filePath + u".unreadable-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + u'-' + QString::number(n);
    // Rename first; when that fails, a copy is tried, which leaves the original in place.
    if (QFile::rename(filePath, aside) || QFile::copy(filePath, aside))
        return aside;
    return {};
}

}  // namespace

// Every prefix ending before a backslash is added: "A\B\C" adds "A", "A\B" and then "A\B\C". Each
// is added only if missing, so existing spellings and values stay.
void DSettingsStore::addKey(Tree& tree, const QString& path) {
    // Parent keys exist implicitly.
    for (qsizetype slash = path.indexOf(u'\\'); slash >= 0;
         slash = path.indexOf(u'\\', slash + 1)) {
        const QString sub = path.left(slash);
        if (!tree.contains(keyOf(sub)))
            tree.insert(keyOf(sub), KeyData{sub, {}});
    }
    if (!tree.contains(keyOf(path)))
        tree.insert(keyOf(path), KeyData{path, {}});
}

// Starts from a lone root key. A member whose name is not a valid path, or whose value is not an
// object, is skipped whole, and within a key each unreadable value is skipped alone; all are named
// in skipped when it is given. Names that normalise to one path, like "Options" and
// "Software\Orvandel\Options", fill one key.
DSettingsStore::Tree DSettingsStore::treeFromJson(const QJsonObject& root, QStringList* skipped) {
    Tree keys;
    keys.insert(QString(), KeyData{});
    for (auto it = root.begin(); it != root.end(); ++it) {
        const auto path = normalisePath(it.key());
        if (!path || !it.value().isObject()) {
            if (skipped)
                *skipped << shortName(it.key());
            continue;
        }
        addKey(keys, *path);
        KeyData& key = keys[keyOf(*path)];
        const QJsonObject obj = it.value().toObject();
        for (auto v = obj.begin(); v != obj.end(); ++v) {
            if (auto value = valueFromJson(v.key(), v.value()))
                key.values.insert(keyOf(v.key()), *value);
            else if (skipped)
                *skipped << shortName(fileKeyName(*path) + u'\\' + v.key());
        }
    }
    return keys;
}

QJsonObject DSettingsStore::jsonFromTree(const Tree& tree) {
    QJsonObject root;
    for (const KeyData& key : tree) {
        // The root key is written only when it has values; every other key is written even when
        // empty, so an empty key survives a save.
        if (key.path.isEmpty() && key.values.isEmpty())
            continue;
        QJsonObject obj;
        for (const Value& v : key.values)
            obj.insert(v.name, valueToJson(v));
        root.insert(fileKeyName(key.path), obj);
    }
    return root;
}

// Replays one change on a tree: deleteKey uses it on m_keys, and save and reload use it to replay
// m_changes over a tree read from the file.
void DSettingsStore::applyChange(Tree& tree, const Change& change) {
    const QString k = keyOf(change.keyPath);
    switch (change.kind) {
        case Change::CreateKey:
            addKey(tree, change.keyPath);
            break;
        case Change::DeleteKey:
            for (auto it = tree.begin(); it != tree.end();) {
                // Removes the key and everything below it; the prefix carries the backslash, so
                // deleting "a" removes "a\b" but not "ab".
                if (it.key() == k || it.key().startsWith(k + u'\\'))
                    it = tree.erase(it);
                else
                    ++it;
            }
            break;
        case Change::SetValue:
            // The key is made again if it is missing, as when another process deleted it, so the
            // value set here is kept in the merge.
            addKey(tree, change.keyPath);
            tree[k].values.insert(keyOf(change.value.name), change.value);
            break;
        case Change::RemoveValue: {
            // Removing a value from a key that no longer exists does nothing.
            auto key = tree.find(k);
            if (key != tree.end())
                key->values.remove(keyOf(change.value.name));
            break;
        }
    }
}

// Replaces the whole tree from the given bytes and drops pending changes. Unreadable entries are
// left out without a warning, and the file path, file hash and protection stay as they were. On a
// parse failure nothing changes.
bool DSettingsStore::loadFromBytes(const QByteArray& bytes, QString* reason) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (reason)
            *reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : u"not a JSON object"_s;
        return false;
    }
    // The bytes are parsed before locking, so the mutex is held only for the swap.
    QMutexLocker lock(&m_mutex);
    m_keys = treeFromJson(doc.object(), nullptr);
    m_changes.clear();
    return true;
}

// Starts again from a tree with only the root, clearing the warning, pending changes and
// protection. No file path, or no file, is a clean start and returns true.
bool DSettingsStore::load() {
    QMutexLocker lock(&m_mutex);
    m_keys.clear();
    m_keys.insert(QString(), KeyData{});
    m_loadWarning.clear();
    m_changes.clear();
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
    // A settings tree is a few kilobytes: a huge file is set aside unread, as a corrupt one is,
    // rather than taking seconds and gigabytes at every start and save.
    const bool tooLarge = file.size() > kMaxFileBytes;
    const QByteArray bytes = tooLarge ? QByteArray() : file.readAll();
    file.close();
    // For a file that is too large, this is the hash of no bytes, and the unread file then takes
    // the same path as a corrupt one.
    m_fileHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);

    QJsonParseError parseError;
    const QJsonDocument doc =
        tooLarge ? QJsonDocument() : QJsonDocument::fromJson(bytes, &parseError);
    // A readable file with some bad entries still loads the good ones and returns false with a
    // warning naming the rest; the file is not set aside.
    if (!tooLarge && parseError.error == QJsonParseError::NoError && doc.isObject()) {
        QStringList skipped;
        m_keys = treeFromJson(doc.object(), &skipped);
        if (skipped.isEmpty())
            return true;
        m_loadWarning =
            u"The settings file %1 holds entries that cannot be read (%2); they "
            u"read as their defaults."_s.arg(QDir::toNativeSeparators(m_filePath),
                                             skipped.join(u", "_s));
        return false;
    }

    // Keep the unreadable file for the user instead of overwriting it with defaults.
    const QString reason = tooLarge ? u"larger than 16 MiB"_s
                           : doc.isObject() || parseError.error != QJsonParseError::NoError
                               ? parseError.errorString()
                               : u"not a JSON object"_s;
    // Once the file is moved or copied aside, saves may replace it; if neither works, m_protected
    // makes every save refuse for this run.
    const QString aside = keepAside(m_filePath);
    // When it could not be kept elsewhere, the file is left alone for the whole run.
    m_protected = aside.isEmpty();
    m_loadWarning =
        !aside.isEmpty()
            ? u"The settings file %1 cannot be read (%2); the defaults are used "
              u"and the file was kept as %3."_s.arg(QDir::toNativeSeparators(m_filePath), reason,
                                                    QDir::toNativeSeparators(aside))
            : u"The settings file %1 cannot be read (%2); the defaults are used and "
              u"changes are not saved."_s.arg(QDir::toNativeSeparators(m_filePath), reason);
    return false;
}

QString DSettingsStore::loadWarning() const {
    QMutexLocker lock(&m_mutex);
    return m_loadWarning;
}

// Does nothing and returns true when no change is pending or there is no file path; a protected
// store refuses. Otherwise it makes the folder, waits up to 10 seconds for a lock file shared with
// other processes, and merges under it.
bool DSettingsStore::save(QString* error) {
    QMutexLocker lock(&m_mutex);
    if (m_changes.empty() || m_filePath.isEmpty())
        return true;
    if (m_protected) {
        if (error)
            *error = u"The settings file %1 is not overwritten: it could not be read."_s.arg(
                QDir::toNativeSeparators(m_filePath));
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        if (error)
            *error = u"Cannot write the settings file %1: the folder cannot be created."_s.arg(
                QDir::toNativeSeparators(m_filePath));
        return false;
    }
    QLockFile fileLock(m_filePath + u".lock"_s);
    // When the lock is held by a known process, the message names that program and its pid.
    // Otherwise the lock file could not be made, and the message blames permissions or, for any
    // other error, a possibly full disk.
    if (!fileLock.tryLock(10000)) {
        if (error) {
            qint64 pid = 0;
            QString host, app;
            *error = fileLock.error() == QLockFile::LockFailedError &&
                             fileLock.getLockInfo(&pid, &host, &app)
                         ? u"Cannot write the settings file %1: it is locked by %2 (pid %3)."_s
                               .arg(QDir::toNativeSeparators(m_filePath), app)
                               .arg(pid)
                         : u"Cannot write the settings file %1: the lock file %2 cannot be "
                           u"made (%3)."_s.arg(QDir::toNativeSeparators(m_filePath),
                                               QDir::toNativeSeparators(m_filePath + u".lock"_s),
                                               fileLock.error() == QLockFile::PermissionError
                                                   ? u"permission denied"_s
                                                   : u"the disk may be full"_s);
        }
        return false;
    }
    // m_mutex is still held here, so edits from other threads wait until the file is written.
    return writeLocked(error);
}

// Called with m_mutex and the lock file held. Only after the write succeeds does the merged tree
// become m_keys and the pending changes get cleared, so a failed save keeps them for the next try.
bool DSettingsStore::writeLocked(QString* error) {
    // The file as it is now, with what other processes saved since this one read it.
    Tree merged;
    QFile current(m_filePath);
    bool based = false;
    bool keptAside = false;
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            if (error)
                *error = u"Cannot read the settings file %1: %2"_s.arg(
                    QDir::toNativeSeparators(m_filePath), current.errorString());
            return false;
        }
        // A file over the size limit, or no longer a JSON object, is unreadable: it is set aside
        // if that works, or else the save refuses. Entries that cannot be read inside a readable
        // file are left out of what is written.
        const QJsonDocument doc = current.size() > kMaxFileBytes
                                      ? QJsonDocument()
                                      : QJsonDocument::fromJson(current.readAll());
        current.close();
        if (doc.isObject()) {
            merged = treeFromJson(doc.object(), nullptr);
            based = true;
        } else if (keepAside(m_filePath).isEmpty()) {
            if (error)
                *error = u"The settings file %1 is not overwritten: it could not be read."_s.arg(
                    QDir::toNativeSeparators(m_filePath));
            return false;
        } else {
            keptAside = true;
        }
    }
    if (!based) {
        // No file (a first start, or it was removed): this process's own tree; a file that
        // became unreadable was kept aside and is replaced by what this process knows.
        merged = keptAside ? m_keys : Tree{};
        // With no file the tree is empty, so the root key is added before the replay.
        if (merged.isEmpty())
            merged.insert(QString(), KeyData{});
    }
    for (const Change& change : m_changes)
        applyChange(merged, change);

    QString reason;
    // The hash of exactly these bytes is kept, so the next reload check sees this write as no
    // change.
    const QByteArray bytes = QJsonDocument(jsonFromTree(merged)).toJson(QJsonDocument::Indented);
    if (!writeFileAtomically(m_filePath, bytes, &reason)) {
        if (error)
            *error = u"Cannot write the settings file %1: %2"_s.arg(
                QDir::toNativeSeparators(m_filePath), reason);
        return false;
    }
    m_keys = std::move(merged);
    m_changes.clear();
    m_fileHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return true;
}

// Returns false when nothing is reloaded: there is no path, the store is protected, or the file
// cannot be opened, is too large, has the same SHA-256 as last read or written, or is not a JSON
// object. Otherwise the file's tree, with the pending changes replayed on top, replaces m_keys, so
// unsaved edits stay visible and stay pending.
bool DSettingsStore::reloadIfChangedOnDisk() {
    QMutexLocker lock(&m_mutex);
    if (m_filePath.isEmpty() || m_protected)
        return false;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    const QByteArray bytes = file.readAll();
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (hash == m_fileHash)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return false;
    Tree tree = treeFromJson(doc.object(), nullptr);
    if (tree.isEmpty())
        tree.insert(QString(), KeyData{});
    for (const Change& change : m_changes)
        applyChange(tree, change);
    m_keys = std::move(tree);
    m_fileHash = hash;
    return true;
}

// Called with m_mutex held, so the notifier runs under the lock; this is why DSettingsAutosave
// only posts an event from it.
void DSettingsStore::record(Change change) {
    m_changes.push_back(std::move(change));
    if (m_changeNotifier)
        m_changeNotifier();
}

void DSettingsStore::setChangeNotifier(std::function<void()> notifier) {
    QMutexLocker lock(&m_mutex);
    m_changeNotifier = std::move(notifier);
}

// The path is normalised before locking. An invalid path, or a missing key when create is false,
// gives a handle with no store. A created key is recorded as one CreateKey change; addKey makes
// its parents again when it is replayed.
DSettingsKey DSettingsStore::openKey(const QString& path, bool create) {
    const auto norm = normalisePath(path);
    if (!norm)
        return {};
    QMutexLocker lock(&m_mutex);
    auto it = m_keys.find(keyOf(*norm));
    if (it == m_keys.end()) {
        if (!create)
            return {};
        addKey(m_keys, *norm);
        record({Change::CreateKey, *norm, {}});
        it = m_keys.find(keyOf(*norm));
    }
    // The handle carries the key's stored spelling, not the one asked for.
    return DSettingsKey(this, it->path);
}

bool DSettingsStore::keyExists(const QString& path) const {
    // An invalid path counts as absent.
    const auto norm = normalisePath(path);
    QMutexLocker lock(&m_mutex);
    return norm && m_keys.contains(keyOf(*norm));
}

void DSettingsStore::deleteKey(const QString& path) {
    const auto norm = normalisePath(path);
    // The root key cannot be deleted, and an invalid path does nothing.
    if (!norm || norm->isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    if (!m_keys.contains(keyOf(*norm)))
        return;
    const Change change{Change::DeleteKey, *norm, {}};
    // Applied at once, so the live tree loses the subtree at once. It is also recorded, so the
    // save removes the subtree from the file, including keys another process added below it.
    applyChange(m_keys, change);
    record(change);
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

// keyPath is used as given, without normalising; handles pass the path that openKey gave them. The
// key and the name are both matched ignoring letter case.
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
    // Writing the same name, type and data again records nothing, so it starts no save. A name
    // that differs only in letter case replaces the value and its spelling.
    if (v.name == name && v.type == type && v.data == data)
        return;
    v = Value{name, type, data};
    record({Change::SetValue, key->path, v});
}

void DSettingsStore::removeValue(const QString& keyPath, const QString& name) {
    QMutexLocker lock(&m_mutex);
    auto key = m_keys.find(keyOf(keyPath));
    // Recorded only when something was removed; when replayed, only the change's name is read.
    if (key != m_keys.end() && key->values.remove(keyOf(name)) > 0)
        record({Change::RemoveValue, key->path, Value{name, Type::Dword, {}}});
}

// Lists direct children only: under "Options", "Options\A" gives "A" and "Options\A\B" is skipped.
// At the root, every key without a backslash is listed. The prefix is matched on folded keys, and
// the name comes from the stored spelling.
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
