#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DDatabase;
struct DDictionaries;
class DSettingsStore;
class DUpdateFileReader;
class DUpdateProgress;
class ProxyList;
class ZoneTable;

// What applying one update file did.
struct DUpdateFileReport {
    QString file;  // "Domain.upd", ...
    bool present = false;
    bool cancelled = false;  // the user cancelled while it was applied (or before it)
    bool deleted = false;
    bool failed = false;  // its transaction did not commit: nothing of it is stored, it stays
    QString error;        // why it failed, in SQLite's words
    int records = 0;
    int added = 0;
    int removed = 0;
    int changed = 0;
    int ignored = 0;  // records with another operation code
    // Rows of the file's tables before and after, in the order of tables.
    QStringList tables;
    QList<qint64> rowsBefore;
    QList<qint64> rowsAfter;
};

// Applies the update files of the update folder to the proxies, the zones and the
// dictionaries, in a fixed order, and deletes each file it applied. The proxy file is applied
// on the caller's thread; the zone and dictionary files (applyListFiles) on a worker, one
// exclusive transaction per file.
class DUpdateManager {
public:
    enum Kind { ProxyFile, ZoneFile, WordFile, PairFile, GroupFile };
    struct UpdateFile {
        QString name;
        Kind kind;
        QString caption;
        QString step;
    };
    // The eight files in the order they are applied.
    static const QList<UpdateFile>& files();
    // The update folder below the data folder.
    static QString updateFolder(const QString& dataDir);

    DUpdateManager(DDatabase& db, DDictionaries& dictionaries, ZoneTable& zones, ProxyList& proxies,
                   DSettingsStore& settings, QString folder);

    const QString& folder() const { return m_folder; }

    // True when one of the zone or dictionary files is in the folder.
    bool hasListFiles() const;

    // Applies "Proxy.upd" and reloads the proxy list. Main thread.
    DUpdateFileReport applyProxyFile();
    // Applies the zone file and the six dictionary files in order. Runs on the worker; the zone
    // list is not reloaded here (it belongs to the caller's thread): call reloadZones() after.
    QList<DUpdateFileReport> applyListFiles(DUpdateProgress& progress);
    // Reloads the zone list when the zone file changed the table; true when it did.
    bool reloadZones();

private:
    DUpdateFileReport applyFile(const UpdateFile& file, DUpdateProgress& progress);
    // Commits the file's transaction; one that did not commit is rolled back and the report
    // marked failed with the reason.
    void finishTransaction(DUpdateFileReport& report);
    void applyRecord(const UpdateFile& file, DUpdateFileReader& reader, DUpdateFileReport& report);
    void applyZone(DUpdateFileReader& reader, int op, DUpdateFileReport& report);
    void applyWord(const UpdateFile& file, DUpdateFileReader& reader, int op);
    void applyPair(const UpdateFile& file, DUpdateFileReader& reader, int op);
    void applyGroup(const UpdateFile& file, DUpdateFileReader& reader, int op);
    QStringList tablesOf(const UpdateFile& file) const;
    QList<qint64> countRows(const QStringList& tables);

    DDatabase& m_db;
    DDictionaries& m_dictionaries;
    ZoneTable& m_zones;
    ProxyList& m_proxies;
    DSettingsStore& m_settings;
    QString m_folder;
    bool m_zonesChanged = false;
};
