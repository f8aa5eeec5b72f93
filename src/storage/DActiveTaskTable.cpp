#include "DActiveTaskTable.h"
#include "storage/SqlFormat.h"

#include "DDatabase.h"
#include "ItemVerdict.h"
#include "base/AnsiText.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Column names by position.
enum Column {
    ColId,
    ColDomainName,
    ColIsRegistered,
    ColRegistrar,
    ColWhoisServer,
    ColWhoisServerSrc,
    ColReferalUrl,
    ColStatus,
    ColDateUpdate,
    ColDateCreate,
    ColDateExpire,
    ColLastChecked,
    ColGuiName,
    ColIsChecked,
    ColRawData,
    ColRankGoogle,
    ColRankAlexa,
    ColRankAltavista,
    ColRankAlltheweb,
    ColOutcome,
    ColOutcomeReason,
};

// The columns added to the table after its first form; a file from before gets them on open.
constexpr int kFirstAddedColumn = ColOutcome;

QString col(int i) {
    return DActiveTaskTable::columnNames().at(i);
}

QString q(const QByteArray& text) {
    return DDatabase::QuoteAnsiText(text);
}

QByteArray narrow(const CppSQLite3Query& query, int field, bool utf16) {
    // ASCII is the same bytes in every code page: most fields are empty or ASCII and are taken
    // as they are stored. The text is read in the file's own encoding, so that SQLite does not
    // convert it first.
    if (utf16) {
        const QStringView text = query.GetUtf16Field(field);
        if (text.isEmpty())
            return {};
        QByteArray bytes(text.size(), Qt::Uninitialized);
        char* out = bytes.data();
        for (const QChar c : text) {
            if (c.unicode() >= 0x80)
                return Ansi::fromWide(text.toString());
            *out++ = static_cast<char>(c.unicode());
        }
        return bytes;
    }
    const QByteArrayView text = query.GetUtf8Field(field);
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return Ansi::fromWide(query.GetStringField(field));
    }
    return text.isEmpty() ? QByteArray() : text.toByteArray();
}

}  // namespace

const QString& DActiveTaskTable::tableName() {
    static const QString name = u"active_task_iems"_s;
    return name;
}

const QStringList& DActiveTaskTable::columnNames() {
    static const QStringList names = {
        u"id"_s,
        u"domain_name"_s,
        u"is_registered"_s,
        u"registrar"_s,
        u"whois_server"_s,
        u"whois_server_src"_s,
        u"referal_url"_s,
        u"status"_s,
        u"date_update"_s,
        u"date_create"_s,
        u"date_expire"_s,
        u"last_checked"_s,
        u"gui_name"_s,
        u"is_checked"_s,
        u"raw_data"_s,
        u"rank_google"_s,
        u"rank_alexa"_s,
        u"rank_altavista"_s,
        u"rank_alltheweb"_s,
        u"outcome"_s,
        u"outcome_reason"_s,
    };
    return names;
}

QString DActiveTaskTable::createSql() {
    const QStringList& c = columnNames();
    return Sql::format(
        "CREATE TABLE %s (%s INTEGER PRIMARY KEY,%s TEXT,%s INTEGER,%s TEXT,%s TEXT,%s TEXT,%s "
        "TEXT,%s TEXT,%s TEXT,%s TEXT,%s TEXT,%s INTEGER,%s TEXT,%s INTEGER,%s BLOB,%s TEXT,%s "
        "TEXT,%s TEXT,%s TEXT);",
        tableName(), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11],
        c[12], c[13], c[14], c[15], c[16], c[17], c[18]);
}

QString DActiveTaskTable::indexSql() {
    return Sql::format("CREATE INDEX IF NOT EXISTS %s_%s ON %s (%s);", tableName(),
                       col(ColDomainName), tableName(), col(ColDomainName));
}

QString DActiveTaskTable::uniqueIndexSql() {
    return Sql::format("CREATE UNIQUE INDEX IF NOT EXISTS %s_%s_unique ON %s (%s);", tableName(),
                       col(ColDomainName), tableName(), col(ColDomainName));
}

QString DActiveTaskTable::existsSql(const TaskItem& item) {
    return Sql::format("SELECT COUNT(*) FROM %s WHERE (%s=%d) OR (%s='%s');", tableName(),
                       col(ColId), item.id, col(ColDomainName), q(item.storedName()));
}

QString DActiveTaskTable::insertSql(const TaskItem& item) {
    const TaskItemResults& r = item.results();
    return Sql::format(
        "INSERT INTO %s (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, "
        "%s, %s, %s, %s)VALUES ('%s', %d, '%s', '%s', '%s', '%s', '%s', '%s', '%s', "
        "'%s', '%s', '%s', '%s', '%s', %I64d, '%s', %d, ?)",
        tableName(), col(ColDomainName), col(ColIsRegistered), col(ColRegistrar),
        col(ColWhoisServer), col(ColWhoisServerSrc), col(ColReferalUrl), col(ColStatus),
        col(ColDateUpdate), col(ColDateCreate), col(ColDateExpire), col(ColRankGoogle),
        col(ColRankAlexa), col(ColRankAltavista), col(ColRankAlltheweb), col(ColLastChecked),
        col(ColGuiName), col(ColIsChecked), col(ColRawData), q(item.storedName()),
        item.is_registered, q(r.registrar), q(r.whois_server), q(item.whois_server_src),
        q(r.referal_url), q(r.status), q(r.date_update), q(r.date_create), q(r.date_expire),
        q(r.rank_google), q(r.rank_alexa), q(r.rank_altavista), q(r.rank_alltheweb),
        static_cast<long long>(item.last_checked), DDatabase::QuoteText(item.gui_name),
        item.is_checked);
}

QString DActiveTaskTable::updateSql(const TaskItem& item) {
    const TaskItemResults& r = item.results();
    return Sql::format(
        "UPDATE %s SET %s='%s', %s=%d, %s='%s', %s='%s', %s='%s', %s='%s', "
        "%s='%s', %s='%s', %s='%s',%s='%s', %s=%I64d, %s='%s', %s=%d, %s='%s', "
        "%s='%s', %s='%s', %s='%s', %s=? WHERE %s=%d;",
        tableName(), col(ColDomainName), q(item.storedName()), col(ColIsRegistered),
        item.is_registered, col(ColRegistrar), q(r.registrar), col(ColWhoisServer),
        q(r.whois_server), col(ColWhoisServerSrc), q(item.whois_server_src), col(ColReferalUrl),
        q(r.referal_url), col(ColStatus), q(r.status), col(ColDateUpdate), q(r.date_update),
        col(ColDateCreate), q(r.date_create), col(ColDateExpire), q(r.date_expire),
        col(ColLastChecked), static_cast<long long>(item.last_checked), col(ColGuiName),
        DDatabase::QuoteText(item.gui_name), col(ColIsChecked), item.is_checked, col(ColRankGoogle),
        q(r.rank_google), col(ColRankAlexa), q(r.rank_alexa), col(ColRankAltavista),
        q(r.rank_altavista), col(ColRankAlltheweb), q(r.rank_alltheweb), col(ColRawData),
        col(ColId), item.id);
}

QString DActiveTaskTable::updateResultSql(const TaskItem& item) {
    QString sql = updateSql(item);
    sql.chop(1);
    return sql + Sql::format(" AND %s='%s';", col(ColDomainName), q(item.storedName()));
}

QString DActiveTaskTable::outcomeSql(const TaskItem& item, bool sameName) {
    const TaskItemResults& r = item.results();
    QString sql = Sql::format("UPDATE %s SET %s=%d, %s='%s' WHERE %s=%d", tableName(),
                              col(ColOutcome), static_cast<int>(r.outcome), col(ColOutcomeReason),
                              q(r.outcome_reason), col(ColId), item.id);
    if (sameName)
        sql += Sql::format(" AND %s='%s'", col(ColDomainName), q(item.storedName()));
    return sql + u';';
}

QStringList DActiveTaskTable::addColumnsSql() {
    return {
        Sql::format("ALTER TABLE %s ADD COLUMN %s INTEGER;", tableName(), col(ColOutcome)),
        Sql::format("ALTER TABLE %s ADD COLUMN %s TEXT;", tableName(), col(ColOutcomeReason)),
    };
}

QString DActiveTaskTable::selectAllSql(int position, bool ascending) {
    return Sql::format("SELECT * FROM %s ORDER BY %s %s;", tableName(), col(position),
                       ascending ? u"ASC"_s : u"DESC"_s);
}

DActiveTaskTable::DActiveTaskTable(DDatabase& db) : m_db(db) {
    int error = 0;
    const bool exists = m_db.TableExists(tableName(), &error);
    if (error != 0 || !exists) {
        m_db.ExecDml(createSql());
        // Names are unique in the table: the index lets an insert refuse a known name by
        // itself, and keeps the name test from scanning the table. Made with the table, so
        // that the object stays cheap to construct on the spot.
        m_db.ExecDml(uniqueIndexSql());
    }
    addMissingColumns();
    // The list this connection knows starts here: what others commit later is a change.
    m_seenVersion = dataVersion();
}

void DActiveTaskTable::addMissingColumns() {
    int found = 0;
    {
        DDatabaseLock lock(m_db);
        int error = 0;
        CppSQLite3Query info =
            m_db.ExecQuery(Sql::format("PRAGMA table_info(%s);", tableName()), &error);
        try {
            for (; error == 0 && !info.Eof(); info.NextRow())
                ++found;
        } catch (const CppSQLite3Exception&) {
            found = 0;
        }
    }
    if (found >= kColumnCount) {
        m_hasOutcome = true;
        return;
    }
    if (found != kFirstAddedColumn)
        return;
    int error = 0;
    for (const QString& sql : addColumnsSql()) {
        m_db.ExecDml(sql, &error);
        if (error != 0)
            return;
    }
    // A file that cannot be changed (opened read-only) is read as before, without outcomes.
    m_hasOutcome = true;
}

bool DActiveTaskTable::writeOutcome(const TaskItem& item, bool sameName) {
    if (!m_hasOutcome)
        return true;
    int error = 0;
    m_db.ExecDml(outcomeSql(item, sameName), &error);
    return error == 0;
}

DActiveTaskTable::~DActiveTaskTable() {
    Close();
    EndRun();
    ReleaseStatements();
}

QString DActiveTaskTable::existsBoundSql() {
    return Sql::format("SELECT COUNT(*) FROM %s WHERE (%s=?) OR (%s=?);", tableName(), col(ColId),
                       col(ColDomainName));
}

QString DActiveTaskTable::insertBoundSql(bool fresh) {
    // "OR IGNORE" refuses a name the unique index knows; without that index the name test has
    // run first and there is nothing to ignore.
    const char* templ = fresh ? "INSERT OR IGNORE INTO %s (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, "
                                "%s, %s, %s, %s, %s, %s, %s, %s)VALUES (?, 0, '', '', ?, '', '', "
                                "'', '', '', '', '', '', '', 0, ?, 0, X'')"
                              : "INSERT OR IGNORE INTO %s (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, "
                                "%s, %s, %s, %s, %s, %s, %s, %s)VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                "?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return Sql::format(templ, tableName(), col(ColDomainName), col(ColIsRegistered),
                       col(ColRegistrar), col(ColWhoisServer), col(ColWhoisServerSrc),
                       col(ColReferalUrl), col(ColStatus), col(ColDateUpdate), col(ColDateCreate),
                       col(ColDateExpire), col(ColRankGoogle), col(ColRankAlexa),
                       col(ColRankAltavista), col(ColRankAlltheweb), col(ColLastChecked),
                       col(ColGuiName), col(ColIsChecked), col(ColRawData));
}

bool DActiveTaskTable::namesUnique() {
    if (m_nameIndex != NameIndex::Unknown)
        return m_nameIndex == NameIndex::Unique;
    const QString lookup = Sql::format(
        "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='%s_%s_unique';",
        tableName(), col(ColDomainName));
    int error = 0;
    bool unique = m_db.ExecScalar(lookup, &error) > 0 && error == 0;
    if (!unique) {
        // A file from before holds a plain index, and perhaps the same name twice: then the
        // unique index cannot be made and every insert keeps testing the name first.
        m_db.ExecDml(uniqueIndexSql(), &error);
        unique = error == 0 && m_db.ExecScalar(lookup, &error) > 0 && error == 0;
        if (unique)
            m_db.ExecDml(
                Sql::format("DROP INDEX IF EXISTS %s_%s;", tableName(), col(ColDomainName)));
        else
            // The plain index at least, so that the name test does not read the whole table (a
            // run cut short may have left neither).
            m_db.ExecDml(indexSql());
    }
    m_nameIndex = unique ? NameIndex::Unique : NameIndex::Plain;
    return unique;
}

void DActiveTaskTable::bindNarrow(CppSQLite3Statement& st, int param, const QByteArray& text,
                                  QString& wide) {
    // The file's text is UTF-16: the texts are bound in that form, converted into a text kept
    // for reuse, so that a long run of short names allocates nothing.
    Ansi::toWide(text, wide);
    st.BindTextStatic(param, wide);
}

bool DActiveTaskTable::InsertNew(TaskItem* item) {
    Close();
    if (!item)
        return false;
    DDatabaseLock lock(m_db);
    bool ok = false;
    try {
        const QByteArray& name = item->storedName();
        const quint32 hash = m_indexDeferred ? static_cast<quint32>(qHash(name)) : 0;
        if (m_indexDeferred) {
            // The name's slot lies anywhere in a table of megabytes: it is asked for now and
            // looked at once the row's values are bound.
            __builtin_prefetch(&m_runNames[hash & (m_runNames.size() - 1)]);
            if (item->id != -1) {
                if (!m_idExistsStatement.hasStatement())
                    m_idExistsStatement = m_db.CompileStatement(Sql::format(
                        "SELECT COUNT(*) FROM %s WHERE %s=?;", tableName(), col(ColId)));
                m_idExistsStatement.BindInt(1, item->id);
                if (m_idExistsStatement.ExecScalar() != 0)
                    return false;
            }
        } else if (!namesUnique() || item->id != -1) {
            // The name test also matches the item's id; an item without one (-1) can only meet
            // a known name, which the unique index refuses by itself.
            if (!m_existsStatement.hasStatement())
                m_existsStatement = m_db.CompileStatement(existsBoundSql());
            // Without a compiled statement the binds throw: the row is not written.
            m_existsStatement.BindInt(1, item->id);
            bindNarrow(m_existsStatement, 2, name, m_wideName);
            if (m_existsStatement.ExecScalar() != 0)
                return false;
        }
        const TaskItemResults& r = item->results();
        const bool fresh = !item->hasResults() && item->is_registered == 0 &&
                           item->last_checked == 0 && item->is_checked == 0;
        CppSQLite3Statement& st = fresh ? m_insertFreshStatement : m_insertStatement;
        if (!st.hasStatement())
            st = m_db.CompileStatement(insertBoundSql(fresh));
        if (st.hasStatement()) {
            bindNarrow(st, 1, name, m_wideName);
            if (fresh) {
                bindNarrow(st, 2, item->whois_server_src, m_wideServer);
                st.BindTextStatic(3, item->gui_name);
            } else {
                st.BindInt(2, item->is_registered);
                st.BindText(3, Ansi::toWide(r.registrar));
                st.BindText(4, Ansi::toWide(r.whois_server));
                bindNarrow(st, 5, item->whois_server_src, m_wideServer);
                st.BindText(6, Ansi::toWide(r.referal_url));
                st.BindText(7, Ansi::toWide(r.status));
                st.BindText(8, Ansi::toWide(r.date_update));
                st.BindText(9, Ansi::toWide(r.date_create));
                st.BindText(10, Ansi::toWide(r.date_expire));
                st.BindText(11, Ansi::toWide(r.rank_google));
                st.BindText(12, Ansi::toWide(r.rank_alexa));
                st.BindText(13, Ansi::toWide(r.rank_altavista));
                st.BindText(14, Ansi::toWide(r.rank_alltheweb));
                st.BindInt64(15, item->last_checked);
                st.BindTextStatic(16, item->gui_name);
                st.BindInt(17, item->is_checked);
                st.BindBlob(18, r.raw_data.constData(), r.raw_data.size());
            }
            // m_wideName holds the name as it was bound, the form the table stores.
            if (m_indexDeferred && runHolds(m_wideName, hash))
                return false;
            // No row changed: the unique index refused a known name.
            if (st.ExecDml() == 1) {
                int idError = 0;
                const qint64 rowId = m_db.LastRowId(&idError);
                if (idError == 0) {
                    item->id = static_cast<qint32>(rowId & 0xffffffff);
                    ok = true;
                    if (!fresh &&
                        (r.outcome != TaskOutcome::Unknown || !r.outcome_reason.isEmpty()))
                        writeOutcome(*item, false);
                    // A row the table of names cannot hold: the index takes over from here.
                    if (m_indexDeferred && !rememberRunName(hash, rowId))
                        EndRun();
                }
            }
        }
    } catch (const CppSQLite3Exception& e) {
        m_db.noteWriteError(e);
        ok = false;
    }
    return ok;
}

void DActiveTaskTable::BeginRun() {
    Close();
    DDatabaseLock lock(m_db);
    EndRun();
    // Another process may have changed the indexes since this object last looked.
    m_nameIndex = NameIndex::Unknown;
    int error = 0;
    const bool empty =
        m_db.ExecScalar(Sql::format("SELECT EXISTS (SELECT 1 FROM %s);", tableName()), &error) ==
            0 &&
        error == 0;
    if (!empty)
        return;
    m_db.ExecDml(Sql::format("DROP INDEX IF EXISTS %s_%s_unique;", tableName(), col(ColDomainName)),
                 &error);
    if (error == 0)
        m_db.ExecDml(Sql::format("DROP INDEX IF EXISTS %s_%s;", tableName(), col(ColDomainName)),
                     &error);
    if (error != 0)
        return;
    m_indexDeferred = true;
    m_runNames.assign(1024, RunName());
    m_runCount = 0;
}

bool DActiveTaskTable::EndRun() {
    // Read without the lock first: at program end the database may be gone, and no run is open.
    if (!m_indexDeferred)
        return true;
    DDatabaseLock lock(m_db);
    if (!m_indexDeferred.exchange(false))
        return true;
    std::vector<RunName>().swap(m_runNames);
    m_runCount = 0;
    m_nameIndex = NameIndex::Unknown;
    int error = 0;
    m_db.ExecDml(uniqueIndexSql(), &error);
    // The sort that built the index and the table of names took memory among the run's items.
    m_db.releaseMemory();
    return error == 0;
}

bool DActiveTaskTable::runHolds(const QString& wideName, quint32 hash) {
    const size_t mask = m_runNames.size() - 1;
    for (size_t i = hash & mask; m_runNames[i].rowId != 0; i = (i + 1) & mask) {
        if (m_runNames[i].hash != hash)
            continue;
        if (!m_nameByIdStatement.hasStatement())
            m_nameByIdStatement = m_db.CompileStatement(Sql::format(
                "SELECT %s FROM %s WHERE %s=?;", col(ColDomainName), tableName(), col(ColId)));
        m_nameByIdStatement.BindInt64(1, m_runNames[i].rowId);
        const std::optional<QString> stored = m_nameByIdStatement.ExecText();
        if (stored && *stored == wideName)
            return true;
    }
    return false;
}

bool DActiveTaskTable::rememberRunName(quint32 hash, qint64 rowId) {
    if (rowId <= 0 || rowId > std::numeric_limits<quint32>::max())
        return false;
    if ((m_runCount + 1) * 2 > m_runNames.size()) {
        std::vector<RunName> larger(m_runNames.size() * 2);
        const size_t mask = larger.size() - 1;
        for (const RunName& entry : m_runNames) {
            if (entry.rowId == 0)
                continue;
            size_t i = entry.hash & mask;
            while (larger[i].rowId != 0)
                i = (i + 1) & mask;
            larger[i] = entry;
        }
        m_runNames.swap(larger);
    }
    const size_t mask = m_runNames.size() - 1;
    size_t i = hash & mask;
    while (m_runNames[i].rowId != 0)
        i = (i + 1) & mask;
    m_runNames[i] = {hash, static_cast<quint32>(rowId)};
    ++m_runCount;
    return true;
}

void DActiveTaskTable::ReleaseStatements() {
    // Holding no statement, this touches nothing: at program end the database may be gone.
    const std::initializer_list<CppSQLite3Statement*> statements = {
        &m_existsStatement, &m_insertStatement, &m_insertFreshStatement, &m_idExistsStatement,
        &m_nameByIdStatement};
    if (std::none_of(statements.begin(), statements.end(),
                     [](CppSQLite3Statement* st) { return st->hasStatement(); }))
        return;
    DDatabaseLock lock(m_db);
    for (CppSQLite3Statement* st : statements) {
        try {
            st->Finalize();
        } catch (const CppSQLite3Exception&) {
        }
        *st = CppSQLite3Statement();
    }
}

void DActiveTaskTable::Close() {
    if (m_cursorOpen) {
        m_cursor = CppSQLite3Query();
        m_cursorOpen = false;
        m_cursorLock.reset();
    }
}

bool DActiveTaskTable::Exists(const TaskItem* item) {
    Close();
    if (!item)
        return false;
    // The name test of the writes below needs the name index; a run cut short may have left it
    // out, and it is made again here (outside a run of this object's own).
    if (!m_indexDeferred)
        namesUnique();
    int error = 0;
    const int count = m_db.ExecScalar(existsSql(*item), &error);
    return error == 0 && count != 0;
}

bool DActiveTaskTable::Insert(TaskItem* item) {
    Close();
    if (!item || Exists(item))
        return false;
    const QString sql = insertSql(*item);
    // The lock spans compile, bind, run and LastRowId, so the row id read is our own.
    DDatabaseLock lock(m_db);
    if (execWithResults(sql, *item) < 0)
        return false;
    int idError = 0;
    const qint64 rowId = m_db.LastRowId(&idError);
    if (idError != 0)
        return false;
    item->id = static_cast<qint32>(rowId & 0xffffffff);
    if (item->results().outcome != TaskOutcome::Unknown ||
        !item->results().outcome_reason.isEmpty())
        writeOutcome(*item, false);
    return true;
}

bool DActiveTaskTable::Update(const TaskItem* item) {
    Close();
    if (!item || !Exists(item))
        return false;
    // Only while the row still holds the item's name: a row another process filled anew keeps
    // its name and results.
    const QString sql = updateResultSql(*item);
    DDatabaseLock lock(m_db);
    return execWithResults(sql, *item) >= 0 && writeOutcome(*item, false);
}

qint64 DActiveTaskTable::dataVersion() const {
    return m_db.ExecScalar(u"PRAGMA data_version;"_s);
}

bool DActiveTaskTable::WriteUnlessChangedElsewhere(const std::function<void()>& writes) {
    Close();
    return writeUnlessChangedSince(m_seenVersion, [&writes] {
        writes();
        return true;
    });
}

bool DActiveTaskTable::writeUnlessChangedSince(qint64 seenVersion,
                                               const std::function<bool()>& writes) const {
    DDatabaseLock lock(m_db);
    // The write lock first, so that no other process commits between the test and the writes.
    int error = 0;
    m_db.ExecDml(u"BEGIN IMMEDIATE;"_s, &error);
    if (error != 0)
        return false;
    if (dataVersion() != seenVersion || !writes()) {
        m_db.ExecDml(u"ROLLBACK;"_s);
        return false;
    }
    m_db.ExecDml(u"COMMIT;"_s, &error);
    if (error != 0 && m_db.inTransaction())
        m_db.ExecDml(u"ROLLBACK;"_s);
    return error == 0;
}

bool DActiveTaskTable::DeleteUnlessChangedSince(qint64 seenVersion,
                                                std::vector<std::pair<int, QByteArray>> rows,
                                                bool all) const {
    return writeUnlessChangedSince(seenVersion, [&] {
        int error = 0;
        if (all) {
            // Nobody changed the table since it was read: it holds those rows and no other.
            m_db.ExecDml(Sql::format("DELETE FROM %s;", tableName()), &error);
            return error == 0;
        }
        // In row order, so that the table's pages are met in turn.
        std::sort(rows.begin(), rows.end());
        for (const auto& [id, name] : rows) {
            m_db.ExecDml(deleteRowSql(id, name), &error);
            if (error != 0)
                return false;
        }
        return true;
    });
}

bool DActiveTaskTable::UpdateResult(const TaskItem* item) {
    Close();
    if (!item)
        return false;
    DDatabaseLock lock(m_db);
    return execWithResults(updateResultSql(*item), *item) == 1 && writeOutcome(*item, true);
}

int DActiveTaskTable::execWithResults(const QString& sql, const TaskItem& item) {
    int error = 0;
    CppSQLite3Statement stmt = m_db.CompileStatement(sql, &error);
    if (error != 0)
        return -1;
    try {
        const QByteArray& raw = item.results().raw_data;
        stmt.BindBlob(1, raw.constData(), raw.size());
        const int changed = stmt.ExecDml();
        stmt.Finalize();
        return changed;
    } catch (const CppSQLite3Exception& e) {
        m_db.noteWriteError(e);
        return -1;
    }
}

bool DActiveTaskTable::Delete(int id) {
    Close();
    m_db.ExecDml(Sql::format("DELETE FROM %s WHERE %s=%d;", tableName(), col(ColId), id));
    return true;
}

bool DActiveTaskTable::Delete(int id, const QByteArray& name) {
    Close();
    m_db.ExecDml(deleteRowSql(id, name));
    return true;
}

QString DActiveTaskTable::deleteRowSql(int id, const QByteArray& name) {
    return Sql::format("DELETE FROM %s WHERE %s=%d AND %s='%s';", tableName(), col(ColId), id,
                       col(ColDomainName), q(name));
}

bool DActiveTaskTable::DeleteAll() {
    Close();
    m_db.ExecDml(Sql::format("DELETE FROM %s;", tableName()));
    return true;
}

bool DActiveTaskTable::SelectAll(int position, bool ascending, TaskItem* item, int limit) {
    Close();
    if (position < 0 || position >= kColumnCount)
        return false;
    readEncoding();
    m_cursorLock.emplace(m_db);
    m_cursorOpen = true;
    // What is read now is what later writes compare with (WriteUnlessChangedElsewhere).
    m_seenVersion = dataVersion();
    int error = 0;
    QString sql = selectAllSql(position, ascending);
    if (limit >= 0)
        sql.replace(sql.size() - 1, 1, u" LIMIT %1;"_s.arg(limit));
    m_cursor = m_db.ExecQuery(sql, &error);
    if (error != 0) {
        Close();
        return false;
    }
    return readRow(item);
}

void DActiveTaskTable::readEncoding() {
    if (m_encodingKnown)
        return;
    // Files made by this program store text as UTF-16; others may use UTF-8.
    int error = 0;
    CppSQLite3Query encoding = m_db.ExecQuery(u"PRAGMA encoding;"_s, &error);
    if (error != 0)
        return;
    try {
        m_utf16 = !encoding.Eof() && encoding.GetStringField(0).startsWith(u"UTF-16"_s);
        m_encodingKnown = true;
    } catch (const CppSQLite3Exception&) {
    }
}

void DActiveTaskTable::ForEachRow(int position, bool ascending,
                                  const std::function<void(TaskItem&&)>& row) {
    TaskItem item;
    for (bool more = SelectAll(position, ascending, &item); more; more = Next(&item)) {
        row(std::move(item));
        item = TaskItem();
    }
    Close();
}

std::vector<std::unique_ptr<TaskItem>> DActiveTaskTable::LoadAll(int position, bool ascending) {
    std::vector<std::unique_ptr<TaskItem>> rows;
    ForEachRow(position, ascending, [&rows](TaskItem&& item) {
        rows.push_back(std::make_unique<TaskItem>(std::move(item)));
    });
    return rows;
}

bool DActiveTaskTable::Next(TaskItem* item) {
    if (!m_cursorOpen)
        return false;
    try {
        m_cursor.NextRow();
    } catch (const CppSQLite3Exception&) {
        Close();
        return false;
    }
    return readRow(item);
}

bool DActiveTaskTable::readRow(TaskItem* item) {
    try {
        if (m_cursor.Eof()) {
            Close();
            return false;
        }
        if (!item)
            return true;
        item->id = m_cursor.GetIntField(ColId, 0);
        item->domain_name = narrow(m_cursor, ColDomainName, m_utf16);
        item->is_registered = m_cursor.GetIntField(ColIsRegistered, 0);
        item->last_checked = m_cursor.GetInt64Field(ColLastChecked, 0);
        item->gui_name = m_utf16 ? m_cursor.GetUtf16Field(ColGuiName).toString()
                                 : QString::fromUtf8(m_cursor.GetUtf8Field(ColGuiName));
        item->is_checked = m_cursor.GetIntField(ColIsChecked, 0);
        // Thousands of rows name the same server: they share the text instead of each holding
        // a copy.
        if (m_lastServerShared &&
            (m_utf16
                 ? m_cursor.GetUtf16Field(ColWhoisServerSrc) == QLatin1StringView(m_lastServerSrc)
                 : m_cursor.GetUtf8Field(ColWhoisServerSrc) == m_lastServerSrc)) {
            item->whois_server_src = m_lastServerSrc;
        } else {
            item->whois_server_src = narrow(m_cursor, ColWhoisServerSrc, m_utf16);
            // Only ASCII reads the same stored and narrowed.
            m_lastServerShared =
                std::all_of(item->whois_server_src.cbegin(), item->whois_server_src.cend(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            m_lastServerSrc = item->whois_server_src;
        }

        TaskItemResults r;
        r.registrar = narrow(m_cursor, ColRegistrar, m_utf16);
        r.whois_server = narrow(m_cursor, ColWhoisServer, m_utf16);
        r.referal_url = narrow(m_cursor, ColReferalUrl, m_utf16);
        r.status = narrow(m_cursor, ColStatus, m_utf16);
        r.date_update = narrow(m_cursor, ColDateUpdate, m_utf16);
        r.date_create = narrow(m_cursor, ColDateCreate, m_utf16);
        r.date_expire = narrow(m_cursor, ColDateExpire, m_utf16);
        QByteArray raw = m_cursor.GetBlobField(ColRawData);
        const qsizetype zero = raw.indexOf('\0');
        if (zero >= 0)
            raw.truncate(zero);
        r.raw_data = raw;
        r.rank_google = narrow(m_cursor, ColRankGoogle, m_utf16);
        r.rank_alexa = narrow(m_cursor, ColRankAlexa, m_utf16);
        r.rank_altavista = narrow(m_cursor, ColRankAltavista, m_utf16);
        r.rank_alltheweb = narrow(m_cursor, ColRankAlltheweb, m_utf16);
        if (m_cursor.numFields() > ColOutcomeReason) {
            r.outcome = ItemVerdict::outcomeFrom(m_cursor.GetIntField(ColOutcome, 0));
            r.outcome_reason = narrow(m_cursor, ColOutcomeReason, m_utf16);
        }
        // A row without any result keeps the item small.
        if (r == TaskItemResults())
            item->clearResults();
        else
            item->mutableResults() = std::move(r);
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}
