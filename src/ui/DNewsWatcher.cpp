#include "DNewsWatcher.h"

#include "CDlgRSS.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The Tools menu of the window, made before Help when it is not there yet. Menus are found by
// their object names: their titles may be in any language by now.
QMenu* toolsMenu(QMainWindow* window) {
    if (auto* tools = window->menuBar()->findChild<QMenu*>(u"toolsMenu"_s))
        return tools;
    QAction* help = nullptr;
    if (auto* helpMenu = window->menuBar()->findChild<QMenu*>(u"helpMenu"_s))
        help = helpMenu->menuAction();
    auto* menu = new QMenu(u"&Tools"_s, window->menuBar());
    menu->setObjectName(u"toolsMenu"_s);
    window->menuBar()->insertMenu(help, menu);
    return menu;
}

}  // namespace

DNewsWatcher::DNewsWatcher(DRssChannelList& channels, DDesktop& desktop, QMainWindow* window)
    : m_channels(channels), m_desktop(desktop), m_window(window) {
    if (window) {
        QAction* news = toolsMenu(window)->addAction(u"Domain Name News"_s);
        news->setObjectName(u"actionNews"_s);
        news->setStatusTip(u"Read the news about domain names"_s);
        connect(news, &QAction::triggered, this, &DNewsWatcher::openNews);
    }
}

void DNewsWatcher::start() {
    m_channels.load();
    m_channels.setNotify(this, this);
    m_channels.queueAll();
    m_channels.fetchNext();
}

void DNewsWatcher::openNews() {
    if (m_open)
        return;
    m_open = true;
    CDlgRSS dialog(m_channels, m_desktop, m_window);
    dialog.exec();
    m_open = false;
}

void DNewsWatcher::feedResult(const DRssResult& result) {
    // Only the download of a channel's stored address is kept; no further channel is fetched.
    const DRssChannel* channel = m_channels.channel(result.channelId);
    if (result.body.isEmpty() || !channel)
        return;
    if (result.address.compare(QString::fromLocal8Bit(channel->Url), Qt::CaseInsensitive) != 0)
        return;
    m_channels.decodeAndParse(result, true);
}

void DNewsWatcher::itemsChanged(const DRssChange& change) {
    if ((change.changed || change.isNew) && m_channels.unreadCount(change.channelId) > 0)
        QTimer::singleShot(0, this, &DNewsWatcher::openNews);
}
