#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QJsonObject;

class DSettingsStore;

// A handle on one key of the settings tree. A key that could not be opened reads every value
// as its default and ignores writes, so callers never need to test it.
class DSettingsKey {
public:
    DSettingsKey() = default;

    bool isOpen() const { return m_store != nullptr; }
    const QString& path() const { return m_path; }

    // A missing value, or one stored with another type, reads as the default. A 32-bit value
    // outside the given bounds is clamped to them.
    quint32 readDword(const QString& name, quint32 def, std::optional<quint32> min = std::nullopt,
                      std::optional<quint32> max = std::nullopt) const;
    qint64 readQword(const QString& name, qint64 def) const;
    QString readString(const QString& name, const QString& def = {}) const;
    QByteArray readBinary(const QString& name, const QByteArray& def = {}) const;

    void writeDword(const QString& name, quint32 value);
    void writeQword(const QString& name, qint64 value);
    void writeString(const QString& name, const QString& value);
    void writeBinary(const QString& name, const QByteArray& value);

    bool hasValue(const QString& name) const;
    void deleteValue(const QString& name);
    QStringList valueNames() const;
    QStringList subkeyNames() const;

    // Opens (and creates) a key below this one.
    DSettingsKey subkey(const QString& relativePath) const;

private:
    friend class DSettingsStore;
    DSettingsKey(DSettingsStore* store, QString path) : m_store(store), m_path(std::move(path)) {}

    DSettingsStore* m_store = nullptr;
    QString m_path;
};

// The per-user settings tree below the root "Software\Orvandel": keys holding 32-bit, 64-bit,
// string and byte-block values, kept in one JSON file and saved atomically. Several processes
// share the file: a save takes the lock file "settings.json.lock" beside it, reads the file as
// it is now and writes it back with this process's own changes applied, so that what another
// process saved meanwhile survives. Thread-safe.
class DSettingsStore {
public:
    enum class Type { Dword, Qword, String, Binary };

    static QString rootPath();  // "Software\Orvandel"
    static QString defaultFileName();
    // Keys nest at most this deep below the root; deeper ones are refused.
    static constexpr int kMaxDepth = 32;

    // An empty file path gives a store that lives in memory only.
    // A settings file larger than this is set aside unread, as an unreadable one is.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit DSettingsStore(QString filePath = {});
    ~DSettingsStore();

    DSettingsStore(const DSettingsStore&) = delete;
    DSettingsStore& operator=(const DSettingsStore&) = delete;

    // Reads the file. A file that cannot be parsed is moved aside under another name, the tree
    // starts empty (every value reads as its default) and the warning says what happened. A
    // single value or key that is malformed (another JSON type, too deep) reads as missing and
    // the warning names it; the rest of the file is used and the file is left as it is.
    bool load();
    QString loadWarning() const;
    // Replaces the tree with the one the file's bytes hold, in memory only; false, with the
    // tree unchanged, when they cannot be read as a settings file. Entries that cannot be read
    // are left out, as load() leaves them out.
    bool loadFromBytes(const QByteArray& bytes, QString* reason = nullptr);

    // Writes this process's changes since the last save into the file, under the lock. False,
    // with a reason, on failure; the file then stays as it was and the changes stay pending.
    bool save(QString* error = nullptr);

    const QString& filePath() const { return m_filePath; }

    // Takes in what another process saved into the file since this one last read or wrote
    // it; this process's changes not yet saved stay on top. False when the file is as it was
    // (or cannot be read now: the next look tries again).
    bool reloadIfChangedOnDisk();

    // Called on every change this process makes, from the thread that makes it and under the
    // store's lock: it may only hand the news on (post an event), never call the store.
    void setChangeNotifier(std::function<void()> notifier);

    // Opens a key by its path below the root, with "\" between its parts. With create set a
    // missing key is made; without it, or for a malformed path, the key is not open.
    DSettingsKey openKey(const QString& path, bool create = true);
    bool keyExists(const QString& path) const;
    void deleteKey(const QString& path);

    // Every key path below the root in sorted order.
    QStringList keyPaths() const;

    struct Value {
        QString name;
        Type type = Type::Dword;
        QVariant data;
    };
    std::optional<Value> value(const QString& keyPath, const QString& name) const;
    QList<Value> values(const QString& keyPath) const;
    void setValue(const QString& keyPath, const QString& name, Type type, const QVariant& data);
    void removeValue(const QString& keyPath, const QString& name);
    QStringList subkeyNames(const QString& keyPath) const;

    static QString typeName(Type type);
    static std::optional<Type> typeFromName(const QString& name);

private:
    struct KeyData {
        QString path;
        QMap<QString, Value> values;  // by lower-case name
    };
    // One change made by this process, replayed onto the file at the next save.
    struct Change {
        enum Kind { CreateKey, DeleteKey, SetValue, RemoveValue };
        Kind kind;
        QString keyPath;
        Value value;  // its name for SetValue and RemoveValue
    };
    using Tree = QMap<QString, KeyData>;  // by lower-case path

    static std::optional<QString> normalisePath(const QString& path);
    // Fills the tree from the file's JSON; what is malformed is left out and named in skipped.
    static Tree treeFromJson(const QJsonObject& root, QStringList* skipped);
    static QJsonObject jsonFromTree(const Tree& tree);
    static void applyChange(Tree& tree, const Change& change);
    static void addKey(Tree& tree, const QString& path);
    // Keeps a change for the next save and tells the notifier; the lock is held.
    void record(Change change);
    bool writeLocked(QString* error);

    QString m_filePath;
    mutable QMutex m_mutex;
    Tree m_keys;
    QString m_loadWarning;
    std::vector<Change> m_changes;
    std::function<void()> m_changeNotifier;
    QByteArray m_fileHash;     // of the file's bytes as last read or written
    bool m_protected = false;  // the file could not be read nor kept aside: never overwritten
};
