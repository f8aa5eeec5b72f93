#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

class DDesktop;
class DSettingsStore;
class QLabel;
class QMovie;
class QThread;

// The banner along the bottom of the task builder: a picture, possibly animated, that opens a
// web page when clicked. Ten seconds after it is made, and then every BetweenCheckins seconds, a
// worker asks the banner service for the next banner and puts its picture in "Banner.img" in the
// data folder; without one the built-in picture shows.
class DDlgBaner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstCheckinMs = 10000;
    static QString builtInPicture();  // the resource path of the built-in GIF

    DDlgBaner(DSettingsStore& settings, QString dataDir, DDesktop& desktop,
              QWidget* parent = nullptr);
    ~DDlgBaner() override;

    const QString& link() const { return m_link; }
    QMovie* movie() const { return m_movie.get(); }
    int timerInterval() const { return m_timer.interval(); }
    int checkinsDone() const { return m_checkinsDone; }

    // Starts a check-in now (the timer does it on its own); one at a time.
    void checkIn();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrentPicture();
    void layoutPicture();
    void finished(bool ok, const QString& link, quint32 interval);

    DSettingsStore& m_settings;
    QString m_dataDir;
    DDesktop& m_desktop;
    QLabel* m_picture;
    std::unique_ptr<QMovie> m_movie;
    QString m_link;
    QTimer m_timer;
    QThread* m_worker = nullptr;
    bool m_busy = false;  // a check-in runs and its result has not come yet
    int m_checkinsDone = 0;
};
