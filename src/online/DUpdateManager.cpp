/*
 * Applies the update files of one folder to the proxy list, the zone table and the dictionaries.
 * Each file is read record by record through a DUpdateFileReader, and a record's operation field
 * ("+", "-" or "*") chooses adding, removing or changing. The proxy file goes through
 * applyProxyFile, and the zone and dictionary files go through applyListFiles in the order of
 * files(), with one exclusive transaction per file. A DUpdateFileReport per file collects the
 * operation counts, the row counts before and after, and whether the file failed, was cancelled or
 * was deleted. applyFile only sets m_zonesChanged, and reloadZones consumes that flag later.
 */
#include "DUpdateManager.h"

#include "DUpdateFileReader.h"
#include "DUpdateProgress.h"
#include "base/AnsiText.h"
#include "base/DSettingsStore.h"
#include "base/HostPort.h"
#include "generation/DDictionaries.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/SqlFormat.h"
#include "storage/ZoneCheck.h"
#include "storage/ZoneTable.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// The operation a record asks for; Ignore stands for every other operation code, so such records
// are counted but change nothing.
enum Op { Ignore, Add, Remove, Change };

// The field is compared after trimming, so " + " reads as Add, while an empty field or other text
// such as "++" is Ignore.
Op opOf(const QString& text) {
    const QString t = text.trimmed();
    if (t == u"+"_s)
        return Add;
    if (t == u"-"_s)
        return Remove;
    if (t == u"*"_s)
        return Change;
    return Ignore;
}

// Counts a record in the report under its operation.
void countOp(Op op, DUpdateFileReport& report) {
    switch (op) {
        case Add:
            ++report.added;
            break;
        case Remove:
            ++report.removed;
            break;
        case Change:
            ++report.changed;
            break;
        case Ignore:
            ++report.ignored;
            break;
    }
}

// Names the file in its report and opens it; a file that is not there is reported absent.
bool openUpdateFile(const QString& name, const QString& path, DUpdateFileReader& reader,
                    DUpdateFileReport& report) {
    // The name is set first so that even the report of a missing file says which file it was;
    // present stays false only when the reader gave no refusal.
    report.file = name;
    if (!reader.open(path)) {
        // A file that is there but refused (a FIFO, a link to a device, a huge file) stays and
        // is reported, never read.
        if (!reader.refusal().isEmpty()) {
            report.present = true;
            report.failed = true;
            report.error = reader.refusal();
        }
        return false;
    }
    report.present = true;
    return true;
}

// The leading decimal integer of a text (after blanks and an optional sign); 0 when none.
int leadingInt(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    qint64 value = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        value = value * 10 + (t[i].unicode() - u'0');
        // The check after each digit keeps the qint64 from overflowing. Any magnitude above
        // 2147483647 gives 0 rather than a clamped value, so "3000000000" and even "-2147483648"
        // read as 0, while " -42px" reads as -42.
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

// The colour: the longest run of hexadecimal digits at the end of the upper-cased value, so
// that "#FF00FF", "0xFF00FF" and "FF00FF" read alike.
int colourOf(const QString& text) {
    const QString t = text.trimmed().toUpper();
    // Walks back from the end while the characters are hexadecimal digits: "#FF00FF" stops at '#'
    // and "0XFF00FF" stops at 'X', and both leave "FF00FF", which is 16711935.
    qsizetype start = t.size();
    while (start > 0 && QStringView(u"0123456789ABCDEF").contains(t[start - 1]))
        --start;
    // Only the last eight digits are kept so that the value fits a uint; with no digits at all the
    // string is empty, toUInt fails and the colour is 0.
    const QString digits = t.mid(start).right(8);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    return ok ? static_cast<int>(value) : 0;
}

}  // namespace

const QList<DUpdateManager::UpdateFile>& DUpdateManager::files() {
    // Built once on the first call. applyProxyFile relies on the proxy entry being at index 0, and
    // tablesOf and the apply methods tell the dictionary files apart by these exact names.
    static const QList<UpdateFile> table = {
        {u"Proxy.upd"_s, ProxyFile, {}, {}},
        {u"Domain.upd"_s, ZoneFile, u"Updating domain list"_s, u"Updating domain list"_s},
        {u"dctDictionary.upd"_s, WordFile, u"Updating Dictionary..."_s, u"Step 1/6"_s},
        {u"dctPhrases.upd"_s, WordFile, u"Updating Phrases list..."_s, u"Step 2/6"_s},
        {u"dctAcronyms.upd"_s, PairFile, u"Updating Acronyms list..."_s, u"Step 3/6"_s},
        {u"dctNetSpeek.upd"_s, PairFile, u"Updating NetSpeek..."_s, u"Step 4/6"_s},
        {u"dctThesaurus.upd"_s, GroupFile, u"Updating Thesaurus..."_s, u"Step 5/6"_s},
        {u"dctAlternatives.upd"_s, GroupFile, u"Updating Alternatives list..."_s, u"Step 6/6"_s},
    };
    return table;
}

QString DUpdateManager::updateFolder(const QString& dataDir) {
    return dataDir + u"/Update"_s;
}

DUpdateManager::DUpdateManager(DDatabase& db, DDictionaries& dictionaries, ZoneTable& zones,
                               ProxyList& proxies, DSettingsStore& settings, QString folder)
    : m_db(db),
      m_dictionaries(dictionaries),
      m_zones(zones),
      m_proxies(proxies),
      m_settings(settings),
      m_folder(std::move(folder)) {}

bool DUpdateManager::hasListFiles() const {
    for (const UpdateFile& file : files()) {
        if (file.kind != ProxyFile && QFile::exists(m_folder + u'/' + file.name))
            return true;
    }
    return false;
}

QStringList DUpdateManager::tablesOf(const UpdateFile& file) const {
    DDictionaries& d = m_dictionaries;
    const QString& n = file.name;
    // The kind settles the proxy and zone files, while the dictionary files are told apart by
    // name; any name not matched falls through to the alternatives tables.
    if (file.kind == ProxyFile)
        return {ProxyList::tableName()};
    if (file.kind == ZoneFile)
        return {ZoneTable::tableName()};
    if (n == u"dctDictionary.upd"_s)
        return {d.Dictionary.name(), d.ThesaurusGroups.name()};
    if (n == u"dctPhrases.upd"_s)
        return {d.Phrases.name()};
    if (n == u"dctAcronyms.upd"_s)
        return {d.Acronyms.first().name(), d.Acronyms.second().name(), u"AcronymsGroups"_s};
    if (n == u"dctNetSpeek.upd"_s)
        return {d.NetSpeek.first().name(), d.NetSpeek.second().name(), u"NetSpeekGroups"_s};
    if (n == u"dctThesaurus.upd"_s)
        return {d.Dictionary.name(), d.ThesaurusGroups.name()};
    return {d.AlternativesDictionary.name(), d.AlternativesGroups.name()};
}

QList<qint64> DUpdateManager::countRows(const QStringList& tables) {
    // One COUNT(*) query is run per table, in the order given, so rowsBefore and rowsAfter line up
    // with report.tables.
    QList<qint64> counts;
    for (const QString& table : tables)
        counts.append(m_db.ExecScalar(Sql::format("SELECT COUNT(*) FROM %s;", table)));
    return counts;
}

DUpdateFileReport DUpdateManager::applyProxyFile() {
    // The proxy entry has an empty caption and step, since no progress is shown for this file.
    const UpdateFile& file = files().at(0);
    DUpdateFileReport report;
    const QString path = m_folder + u'/' + file.name;
    DUpdateFileReader reader;
    if (!openUpdateFile(file.name, path, reader, report))
        return report;
    report.tables = tablesOf(file);
    // Rows are counted before the transaction begins, so rowsBefore shows the state committed
    // before this file.
    report.rowsBefore = countRows(report.tables);
    const QByteArray key = ProxyList::keyFromSettings(m_settings);
    // Cleared before the transaction so that finishTransaction sees only the write errors of this
    // file.
    m_db.clearWriteError();
    m_db.ExecDml(u"BEGIN EXCLUSIVE TRANSACTION datainsertion;"_s);
    while (reader.next()) {
        ++report.records;
        ProxySettings proxy;
        const int type = leadingInt(reader.field(u"Type"_s));
        // Types 1 to 3 are kept; 0, negatives, values above 3 and non-numeric text all become
        // PROXYTYPE_NOPROXY.
        proxy.type = (type >= 1 && type <= 3) ? type : PROXYTYPE_NOPROXY;
        const QString host = reader.field(u"IP"_s).trimmed();
        // A host no connection can reach (a NUL, a blank, a stray character) is ignored.
        if (!isValidHostName(host)) {
            // Such a record counts in records and ignored, but its operation is never read, so it
            // is not in added, removed or changed.
            ++report.ignored;
            continue;
        }
        proxy.host = Ansi::fromWide(host);
        proxy.port = leadingInt(reader.field(u"Port"_s));
        proxy.user = Ansi::fromWide(reader.field(u"User"_s));
        // The file carries the password as typed; the table keeps only its scrambled form.
        proxy.password = ProxyList::scramble(Ansi::fromWide(reader.field(u"Password"_s)), key);
        const Op op = opOf(reader.field(u"flag"_s));
        countOp(op, report);
        if (op == Add)
            m_proxies.addProxy(proxy);
        else if (op == Remove)
            m_proxies.removeProxy(proxy);
        else if (op == Change)
            m_proxies.changeProxy(proxy);
    }
    reader.close();
    // The transaction is finished before any removal, so a failed commit leaves the file in place
    // for the next run.
    finishTransaction(report);
    // The file goes only once what it holds is stored; otherwise it is applied again next time.
    if (!report.failed)
        report.deleted = QFile::remove(path);
    // The proxy list is reloaded whether or not the commit succeeded, before the rows are counted
    // again.
    m_proxies.load();
    report.rowsAfter = countRows(report.tables);
    return report;
}

QList<DUpdateFileReport> DUpdateManager::applyListFiles(DUpdateProgress& progress) {
    QList<DUpdateFileReport> reports;
    // The proxy file is skipped here; every other entry gets a report in table order, absent files
    // included.
    for (const UpdateFile& file : files()) {
        if (file.kind != ProxyFile)
            reports.append(applyFile(file, progress));
    }
    return reports;
}

bool DUpdateManager::reloadZones() {
    // Consumes the flag, so a second call with no zone file applied in between returns false and
    // does not reload.
    if (!m_zonesChanged)
        return false;
    m_zonesChanged = false;
    m_zones.load();
    return true;
}

DUpdateFileReport DUpdateManager::applyFile(const UpdateFile& file, DUpdateProgress& progress) {
    DUpdateFileReport report;
    const QString path = m_folder + u'/' + file.name;
    DUpdateFileReader reader;
    if (!openUpdateFile(file.name, path, reader, report))
        return report;
    bool finished = true;
    // An empty file opens no transaction and counts no rows, yet it is still deleted below,
    // because finished stays true and nothing failed.
    if (reader.next()) {
        report.tables = tablesOf(file);
        report.rowsBefore = countRows(report.tables);
        progress.Show();
        // Progress counts bytes from the reader's position once the first record is read, clamped
        // to 0..0xFFFFFFFF to fit a quint32; for example, a 5000-byte file with start 40 gives a
        // range of 4960.
        const qint64 start = reader.position();
        progress.SetRange(
            static_cast<quint32>(qBound<qint64>(0, reader.size() - start, 0xFFFFFFFF)),
            file.caption);
        // Clears the step text and sets position 0 before any record is applied.
        progress.SetStep(QString(), 0);
        m_db.clearWriteError();
        m_db.ExecDml(u"BEGIN EXCLUSIVE TRANSACTION datainsertion;"_s);
        do {
            progress.SetStep(file.step, static_cast<quint32>(reader.position() - start));
            // Cancellation is checked before each record, the first included. The records already
            // applied are still committed by finishTransaction below, and the file stays.
            if (progress.isCancelled()) {
                finished = false;
                break;
            }
            ++report.records;
            applyRecord(file, reader, report);
        } while (reader.next());
        finishTransaction(report);
        report.rowsAfter = countRows(report.tables);
        // Set even after a cancel or a failed commit, as long as one record was read; reloadZones
        // then loads the table as it stands.
        if (file.kind == ZoneFile && report.records > 0)
            m_zonesChanged = true;
    }
    reader.close();
    report.cancelled = !finished;
    // A file cut short by "Cancel", or whose transaction did not commit (a full disk), stays and
    // is applied again from its start next time; its records can be applied twice without harm.
    if (finished && !report.failed)
        report.deleted = QFile::remove(path);
    return report;
}

void DUpdateManager::finishTransaction(DUpdateFileReport& report) {
    m_db.ExecDml(u"COMMIT TRANSACTION datainsertion;"_s);
    QString error = m_db.writeError();
    // A commit that did not happen leaves the connection inside the transaction. Rolling it back
    // lets the next file begin its own, and when no write error was recorded a generic reason
    // stands in.
    if (m_db.inTransaction()) {
        m_db.ExecDml(u"ROLLBACK TRANSACTION datainsertion;"_s);
        if (error.isEmpty())
            error = u"the transaction did not commit"_s;
    }
    if (!error.isEmpty()) {
        report.failed = true;
        report.error = error;
    }
}

void DUpdateManager::applyRecord(const UpdateFile& file, DUpdateFileReader& reader,
                                 DUpdateFileReport& report) {
    // Field 0 holds the operation. It is counted before any validation, and applyZone takes that
    // count back when it refuses the zone.
    const Op op = opOf(reader.field(0));
    countOp(op, report);
    if (op == Ignore)
        return;
    switch (file.kind) {
        case ZoneFile:
            applyZone(reader, op, report);
            break;
        case WordFile:
            applyWord(file, reader, op);
            break;
        case PairFile:
            applyPair(file, reader, op);
            break;
        case GroupFile:
            applyGroup(file, reader, op);
            break;
        case ProxyFile:
            break;
    }
}

void DUpdateManager::applyZone(DUpdateFileReader& reader, int op, DUpdateFileReport& report) {
    Zone zone;
    zone.name_zone = reader.field(1);
    zone.whois_server = reader.field(2);
    zone.min_length = leadingInt(reader.field(3));
    zone.colour = colourOf(reader.field(4));
    zone.is_selected = 0;
    // The RDAP base URL came later: a file without its column leaves a zone's URL as it is.
    const bool hasRdap = reader.header().size() > 5;
    // Field 5 is read only when the header has six or more columns.
    zone.rdap_url = hasRdap ? reader.field(5) : QString();
    // A record with an empty name is dropped silently: its operation stays counted and it is not
    // counted as ignored.
    if (zone.name_zone.isEmpty())
        return;
    // A zone "zones add" would refuse (no dot, "..", a control character, port 99999, a
    // negative minimum length) is not taken from a file either; a removal needs only the name.
    if (op == Remove ? !isValidZoneName(zone.name_zone) : !zoneError(zone).isEmpty()) {
        // Takes back the count applyRecord made for this operation and counts the record as
        // ignored instead, so the four counts still add up to records.
        int& counted = op == Add ? report.added : op == Remove ? report.removed : report.changed;
        --counted;
        ++report.ignored;
        return;
    }
    // changeZone gets true as its second argument exactly when the file has no RDAP column.
    if (op == Add)
        m_zones.addZone(zone);
    else if (op == Remove)
        m_zones.removeZone(zone);
    else
        m_zones.changeZone(zone, !hasRdap);
}

void DUpdateManager::applyWord(const UpdateFile& file, DUpdateFileReader& reader, int op) {
    // Only dctDictionary.upd and dctPhrases.upd are word files, so any other name picks the phrase
    // table.
    const bool dictionary = file.name == u"dctDictionary.upd"_s;
    DWordTable& table = dictionary ? m_dictionaries.Dictionary : m_dictionaries.Phrases;
    const QString word = reader.field(1);
    if (word.isEmpty())
        return;
    // Add and Change both insert the word, since a record carries no second word to change it to.
    if (op != Remove) {
        table.Insert(word);
        return;
    }
    const int id = table.IdOf(word);
    // Id 0 means that the word is not in the table, so there is nothing to remove.
    if (id == 0)
        return;
    // The word's thesaurus groups are removed while its id still exists, before the word itself.
    if (dictionary)
        m_dictionaries.Thesaurus.RemoveWordGroups(id);
    table.Remove(id);
}

void DUpdateManager::applyPair(const UpdateFile& file, DUpdateFileReader& reader, int op) {
    const bool acronyms = file.name == u"dctAcronyms.upd"_s;
    DPairDictionary& pair = acronyms ? m_dictionaries.Acronyms : m_dictionaries.NetSpeek;
    DPairLinks& links = acronyms ? m_dictionaries.AcronymsGroups : m_dictionaries.NetSpeekGroups;
    // The pair tables are searched in lower case, so the words are stored that way too.
    QString first = reader.field(1).toLower();
    QString second = reader.field(2).toLower();
    // Only an addition or a change inserts the first word; a removal whose first word is unknown
    // stops at the id check below.
    if (op != Remove)
        pair.InsertFirst(first);
    const int firstId = pair.IdInFirst(first);
    if (firstId == 0)
        return;
    pair.InsertSecond(second);
    const int secondId = pair.IdInSecond(second);
    if (secondId == 0)
        return;
    // Remove unlinks the two ids, while Add and Change both link them.
    if (op == Remove)
        links.Unlink(firstId, secondId);
    else
        links.Link(firstId, secondId);
}

void DUpdateManager::applyGroup(const UpdateFile& file, DUpdateFileReader& reader, int op) {
    const bool thesaurus = file.name == u"dctThesaurus.upd"_s;
    DWordTable& members =
        thesaurus ? m_dictionaries.Dictionary : m_dictionaries.AlternativesDictionary;
    DWordGroups& groups = thesaurus ? m_dictionaries.Thesaurus : m_dictionaries.Alternatives;
    QList<int> ids;
    // The fields from index 1 on are the members of one group. Each member is inserted and then
    // looked up, whatever the operation, so ids hold word ids in the file's order.
    for (int i = 1; i < reader.fieldCount(); ++i) {
        const QString word = reader.field(i).toLower();
        if (word.isEmpty())
            return;  // an incomplete record changes no group
        members.Insert(word);
        const int id = members.IdOf(word);
        if (id == 0)
            return;
        ids.append(id);
    }
    // A record that holds only its operation field gives no ids and changes no group.
    if (ids.isEmpty())
        return;
    if (op == Remove)
        groups.RemoveGroup(ids);
    else
        groups.AddGroup(ids);
}
