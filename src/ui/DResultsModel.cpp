/*
 * Holds the results list as a compact vector of rows, one per task item, and serves them to views
 * as a table model. A row stores the item id, its check flags and outcome, a score, an index into
 * a colour table and an index into a shared table of status texts. The other cell texts sit in an
 * optional Cells block, or are read from the item when drawn if an item source is set. Appended
 * rows stay unseen by views until flushPending announces them together. RowOfId maps ids to row
 * positions and is updated on every append, removal and permutation.
 */
#include "DResultsModel.h"

#include "DCommandIcons.h"
#include "base/AnsiText.h"
#include "base/PermuteInPlace.h"
#include "export/DExportWriter.h"
#include "l10n/DLanguageTranslator.h"
#include "storage/ItemVerdict.h"
#include "storage/TaskItem.h"

#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Default title and width of a column.
struct ColumnInfo {
    const char16_t* title;
    int width;
};

// Indexed by column number, so its order must match the column enum.
const std::array<ColumnInfo, DResultsModel::ColumnCount> kColumns = {{
    {u"Domain", 100},
    {u"Availability", 80},
    {u"Registrar", 100},
    {u"Whois server", 100},
    {u"Referal URL", 100},
    {u"Whois Status", 100},
    {u"Update", 60},
    {u"Create", 60},
    {u"Expire", 80},
    {u"Google rank", 70},
    {u"Alexa Rank", 70},
    {u"Altavista Rank", 70},
    {u"AllTheWeb Rank", 70},
    {u"Last updated", 100},
    {u"Status", 200},
    {u"Score", 50},
}};

const QColor kLinkColour(0, 0, 128);
// Appended rows reach the views at most once per this many milliseconds.
constexpr int kFlushDelayMs = 40;

}  // namespace

DResultsModel::DResultsModel(QObject* parent) : QAbstractTableModel(parent) {
    m_linkFont.setUnderline(true);
    m_freeFont.setBold(true);
    m_freeIcon = DCommandIcons::icon(DCommandIcons::Kind::Free);
}

DResultsModel::~DResultsModel() = default;

QString DResultsModel::columnTitle(int column) {
    if (column < 0 || column >= ColumnCount) {
        return {};
    }
    return QString::fromUtf16(kColumns[column].title);
}

int DResultsModel::columnWidth(int column) {
    return column >= 0 && column < ColumnCount ? kColumns[column].width : 0;
}

// Each channel moves a fifth of the way from white. A channel of 0 gives 255 - 255 / 5 = 204, and
// 200 gives 255 - 55 / 5 = 244. Red comes from the low byte, green from bits 8 to 15 and blue from
// bits 16 to 23.
QColor DResultsModel::rowColour(int zoneColour) {
    // A fifth of the zone colour over white.
    const auto tint = [](int channel) { return 255 - (255 - (channel & 0xFF)) / 5; };
    return QColor(tint(zoneColour), tint(zoneColour >> 8), tint(zoneColour >> 16));
}

int DResultsModel::rowCount(const QModelIndex& parent) const {
    // m_shown, not totalRows: rows appended since the last flush do not exist for views yet.
    return parent.isValid() ? 0 : m_shown;
}

int DResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Domain, Status and Score come from the row itself. The other columns come from the item when an
// item source is set, else from the cached Cells. A row never checked has no Cells and shows "Not
// checked yet".
QString DResultsModel::cellText(int row, int column) const {
    if (row < 0 || row >= totalRows()) {
        return {};
    }
    const Row& r = m_rows[row];
    switch (column) {
        case ColDomain:
            return rowName(row);
        case ColStatus:
            return statusText(r);
        case ColScore:
            // A score below zero means none and shows empty.
            return r.score < 0 ? QString() : QString::number(r.score);
        default:
            break;
    }
    if (m_itemSource) {
        const TaskItem* item = m_itemSource(r.id);
        return item ? resultText(*item, column) : QString();
    }
    switch (column) {
        case ColLastUpdated:
            return r.cells ? r.cells->lastUpdated : u"Not checked yet"_s;
        case ColAvailability:
            return r.cells ? r.cells->availability : QString();
        default:
            // Cells::fields holds Registrar through the last rank column, indexed from
            // ColRegistrar.
            if (column >= ColRegistrar && column <= ColLastRank && r.cells) {
                return r.cells->fields[column - ColRegistrar];
            }
            return {};
    }
}

QString DResultsModel::resultText(const TaskItem& item, int column) {
    return resultText(item, ItemVerdict::of(item), column);
}

// Registrar through the last rank column show only for a registered verdict. The fields array
// below must list the results in column order from ColRegistrar.
QString DResultsModel::resultText(const TaskItem& item, const ItemVerdict& verdict, int column) {
    if (column == ColLastUpdated) {
        const std::optional<QString> time =
            verdict.checked() ? DExportWriter::formatTime(item.last_checked) : std::nullopt;
        return time ? *time : u"Not checked yet"_s;
    }
    if (column == ColAvailability) {
        return verdict.availability;
    }
    if (column < ColRegistrar || column > ColLastRank || !verdict.isRegistered()) {
        return {};
    }
    const TaskItemResults& res = item.results();
    const std::array<const QByteArray*, 11> fields = {
        &res.registrar,   &res.whois_server,   &res.referal_url,   &res.status,
        &res.date_update, &res.date_create,    &res.date_expire,   &res.rank_google,
        &res.rank_alexa,  &res.rank_altavista, &res.rank_alltheweb};
    return Ansi::toWide(*fields[column - ColRegistrar]);
}

bool DResultsModel::isLinkStyled(const Row& row, int column) const {
    if (column == ColAvailability) {
        return true;
    }
    if (column == ColStatus) {
        // Status looks like a link once DNS is done, or while details are available but not yet
        // fetched.
        return (row.flags & DONE_DNS) ||
               ((row.flags & DETAILS_AVAILABLE) && !(row.flags & DETAILS_FETCHED));
    }
    return false;
}

bool DResultsModel::isFree(const Row& row) {
    return row.free;
}

bool DResultsModel::anyChecked() const {
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row& r) { return r.checked; });
}

bool DResultsModel::isActiveCell(int row, int column) const {
    if (row < 0 || row >= totalRows()) {
        return false;
    }
    const Row& r = m_rows[row];
    // Unlike the styling, Availability is active only once checked, and Status whenever DNS is
    // done or details are available, fetched or not.
    if (column == ColAvailability) {
        return r.checked;
    }
    if (column == ColStatus) {
        return (r.flags & (DONE_DNS | DETAILS_AVAILABLE)) != 0;
    }
    return false;
}

QVariant DResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown) {
        return {};
    }
    const Row& row = m_rows[index.row()];
    switch (role) {
        case Qt::DisplayRole: {
            const int column = index.column();
            const QString text = cellText(index.row(), column);
            // The program's own words in these cells; a server's reply passes unchanged.
            if (m_translator && !text.isEmpty() &&
                (column == ColAvailability || column == ColLastUpdated || column == ColStatus)) {
                return m_translator->translate(text);
            }
            return text;
        }
        case Qt::BackgroundRole:
            // The row keeps only a colour id; the colour itself is looked up in the table colourId
            // fills.
            return QColor::fromRgb(m_colours[row.colour]);
        case Qt::ForegroundRole:
            return isLinkStyled(row, index.column()) ? kLinkColour : QColor(Qt::black);
        case Qt::FontRole:
            if (isLinkStyled(row, index.column())) {
                return m_linkFont;
            }
            if (index.column() == ColDomain && isFree(row)) {
                return m_freeFont;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == ColScore) {
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        case Qt::DecorationRole:
            if (index.column() == ColAvailability && isFree(row)) {
                return m_freeIcon;
            }
            return {};
        case Qt::ToolTipRole: {
            // The Status texts can be long: the whole text shows as the tooltip, with a remark
            // such as a failed rank query below it.
            if (index.column() != ColStatus) {
                return {};
            }
            const QString note = row.cells ? row.cells->statusNote : QString();
            // Tooltip cases: status and note give "status", a newline and "note"; only one of them
            // gives that one; neither gives no tooltip.
            const QString& status = statusText(row);
            if (note.isEmpty()) {
                return status.isEmpty() ? QVariant() : QVariant(status);
            }
            return status.isEmpty() ? note : status + u'\n' + note;
        }
        default:
            return {};
    }
}

QVariant DResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        // A title set through setHeaderData wins over the column's default title.
        return m_titles.value(section, columnTitle(section));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DResultsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                  int role) {
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 ||
        section >= columnCount()) {
        return false;
    }
    m_titles.insert(section, value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

void DResultsModel::setTranslator(const DLanguageTranslator* translator) {
    m_translator = translator;
    retranslate();
}

void DResultsModel::retranslate() {
    // All shown cells are redrawn in one signal; rows not yet shown need no notice.
    if (m_shown > 0) {
        emit dataChanged(index(0, 0), index(m_shown - 1, ColumnCount - 1), {Qt::DisplayRole});
    }
}

// Interns colours, so a row stores a 16-bit id in place of the colour.
quint16 DResultsModel::colourId(QRgb colour) {
    const auto known = m_colourIds.constFind(colour);
    if (known != m_colourIds.constEnd()) {
        return known.value();
    }
    // More colours than zones could ever have: the last one shown stands in for the rest.
    if (m_colours.size() > std::numeric_limits<quint16>::max()) {
        return std::numeric_limits<quint16>::max();
    }
    m_colours.push_back(colour);
    const auto id = static_cast<quint16>(m_colours.size() - 1);
    m_colourIds.insert(colour, id);
    return id;
}

void DResultsModel::appendItem(const TaskItem& item, const QColor& colour, int score) {
    Row row;
    row.id = item.id;
    // Clamped to -1..100 so it fits in qint8. A score of 150 stores 100 and -7 stores -1, which
    // shows as no score.
    row.score = static_cast<qint8>(std::clamp(score, -1, 100));
    row.colour = colourId(colour.rgb());
    if (!m_itemSource) {
        // Names are cached only when no item source can supply them.
        m_names.insert(item.id, item.display_name());
    }
    m_rows.push_back(std::move(row));
    const int index = totalRows() - 1;
    // An id is unique in the list; should one repeat, the first row keeps it, as a search
    // from the first row would find.
    if (m_rowOfId.value(item.id) < 0) {
        m_rowOfId.set(item.id, index);
    }
    // The row is filled before it is shown, so the flush announces it complete.
    refreshRow(index, item);
    scheduleFlush();
}

// An id goes into the dense vector when it fits there, or when it is below twice the stored ids'
// count plus 65536; the vector then grows by at least half. Other ids go into the hash. With 1000
// ids stored, id 70000 is past 67536 and goes to the hash. With a dense size of 3000, id 5000
// grows it to max(5001, 4500) = 5001. m_count counts the ids held in either place.
void DResultsModel::RowOfId::set(qint32 id, int row) {
    if (id >= 0 && static_cast<size_t>(id) >= m_dense.size() && id < 2 * m_count + 65536) {
        m_dense.resize(std::max(static_cast<size_t>(id) + 1, m_dense.size() * 3 / 2), -1);
    }
    if (id >= 0 && static_cast<size_t>(id) < m_dense.size()) {
        qint32& slot = m_dense[static_cast<size_t>(id)];
        m_count += slot < 0 ? 1 : 0;
        slot = row;
        return;
    }
    if (!m_sparse.contains(id)) {
        ++m_count;
    }
    m_sparse.insert(id, row);
}

// Sizes the dense vector once for the highest id, so that the sets that follow do not reallocate
// it. Ids past the bound are left to the hash.
void DResultsModel::RowOfId::reserveUpTo(qint32 id, qsizetype rows) {
    if (id >= 0 && static_cast<size_t>(id) >= m_dense.size() && id < 2 * rows + 65536) {
        m_dense.resize(static_cast<size_t>(id) + 1, -1);
    }
}

// A dense slot is marked -1, so the vector keeps its size.
void DResultsModel::RowOfId::remove(qint32 id) {
    if (id >= 0 && static_cast<size_t>(id) < m_dense.size()) {
        qint32& slot = m_dense[static_cast<size_t>(id)];
        m_count -= slot >= 0 ? 1 : 0;
        slot = -1;
        return;
    }
    m_count -= m_sparse.remove(id) ? 1 : 0;
}

void DResultsModel::RowOfId::clear() {
    m_dense.clear();
    // Gives the dense vector's memory back, which clear alone would keep.
    m_dense.shrink_to_fit();
    m_sparse.clear();
    m_count = 0;
}

// Many appends within the delay share one timer and one insert notice.
void DResultsModel::scheduleFlush() {
    if (m_flushQueued) {
        return;
    }
    m_flushQueued = true;
    QTimer::singleShot(kFlushDelayMs, this, &DResultsModel::flushPending);
}

// Also called before removals and permutations, so the views know every row before those change
// the list.
void DResultsModel::flushPending() {
    m_flushQueued = false;
    if (m_shown == totalRows()) {
        return;
    }
    beginInsertRows({}, m_shown, totalRows() - 1);
    m_shown = totalRows();
    endInsertRows();
}

const QString& DResultsModel::rowName(int row) const {
    // A static empty string, because the result is returned by reference.
    static const QString none;
    const qint32 id = m_rows[row].id;
    if (m_itemSource) {
        const TaskItem* item = m_itemSource(id);
        return item ? item->display_name() : none;
    }
    const auto it = m_names.constFind(id);
    return it == m_names.cend() ? none : *it;
}

// Interns status texts: a row stores a number, and 0 always stands for the empty text.
quint32 DResultsModel::textId(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    if (const auto it = m_textIds.constFind(text); it != m_textIds.cend()) {
        return *it;
    }
    // Texts no row shows any more go before the table grows past this.
    if (m_texts.size() >= m_compactAt) {
        std::vector<quint32> kept(m_texts.size(), 0);
        std::vector<QString> texts{QString()};
        m_textIds.clear();
        for (Row& r : m_rows) {
            if (r.status == 0) {
                continue;
            }
            if (kept[r.status] == 0) {
                kept[r.status] = static_cast<quint32>(texts.size());
                m_textIds.insert(m_texts[r.status], kept[r.status]);
                texts.push_back(std::move(m_texts[r.status]));
            }
            r.status = kept[r.status];
        }
        m_texts = std::move(texts);
        m_compactAt = std::max<size_t>(4096, 2 * m_texts.size());
        if (const auto it = m_textIds.constFind(text); it != m_textIds.cend()) {
            return *it;
        }
    }
    const auto id = static_cast<quint32>(m_texts.size());
    m_texts.push_back(text);
    m_textIds.insert(text, id);
    return id;
}

int DResultsModel::rowOfId(qint32 id) const {
    return m_rowOfId.value(id);
}

qint32 DResultsModel::idAt(int row) const {
    return row >= 0 && row < totalRows() ? m_rows[row].id : -1;
}

void DResultsModel::setStatus(int row, const QString& text) {
    if (row < 0 || row >= totalRows()) {
        return;
    }
    // Views hear of the change only for rows they already show.
    m_rows[row].status = textId(text);
    if (row < m_shown) {
        const QModelIndex cell = index(row, ColStatus);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

QString DResultsModel::status(int row) const {
    return row >= 0 && row < totalRows() ? statusText(m_rows[row]) : QString();
}

void DResultsModel::setStatusNote(int row, const QString& text) {
    if (row < 0 || row >= totalRows()) {
        return;
    }
    Row& r = m_rows[row];
    // An unchanged note sends no signal. An empty note on a row without Cells allocates nothing.
    if (r.cells ? r.cells->statusNote == text : text.isEmpty()) {
        return;
    }
    if (!r.cells) {
        r.cells = std::make_unique<Cells>();
    }
    r.cells->statusNote = text;
    if (row < m_shown) {
        const QModelIndex cell = index(row, ColStatus);
        emit dataChanged(cell, cell, {Qt::ToolTipRole});
    }
}

QString DResultsModel::statusNote(int row) const {
    return row >= 0 && row < totalRows() && m_rows[row].cells ? m_rows[row].cells->statusNote
                                                              : QString();
}

void DResultsModel::refreshRow(int row, const TaskItem& item) {
    if (row < 0 || row >= totalRows()) {
        return;
    }
    Row& r = m_rows[row];
    // Goes through setFlags so the count of rows with details stays right.
    setFlags(r, item.check_flags);
    const ItemVerdict verdict = ItemVerdict::of(item);
    r.checked = verdict.checked();
    r.registered = verdict.isRegistered();
    r.free = verdict.isFree();
    // With an item source the cells read the item when they are drawn.
    if (r.checked && !m_itemSource) {
        if (!r.cells) {
            r.cells = std::make_unique<Cells>();
        }
        r.cells->availability = verdict.availability;
        if (r.registered) {
            for (int column = ColRegistrar; column <= ColLastRank; ++column) {
                r.cells->fields[column - ColRegistrar] = resultText(item, verdict, column);
            }
        }
        r.cells->lastUpdated = resultText(item, verdict, ColLastUpdated);
    }
    if (row < m_shown) {
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

// Keeps m_rowsWithDetails as the number of rows whose flags hold DETAILS_AVAILABLE. A row that had
// it and loses it takes 1 off; one that gains it adds 1.
void DResultsModel::setFlags(Row& row, quint32 flags) {
    m_rowsWithDetails +=
        ((flags & DETAILS_AVAILABLE) ? 1 : 0) - ((row.flags & DETAILS_AVAILABLE) ? 1 : 0);
    row.flags = flags;
}

void DResultsModel::reindexFrom(int row) {
    // Rows from here on moved up by one: their entries point one too far, and an entry
    // below i belongs to an earlier row with the same id, which keeps it.
    for (int i = row; i < totalRows(); ++i) {
        // Example: for rows A, B, A after removing row 0, the remaining rows are B, A and A's
        // entry is gone. B's entry still says 1, which is past 0, so it becomes 0. A has no entry
        // (-1), so it gets 1.
        const int known = m_rowOfId.value(m_rows[i].id);
        if (known < 0 || known > i) {
            m_rowOfId.set(m_rows[i].id, i);
        }
    }
}

void DResultsModel::removeRow(int row) {
    if (row < 0 || row >= totalRows()) {
        return;
    }
    // Pending rows are announced first, so the views' row count equals totalRows when the removal
    // is announced.
    flushPending();
    const qint32 id = m_rows[row].id;
    beginRemoveRows({}, row, row);
    // Clearing the flags takes the row out of the details count before it is erased.
    setFlags(m_rows[row], 0);
    m_rows.erase(m_rows.begin() + row);
    m_shown = totalRows();
    // The entry goes only if this row owned the id; an earlier row with the same id keeps it.
    if (m_rowOfId.value(id) == row) {
        m_rowOfId.remove(id);
    }
    reindexFrom(row);
    endRemoveRows();
}

void DResultsModel::removeRowsAt(const QList<int>& rows) {
    // The range checks and the run test take rows as ascending and distinct.
    if (rows.isEmpty() || rows.front() < 0 || rows.back() >= totalRows()) {
        return;
    }
    flushPending();
    const int first = rows.front();
    // Rows 4, 5 and 6 give 6 - 4 + 1 = 3, which equals the count, so one remove notice suffices.
    // Rows 4 and 6 force a model reset.
    const bool oneRun = rows.back() - first + 1 == rows.size();
    if (oneRun) {
        beginRemoveRows({}, first, rows.back());
    } else {
        beginResetModel();
    }
    // The entries of the rows that go, then the rows in one pass.
    for (int row : rows) {
        if (m_rowOfId.value(m_rows[row].id) == row) {
            m_rowOfId.remove(m_rows[row].id);
        }
    }
    // Marks are kept from the first removed row on. Rows before it never move, and the rest slide
    // down in one pass.
    std::vector<bool> gone(m_rows.size() - first, false);
    for (int row : rows) {
        gone[row - first] = true;
        setFlags(m_rows[row], 0);
    }
    size_t kept = first;
    for (size_t i = first; i < m_rows.size(); ++i) {
        if (!gone[i - first]) {
            if (kept != i) {
                m_rows[kept] = std::move(m_rows[i]);
            }
            ++kept;
        }
    }
    m_rows.resize(kept);
    m_shown = totalRows();
    reindexFrom(first);
    if (oneRun) {
        endRemoveRows();
    } else {
        endResetModel();
    }
}

void DResultsModel::permute(std::span<const quint32> order) {
    flushPending();
    // An order that does not cover every row changes nothing.
    if (order.size() != m_rows.size()) {
        return;
    }
    beginResetModel();
    permuteInPlace(m_rows, order);
    m_rowOfId.clear();
    // Starting from 0, negative ids never raise the highest id.
    qint32 highest = 0;
    for (const Row& row : m_rows) {
        highest = std::max(highest, row.id);
    }
    // Passes the row count as the bound, so the dense vector is sized against the whole list
    // rather than the empty map.
    m_rowOfId.reserveUpTo(highest, totalRows());
    // From the last row up, so that of rows with one id the first keeps it.
    for (int i = totalRows() - 1; i >= 0; --i) {
        m_rowOfId.set(m_rows[i].id, i);
    }
    m_shown = totalRows();
    endResetModel();
}

void DResultsModel::clear() {
    beginResetModel();
    // Cleared between the reset's begin and end, so views never see the rows half gone.
    m_rows.clear();
    m_rowOfId.clear();
    m_names.clear();
    m_rowsWithDetails = 0;
    m_shown = 0;
    endResetModel();
}

// Rows with no status, with "Done", or whose item no longer exists keep their status; every other
// row gets the stopped status.
void DResultsModel::markStopped(const std::function<bool(qint32)>& itemExists) {
    for (int row = 0; row < totalRows(); ++row) {
        const Row& r = m_rows[row];
        const QString& status = statusText(r);
        if (status.isEmpty() || status == u"Done"_s || !itemExists(r.id)) {
            continue;
        }
        setStatus(row, u"Stoped"_s);
    }
}
