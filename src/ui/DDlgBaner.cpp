/*
 * Shows the banner picture centred in the widget and runs its check-ins. A QTimer calls checkIn,
 * which starts a QThread running DBannerCheckin. The thread posts the result back with a queued
 * call to finished. finished reloads the picture, takes the new link and sets the timer to the
 * returned interval. m_busy keeps a second check-in from starting while one is out, and the ended
 * thread is joined and deleted at the next check-in or in the destructor.
 */
#include "DDlgBaner.h"

#include "DDesktop.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "online/DBannerCheckin.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QThread>

using namespace Qt::StringLiterals;

QString DDlgBaner::builtInPicture() {
    return u":/orvandel/banner.gif"_s;
}

DDlgBaner::DDlgBaner(DSettingsStore& settings, QString dataDir, DDesktop& desktop, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_dataDir(std::move(dataDir)),
      m_desktop(desktop),
      m_picture(new QLabel(this)),
      m_link(DBannerCheckin::homePage(settings)) {
    setObjectName(u"banner"_s);
    m_picture->setObjectName(u"bannerPicture"_s);
    setCursor(Qt::PointingHandCursor);
    // The label lets clicks through, so this widget's mousePressEvent opens the link wherever the
    // picture lies.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_timer, &QTimer::timeout, this, &DDlgBaner::checkIn);
    m_timer.start(kFirstCheckinMs);
    showCurrentPicture();
}

DDlgBaner::~DDlgBaner() {
    m_timer.stop();
    if (m_worker) {
        // The worker touches only the settings store and its own files; its queued result dies
        // with this widget.
        m_worker->wait();
        delete m_worker;
    }
}

void DDlgBaner::showCurrentPicture() {
    // Detached before m_movie is replaced below, so the label never holds a released movie.
    m_picture->setMovie(nullptr);
    auto movie = std::make_unique<QMovie>(DBannerCheckin::pictureFile(m_dataDir));
    // A missing or unreadable banner file falls back to the built-in GIF on a button-coloured
    // background.
    if (!movie->isValid()) {
        movie = std::make_unique<QMovie>(builtInPicture());
        m_picture->setAutoFillBackground(true);
        m_picture->setBackgroundRole(QPalette::Button);
    }
    movie->setCacheMode(QMovie::CacheNone);
    m_picture->setMovie(movie.get());
    movie->start();
    m_movie = std::move(movie);
    // The label and the widget's minimum height follow the first frame's size.
    const QSize size = m_movie->currentImage().size();
    m_picture->resize(size);
    setMinimumHeight(size.height());
    layoutPicture();
}

void DDlgBaner::layoutPicture() {
    const int w = m_picture->width();
    // Centred when the widget is wider, e.g. width 500 and picture 468 gives x=16; otherwise
    // pinned left and cut off on the right.
    m_picture->move(width() > w ? (width() - w) / 2 : 0, 0);
}

void DDlgBaner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPicture();
}

void DDlgBaner::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_desktop.openAddress(m_link);
    QWidget::mousePressEvent(event);
}

void DDlgBaner::checkIn() {
    if (m_busy)
        return;  // one check-in at a time
    if (m_worker) {
        // Its result is in: the thread is at its end.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_busy = true;
    const int timeoutMs =
        static_cast<int>(settingDecl(u"Options", u"QueryTimeout").readDword(m_settings) * 1000);
    // Copied into locals so the lambda captures the store by reference and the folder by value
    // instead of reading members.
    DSettingsStore& settings = m_settings;
    const QString dataDir = m_dataDir;
    m_worker = QThread::create([this, &settings, dataDir, timeoutMs] {
        const DBannerCheckin::Result r =
            DBannerCheckin(settings, dataDir, QDir::tempPath(), timeoutMs).run();
        // The picture, the link and the timer belong to the widget's thread.
        QMetaObject::invokeMethod(
            this, [this, r] { finished(r.ok, r.link, r.interval); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void DDlgBaner::finished(bool ok, const QString& link, quint32 interval) {
    m_busy = false;
    ++m_checkinsDone;
    if (ok) {
        showCurrentPicture();
        m_link = link;
    }
    // The interval comes in seconds and is clamped to between 1000 ms and INT_MAX ms, e.g. 3600
    // gives 3600000. It applies even when ok is false. The timer restarts only when the interval
    // changes, so an unchanged one keeps its running count.
    const qint64 ms = qBound<qint64>(1000, qint64(interval) * 1000, qint64(INT_MAX));
    if (ms != m_timer.interval())
        m_timer.start(static_cast<int>(ms));
}
