#pragma once

#include <QString>
#include <QtGlobal>

class DSettingsStore;

// One check-in of the banner: fetches the banner information (values of the settings key
// BanerManager), picks the next banner in turn, downloads its picture and puts it in place as
// "Banner.img" in the data folder. Runs on a worker thread; touches only the settings store
// (which is thread-safe) and its own files.
class DBannerCheckin {
public:
    static constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
    static QString defaultCheckinUrl();
    static QString defaultHomePage();
    // The maker's home page: what the banner opens when no banner names its own link
    // (Services\HomePage).
    static QString homePage(DSettingsStore& settings);
    static QString pictureFile(const QString& dataDir);

    struct Result {
        bool ok = false;
        QString link;          // what a click opens from now on (only when ok)
        quint32 interval = 0;  // seconds until the next check-in
    };

    DBannerCheckin(DSettingsStore& settings, QString dataDir, QString tempDir, int timeoutMs);
    Result run();

private:
    DSettingsStore& m_settings;
    QString m_dataDir;
    QString m_tempDir;
    int m_timeoutMs;
};
