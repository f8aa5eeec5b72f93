#pragma once

#include "online/DRssChannelList.h"

#include <QDialog>
#include <QListWidget>
#include <QTimer>

class CBrowserView;
class DDesktop;
class QLabel;
class QSplitter;

// The news items list: one row per item with its title (bold while unread), category, date and
// description, drawn as the news dialog wants them.
class CListRss : public QListWidget {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, CategoryRole, DateRole, DescriptionRole, ReadRole };
    static const QColor kSelection;

    explicit CListRss(QWidget* parent = nullptr);
    void addItem(const DRssItem& item);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The "Domain Name News" dialog: the first channel's items on top, the selected item's page in
// the browser pane below. An item turns read once its page has loaded, or five seconds after it
// was selected when it has no link. While open it receives the news downloads.
class CDlgRSS : public QDialog, public DRssNotify {
    Q_OBJECT
public:
    static constexpr int kReadDelayMs = 5000;

    CDlgRSS(DRssChannelList& channels, DDesktop& desktop, QWidget* parent = nullptr);

    void feedResult(const DRssResult& result) override;
    void itemsChanged(const DRssChange& change) override;

    CListRss* list() const { return m_list; }
    CBrowserView* browser() const { return m_browser; }
    QSplitter* splitter() const { return m_splitter; }
    QString headline() const;

    // Refills the list; selects the row of the item when one is given.
    void fill(int selectItemId = -1);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectionChanged(int row);
    void markSelectedRead();
    int shownChannelId() const;

    DRssChannelList& m_channels;
    DDesktop& m_desktop;
    QLabel* m_title;
    CListRss* m_list;
    CBrowserView* m_browser;
    QSplitter* m_splitter;
    QTimer m_readTimer;
    int m_selected = -1;
    bool m_filling = false;
    int m_addedChannel = -1;
    bool m_split = false;
};
