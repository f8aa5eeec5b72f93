/*
 * Shows the news of the first channel of a DRssChannelList as custom-drawn rows above a browser
 * pane. Selecting a row loads its link in the pane. The row is marked read when that page finishes
 * loading or, for an item without a link, when a timer fires, and each mark rebuilds the list. On
 * opening, the dialog loads the channels, registers itself for their notices, queues every channel
 * and starts the first fetch. feedResult handles each result and then asks for the next, and
 * itemsChanged refills the list when the shown channel or a newly added one changes.
 */
#include "CDlgRSS.h"

#include "CBrowserView.h"
#include "DDesktop.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The colour of selected rows, of the lines between rows and of the bar beside a description.
const QColor CListRss::kSelection(202, 220, 255);

namespace {

// Boxes are relative to the row's top-left corner; height is the whole row's height.
struct RowBoxes {
    QRect category, date, title, description;
    int height = 0;
};

// Tahoma is tried first, with the base family as fallback; weight 400 is regular and 700 is bold.
QFont fontOf(const QFont& base, int weight, bool italic) {
    QFont f = base;
    f.setFamilies({u"Tahoma"_s, base.family()});
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    return f;
}

// The boxes of one row for a width W.
RowBoxes layoutRow(const QModelIndex& index, const QFont& base, int w) {
    RowBoxes b;
    const QFontMetrics regular(fontOf(base, 400, false));
    const QFontMetrics bold(fontOf(base, 700, false));
    const QFontMetrics italic(fontOf(base, 400, true));
    const QString category = index.data(CListRss::CategoryRole).toString();
    const QString date = index.data(CListRss::DateRole).toString();
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString description = index.data(CListRss::DescriptionRole).toString();
    const bool read = index.data(CListRss::ReadRole).toBool();
    b.category = category.isEmpty() ? QRect(3, 3, 0, 0)
                                    : QRect(3, 3, qMin(italic.horizontalAdvance(category) + 6, w),
                                            italic.height() + 3);
    const int dateWidth = regular.horizontalAdvance(date) + 3;
    // The date never starts left of the category's end; a wide category narrows the date box
    // instead.
    const int dateLeft = qMax(b.category.right() + 1, w - dateWidth);
    b.date = QRect(dateLeft, 3, w - dateLeft, regular.height() + 3);
    const QFontMetrics& titleFont = read ? regular : bold;
    // With a category, the title goes below the taller of the category and date boxes; without
    // one, the title shares the first line with the date.
    const int titleTop = category.isEmpty() ? 3 : qMax(b.category.bottom(), b.date.bottom()) + 2;
    int titleWidth = qMin(titleFont.horizontalAdvance(title) + 3, w);
    if (category.isEmpty())
        titleWidth = qMin(titleWidth, b.date.left() - 3);
    b.title = QRect(3, titleTop, qMax(titleWidth, 0), titleFont.height() + 3);
    const int upper = qMax(b.title.bottom(), b.date.bottom());
    const QRect wrapped =
        regular.boundingRect(QRect(0, 0, qMax(w - 8, 1), 100000), Qt::TextWordWrap, description);
    b.description = description.isEmpty() ? QRect(8, upper + 3, 0, 0)
                                          : QRect(8, upper + 3, qMax(w - 8, 1), wrapped.height());
    // With no description, the empty box's bottom is upper + 2, so the row is upper + 5 high.
    b.height = qMax(b.description.bottom(), upper) + 3;
    return b;
}

class RssDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Sizes rows against the list's width less 24 rather than option.rect, so wrapped heights
        // follow the widget as it is resized.
        const int w = option.widget ? option.widget->width() - 24 : option.rect.width();
        return {w, layoutRow(index, option.font, w).height};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const RowBoxes b = layoutRow(index, option.font, r.width());
        p->save();
        // Focus counts as selection, so the focused row is highlighted too.
        const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        p->fillRect(r, selected ? CListRss::kSelection : option.palette.base().color());
        p->setPen(CListRss::kSelection);
        p->drawLine(r.topLeft(), r.topRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->setPen(option.palette.text().color());
        const QPoint o = r.topLeft();
        // Text that does not wrap is elided at the right to fit its box; the wrapped description
        // is drawn whole.
        auto draw = [&](const QRect& box, const QFont& font, const QString& text, int flags) {
            p->setFont(font);
            const QRect target = box.translated(o);
            const QString shown =
                flags & Qt::TextWordWrap
                    ? text
                    : QFontMetrics(font).elidedText(text, Qt::ElideRight, target.width());
            p->drawText(target, flags, shown);
        };
        draw(b.category, fontOf(option.font, 400, true),
             index.data(CListRss::CategoryRole).toString(), Qt::AlignLeft | Qt::AlignVCenter);
        draw(b.date, fontOf(option.font, 400, false), index.data(CListRss::DateRole).toString(),
             Qt::AlignRight | Qt::AlignVCenter);
        const bool read = index.data(CListRss::ReadRole).toBool();
        draw(b.title, fontOf(option.font, read ? 400 : 700, false),
             index.data(Qt::DisplayRole).toString(), Qt::AlignLeft | Qt::AlignVCenter);
        const QString description = index.data(CListRss::DescriptionRole).toString();
        if (!description.isEmpty()) {
            draw(b.description, fontOf(option.font, 400, false), description,
                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop);
            const QRect d = b.description.translated(o);
            // A narrow coloured bar and a line mark the left edge of the description.
            p->fillRect(QRect(d.left() - 5, d.top(), 2, d.height()), QColor(255, 255, 28));
            p->setPen(CListRss::kSelection);
            p->drawLine(d.left() - 3, d.top(), d.left() - 3, d.bottom());
        }
        p->restore();
    }
};

}  // namespace

CListRss::CListRss(QWidget* parent) : QListWidget(parent) {
    setObjectName(u"newsList"_s);
    setItemDelegate(new RssDelegate(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Row heights vary with each description, and Adjust lays the rows out again when the list is
    // resized.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
}

void CListRss::addItem(const DRssItem& item) {
    auto* row = new QListWidgetItem(item.title);
    row->setData(IdRole, item.ID);
    row->setData(CategoryRole, item.category);
    QString date;
    // A date of 0 means none and leaves the field blank; other dates show in the locale's short
    // format.
    if (item.date != 0)
        date = QLocale().toString(QDateTime::fromSecsSinceEpoch(item.date).date(),
                                  QLocale::ShortFormat);
    row->setData(DateRole, date);
    QString description = item.description;
    // Control characters become spaces, so the description is broken into lines only by word wrap.
    for (QChar& c : description) {
        if (c.unicode() < 32)
            c = u' ';
    }
    row->setData(DescriptionRole, description);
    row->setData(ReadRole, item.read);
    QListWidget::addItem(row);
}

void CListRss::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    doItemsLayout();  // the descriptions wrap anew
}

CDlgRSS::CDlgRSS(DRssChannelList& channels, DDesktop& desktop, QWidget* parent)
    : QDialog(parent),
      m_channels(channels),
      m_desktop(desktop),
      m_title(new QLabel(this)),
      m_list(new CListRss(this)),
      m_browser(new CBrowserView(this)),
      m_splitter(new QSplitter(Qt::Vertical, this)) {
    setObjectName(u"newsDialog"_s);
    setWindowTitle(u"Domain Name News"_s);
    setSizeGripEnabled(true);
    m_title->setObjectName(u"newsTitle"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_title);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_browser);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 540);

    m_readTimer.setSingleShot(true);
    // The single-shot timer marks an item read after kReadDelayMs when the item has no page to
    // load.
    connect(&m_readTimer, &QTimer::timeout, this, &CDlgRSS::markSelectedRead);
    // The loaded page's address is ignored; whichever row is selected is the one marked.
    connect(m_browser, &CBrowserView::documentComplete, this, [this] { markSelectedRead(); });
    // The selection, not the current row: focusing the list makes a row current by itself.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        if (!chosen.isEmpty())
            selectionChanged(m_list->row(chosen.first()));
    });

    // Notices are registered before any fetch is started; fill runs last and shows what the list
    // already holds before any fetched result arrives.
    m_channels.load();
    m_channels.setNotify(this, this);
    m_channels.queueAll();
    m_channels.fetchNext();
    fill();
}

void CDlgRSS::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list and the page share the height; sizes given before the first layout would be
    // taken as a ratio of nothing and leave the page pane closed.
    if (!m_split) {
        m_split = true;
        // The height is at least 2, so each half is at least 1; for example, 401 splits into 200
        // and 201.
        const int height = qMax(2, m_splitter->height());
        m_splitter->setSizes({height / 2, height - height / 2});
    }
}

int CDlgRSS::shownChannelId() const {
    // Only the first channel is ever shown; -1 means there are no channels.
    return m_channels.channels().isEmpty() ? -1 : m_channels.channels().first().ID;
}

QString CDlgRSS::headline() const {
    return m_title->text();
}

// m_filling makes selectionChanged ignore the clear and the setCurrentRow below. A selectItemId of
// -1 or one not found keeps the previous row index, so the refill after markRead reselects the
// same row without reloading its page.
void CDlgRSS::fill(int selectItemId) {
    m_filling = true;
    m_list->clear();
    const int channel = shownChannelId();
    if (channel >= 0) {
        const DRssChannel& c = m_channels.channels().first();
        m_title->setText(c.title + u" ("_s + QString::number(m_channels.unreadCount(channel)) +
                         u" unreaded / "_s + QString::number(m_channels.totalCount(channel)) +
                         u" all)"_s);
        for (const DRssItem& item : m_channels.items(channel))
            m_list->addItem(item);
    }
    if (selectItemId >= 0) {
        for (int row = 0; row < m_list->count(); ++row) {
            if (m_list->item(row)->data(CListRss::IdRole).toInt() == selectItemId)
                m_selected = row;
        }
    }
    if (m_selected >= 0 && m_selected < m_list->count())
        m_list->setCurrentRow(m_selected);
    m_filling = false;
}

void CDlgRSS::selectionChanged(int row) {
    // Ignores the same row again, a cleared list and changes made during fill.
    if (m_filling || row == m_selected || row < 0)
        return;
    m_selected = row;
    const int id = m_list->item(row)->data(CListRss::IdRole).toInt();
    const QString link = m_channels.linkOf(shownChannelId(), id);
    if (!link.isEmpty())
        m_browser->navigate(link);
    else
        m_readTimer.start(kReadDelayMs);
}

void CDlgRSS::markSelectedRead() {
    // Stopping the timer keeps a pending tick from marking the row a second time. A row out of
    // range is skipped, and the refill updates the bold titles and the counts.
    m_readTimer.stop();
    if (m_selected < 0 || m_selected >= m_list->count())
        return;
    m_channels.markRead(m_list->item(m_selected)->data(CListRss::IdRole).toInt());
    fill();
}

// There are three cases. A body whose address matches the channel's requested address, ignoring
// case, is parsed into that channel. A body with no channel is first parsed as a test; if that
// succeeds, a channel is added and the body is parsed into it. An empty body with no channel is
// reported as an error. A known channel with an empty body or a different address is skipped
// without notice, and the next fetch always follows.
void CDlgRSS::feedResult(const DRssResult& result) {
    const DRssChannel* channel =
        result.channelId != -1 ? m_channels.channel(result.channelId) : nullptr;
    auto failure = [&] {
        m_desktop.showError(this, u"Orvandel"_s,
                            u"RSSChannel\n"_s + result.address + u"\nis failed!"_s);
    };
    if (!result.body.isEmpty() && channel &&
        result.address.compare(channel->requested, Qt::CaseInsensitive) == 0) {
        const QString stored = QString::fromLocal8Bit(channel->Url);
        // This comparison is exact, so even a change of letter case asks the question.
        if (result.address != stored) {
            QMessageBox box(QMessageBox::Question, u"Orvandel"_s,
                            u"RSSChannel URL\n"_s + stored + u"\nwas changed to\n"_s +
                                result.address +
                                u"\n\nDo you want to remove Items from previous RSSChannel?"_s,
                            QMessageBox::Yes | QMessageBox::No, this);
            // No is the default, so pressing Enter keeps the old items.
            box.setDefaultButton(QMessageBox::No);
            if (box.exec() == QMessageBox::Yes)
                m_channels.deleteItems(result.channelId);
        }
        m_channels.decodeAndParse(result, true);
    } else if (!result.body.isEmpty() && result.channelId == -1) {
        if (m_channels.decodeAndParse(result, false)) {
            // Remembered so that itemsChanged refills the list for this new channel.
            m_addedChannel = m_channels.addChannel(result.address, false);
            m_channels.decodeAndParse(DRssResult{result.body, m_addedChannel, result.address},
                                      true);
        } else {
            failure();
        }
    } else if (result.body.isEmpty() && result.channelId == -1) {
        failure();
    }
    m_channels.fetchNext();
}

void CDlgRSS::itemsChanged(const DRssChange& change) {
    // Refills on any change to the channel added here, but for the shown channel only when items
    // are new.
    if (change.channelId == m_addedChannel ||
        (change.channelId == shownChannelId() && change.isNew))
        fill();
}
