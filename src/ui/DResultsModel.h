#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class DLanguageTranslator;
class TaskItem;
struct ItemVerdict;

// The rows of the results list. A row holds only what it shows and the id of its item; the
// item itself stays with the active task manager. Rows appended in a burst (a generation
// sends thousands a second) are announced to the views in batches, so the list keeps up.
class DResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColDomain = 0,
        ColAvailability = 1,
        ColRegistrar = 2,
        ColLastRank = 12,
        ColLastUpdated = 13,
        ColStatus = 14,
        ColScore = 15,
        ColumnCount = 16,
    };

    explicit DResultsModel(QObject* parent = nullptr);
    ~DResultsModel() override;

    static QString columnTitle(int column);
    static int columnWidth(int column);
    // The row colour of a zone colour stored as 0x00BBGGRR: a light tint of it, so that text
    // stays readable on any zone colour.
    static QColor rowColour(int zoneColour);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Column titles in another language, set when the window is re-labelled.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role) override;

    // The language of the Availability, Last updated and Status texts; the cells follow a
    // change at once. cellText stays in English (the export's language).
    void setTranslator(const DLanguageTranslator* translator);
    void retranslate();

    // Where the rows' names and results are read: the items the list shows, by id. Rows then
    // keep no copy of them, and a cell shows what its item holds when it is drawn. Without it
    // (a model of its own) each row keeps its name and its results' texts.
    using ItemSource = std::function<const TaskItem*(qint32 id)>;
    void setItemSource(ItemSource source) { m_itemSource = std::move(source); }

    // Appends a row for the item (its first column, its id, its colour and its name score, -1
    // for none) and fills it.
    void appendItem(const TaskItem& item, const QColor& colour, int score = -1);
    // Ids up to this one, and about this many rows, are to come (a list being read).
    void expectIds(qint32 highest, qsizetype rows) {
        m_rowOfId.reserveUpTo(highest, rows);
        m_rows.reserve(static_cast<size_t>(rows));
    }
    // Rows still waiting to be announced are announced now.
    void flushPending();
    // The row of an item id, or -1. Rows not yet announced count too.
    int rowOfId(qint32 id) const;
    qint32 idAt(int row) const;
    int totalRows() const { return static_cast<int>(m_rows.size()); }

    void setStatus(int row, const QString& text);
    QString status(int row) const;
    // A remark on the row's status shown as its tooltip (a failed rank query, for one).
    void setStatusNote(int row, const QString& text);
    QString statusNote(int row) const;
    // What the filter bar tests: the row's verdict and its name as shown.
    bool rowIsChecked(int row) const { return m_rows[row].checked; }
    bool rowIsFree(int row) const { return m_rows[row].free; }
    bool rowIsRegistered(int row) const { return m_rows[row].registered; }
    bool rowIsCheckAgain(int row) const {
        const Row& r = m_rows[row];
        return r.checked && !r.free && !r.registered;
    }
    const QString& rowName(int row) const;
    // The item's check flags as the row last showed them.
    quint32 rowFlags(int row) const {
        return row < 0 || row >= totalRows() ? 0 : m_rows[row].flags;
    }
    // How many rows have a record to fetch (DETAILS_AVAILABLE): none, and a selection of
    // millions need not be walked to find one.
    int rowsWithDetails() const { return m_rowsWithDetails; }
    // Whether any row shows a check's result.
    bool anyChecked() const;
    // Fills the row's columns from its item as far as the item's state says.
    void refreshRow(int row, const TaskItem& item);
    void removeRow(int row);
    // Removes the rows (ascending, no repeats) as one change: a single run of rows as one
    // removal, scattered rows as a reset.
    void removeRowsAt(const QList<int>& rows);
    void clear();
    // Puts the rows in a new order: order holds each row's former place, in the new order (every
    // row once). The views are reset; the caller restores their selection.
    void permute(std::span<const quint32> order);

    // Every row held by the manager whose Status shows something other than "Done" turns
    // to "Stoped".
    void markStopped(const std::function<bool(qint32)>& itemExists);

    // Whether a click on the cell acts (the hand cursor shows over it).
    bool isActiveCell(int row, int column) const;
    QString cellText(int row, int column) const;

private:
    struct Cells {
        QString availability;
        std::array<QString, 11> fields;
        QString lastUpdated = QStringLiteral("Not checked yet");
        QString statusNote;
    };
    // A row is small (24 bytes), as a list of millions holds millions of them: its name is the
    // item's, its status an index into the texts shown and its colour into the colours shown.
    struct Row {
        qint32 id = -1;
        quint32 flags = 0;
        quint32 status = 0;  // in m_texts; 0 is no text
        quint16 colour = 0;  // in m_colours
        qint8 score = -1;
        bool checked : 1 = false;
        bool registered : 1 = false;
        bool free : 1 = false;  // shown as free: bold, with the free mark
        // Without an item source, made on the first result; with one, only for a status note.
        std::unique_ptr<Cells> cells;
    };
    static_assert(sizeof(Row) <= 24);

    // The row of each item id. Ids are handed out in rising order from 1, so most are an index
    // into a plain array (four bytes a row, nothing to hash); an id far beyond the others goes
    // to a hash instead of stretching the array.
    class RowOfId {
    public:
        int value(qint32 id) const {
            if (id >= 0 && static_cast<size_t>(id) < m_dense.size()) {
                return m_dense[static_cast<size_t>(id)];
            }
            return m_sparse.isEmpty() ? -1 : m_sparse.value(id, -1);
        }
        void set(qint32 id, int row);
        // Makes room in the array for the ids up to this one, unless it is far beyond the
        // number of rows.
        void reserveUpTo(qint32 id, qsizetype rows);
        void remove(qint32 id);
        void clear();

    private:
        std::vector<qint32> m_dense;  // -1: no row
        QHash<qint32, int> m_sparse;
        qsizetype m_count = 0;
    };

    bool isLinkStyled(const Row& row, int column) const;
    static bool isFree(const Row& row);
    void scheduleFlush();
    void reindexFrom(int row);

    std::vector<Row> m_rows;
    RowOfId m_rowOfId;
    int m_rowsWithDetails = 0;
    void setFlags(Row& row, quint32 flags);
    // The text of a result column (Availability, the record's fields, Last updated) as the
    // item holds it.
    static QString resultText(const TaskItem& item, int column);
    static QString resultText(const TaskItem& item, const ItemVerdict& verdict, int column);
    ItemSource m_itemSource;
    QHash<qint32, QString> m_names;  // without an item source
    // The status texts rows show, each once: a lookup gives millions of rows a handful of texts.
    std::vector<QString> m_texts{QString()};
    QHash<QString, quint32> m_textIds;
    size_t m_compactAt = 4096;  // texts no row shows are dropped when the table reaches this
    quint32 textId(const QString& text);
    const QString& statusText(const Row& row) const { return m_texts[row.status]; }
    // The row colours, each once: rows take their zone's.
    std::vector<QRgb> m_colours;
    QHash<QRgb, quint16> m_colourIds;
    quint16 colourId(QRgb colour);
    int m_shown = 0;  // rows announced to the views
    bool m_flushQueued = false;
    QFont m_linkFont;
    QFont m_freeFont;
    QIcon m_freeIcon;
    QHash<int, QString> m_titles;  // re-labelled column titles
    const DLanguageTranslator* m_translator = nullptr;
};
