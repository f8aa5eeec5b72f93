#pragma once

#include <QList>
#include <QString>

class DSettingsStore;

// The vendor's web pages: the site used for registration links and the six pages of the
// vendor toolbar, each a setting under "Services" with its default here.
class DVendorPages {
public:
    struct Page {
        QString address;
        QString tip;
    };

    static constexpr int kPageCount = 6;

    explicit DVendorPages(DSettingsStore& settings);

    const QString& site() const { return m_site; }
    const QList<Page>& pages() const { return m_pages; }

    // The registration page for a name that is not registered, or empty when its zone is not
    // one the vendor sells (or the name has no zone to split off).
    QString registrationAddress(const QByteArray& queryName) const;

private:
    QString m_site;
    QList<Page> m_pages;
};
