#pragma once

#include "online/DRssChannelList.h"

#include <QObject>
#include <QPointer>

class DDesktop;
class QMainWindow;

// The main window's side of the news: at start it downloads the first queued channel, stores
// what it brings, and opens the news dialog by itself when a download brought new or changed
// items to a channel that has unread ones. It also puts the "Domain Name News" command in the
// Tools menu.
class DNewsWatcher : public QObject, public DRssNotify {
public:
    DNewsWatcher(DRssChannelList& channels, DDesktop& desktop, QMainWindow* window);

    // Loads the channels and starts the first download.
    void start();
    // Shows the news dialog (modal).
    void openNews();

    void feedResult(const DRssResult& result) override;
    void itemsChanged(const DRssChange& change) override;

private:
    DRssChannelList& m_channels;
    DDesktop& m_desktop;
    QPointer<QMainWindow> m_window;
    bool m_open = false;
};
