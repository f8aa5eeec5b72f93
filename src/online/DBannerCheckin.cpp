/*
 * Runs one banner check-in from the settings under the BanerManager key. It reads the stored
 * interval, check-in address and banner index, then fetches up to 1 MiB from that address. The
 * reply is parsed by CXMLReader and must have an "info" root with a "banners" child. From that
 * reply it takes the next check-in address, an optional interval and the banner list. It then
 * downloads the picture of the banner at the stored index into a temporary folder and replaces
 * Banner.img. Finally it writes the advanced index back to the settings.
 */
#include "DBannerCheckin.h"

#include "CXMLReader.h"
#include "DHttpClient.h"
#include "base/DSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"BanerManager"_s;
constexpr quint32 kDefaultInterval = 600;

// The leading decimal integer of a text; 0 when it has none.
quint32 leadingNumber(const QString& text) {
    const QString t = text.trimmed();
    quint64 value = 0;
    for (qsizetype i = 0; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<quint64>(t[i].unicode() - u'0');
        // A number past 32 bits counts as none, so "4294967296" gives 0 and the stored interval
        // stays in use; "600s" gives 600.
        if (value > 0xFFFFFFFFu)
            return 0;
    }
    return static_cast<quint32>(value);
}

}  // namespace

QString DBannerCheckin::defaultCheckinUrl() {
    return QStringLiteral(ORVANDEL_BANNER_URL);
}

QString DBannerCheckin::defaultHomePage() {
    return QStringLiteral(ORVANDEL_HOME_PAGE);
}

QString DBannerCheckin::homePage(DSettingsStore& settings) {
    return settings.openKey(u"Services"_s).readString(u"HomePage"_s, defaultHomePage());
}

QString DBannerCheckin::pictureFile(const QString& dataDir) {
    return dataDir + u"/Banner.img"_s;
}

DBannerCheckin::DBannerCheckin(DSettingsStore& settings, QString dataDir, QString tempDir,
                               int timeoutMs)
    : m_settings(settings),
      m_dataDir(std::move(dataDir)),
      m_tempDir(std::move(tempDir)),
      m_timeoutMs(timeoutMs) {}

DBannerCheckin::Result DBannerCheckin::run() {
    DSettingsKey key = m_settings.openKey(kKey);
    Result result;
    result.interval = key.readDword(u"BetweenCheckins"_s, kDefaultInterval);
    const QString checkinUrl = key.readString(u"CheckinURL"_s, defaultCheckinUrl());
    quint32 index = key.readDword(u"IndexBaner"_s, 0);

    CXMLReader reader;
    const XmlNode* banners = nullptr;
    if (const auto target = DHttpClient::split(checkinUrl)) {
        if (const auto body = DHttpClient::get(target->url(), 1024 * 1024, m_timeoutMs)) {
            if (reader.parse(CXMLReader::fromUtf8(*body)) &&
                reader.root()->name.compare(u"info"_s, Qt::CaseInsensitive) == 0)
                banners = reader.root()->findChild(u"banners"_s);
        }
    }
    // Without a usable reply nothing is written and ok stays false, so the caller gets the stored
    // interval and no link.
    if (!banners)
        return result;
    const XmlNode* root = reader.root();
    const XmlNode* config = root->findChild(u"config"_s);
    const XmlNode* checkin = config ? config->findChild(u"checkin_url"_s) : nullptr;
    const QString nextUrl = checkin ? checkin->firstText() : QString();
    const XmlNode* timer = root->findChild(u"timer"_s);
    const XmlNode* between = timer ? timer->findChild(u"between_checkins"_s) : nullptr;
    // A missing, zero or unreadable between_checkins keeps the interval read from the settings.
    if (const quint32 interval = between ? leadingNumber(between->firstText()) : 0)
        result.interval = interval;

    QList<const XmlNode*> list;
    for (const auto& child : banners->children) {
        if (child->isElement() && child->name.compare(u"banner"_s, Qt::CaseInsensitive) == 0)
            list.append(child.get());
    }
    // A stored index past the list, for example 5 with three banners, starts again at the first
    // banner.
    if (index >= static_cast<quint32>(list.size()))
        index = 0;
    QString picture;
    result.link = homePage(m_settings);
    if (!list.isEmpty()) {
        const XmlNode* chosen = list.at(index);
        picture = chosen->firstText().trimmed();
        const QString url = chosen->attribute(u"url"_s);
        if (!url.isEmpty())
            result.link = url;
    }
    // The index advances in turn and wraps: index 2 of three banners stores 0 for the next
    // check-in.
    index = list.isEmpty() ? 0 : (index + 1) % static_cast<quint32>(list.size());

    // The picture goes through a private temporary folder; the old one is kept aside as
    // "Banner.img_", so a failed download leaves no picture and the built-in one shows.
    QString downloaded;
    QTemporaryDir temp(m_tempDir + u"/orvandel-banner-XXXXXX"_s);
    // The download is tried only when the picture text splits into a target and the temporary
    // folder could be made.
    if (const auto target = DHttpClient::split(picture); target && temp.isValid()) {
        const QString file = temp.filePath(u"picture"_s);
        if (DHttpClient::download(target->url(), file, kMaxPictureBytes, m_timeoutMs))
            downloaded = file;
    }
    const QString current = pictureFile(m_dataDir);
    QDir().mkpath(m_dataDir);
    // The earlier backup is dropped before the current picture is moved aside, because the rename
    // would not replace an existing file.
    QFile::remove(current + u'_');
    QFile::rename(current, current + u'_');
    if (!downloaded.isEmpty())
        QFile::copy(downloaded, current);

    // The next address comes from the reply and is empty when the reply has no config/checkin_url.
    key.writeString(u"CheckinURL"_s, nextUrl);
    key.writeDword(u"BetweenCheckins"_s, result.interval);
    key.writeDword(u"IndexBaner"_s, index);
    result.ok = true;
    return result;
}
