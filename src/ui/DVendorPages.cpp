/*
 * Reads the vendor's site and the six toolbar pages from the settings key "Services", falling back
 * to built-in defaults, and builds registration links for query names. The constructor reads
 * everything once; registrationAddress only joins the stored site with parts of the query name.
 */
#include "DVendorPages.h"

#include "base/AnsiText.h"
#include "base/DSettingsStore.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"Services"_s;
const QString kSiteValue = u"VendorSite"_s;
const QString kSiteDefault = QStringLiteral(ORVANDEL_VENDOR_SITE);

struct PageDefault {
    const char16_t* path;
    const char16_t* tip;
};

// Pages 1 to 5 are the services the vendor sells, page 6 its home page.
const std::array<PageDefault, DVendorPages::kPageCount> kPageDefaults = {{
    {u"/domains.php", u"Register domain names"},
    {u"/hosting.php", u"Web hosting"},
    {u"/email.php", u"E-mail accounts"},
    {u"/ssl.php", u"SSL certificates"},
    {u"/sitebuilder.php", u"Site builder"},
    {u"/", u"Orvandel home page"},
}};

}  // namespace

DVendorPages::DVendorPages(DSettingsStore& settings) {
    const DSettingsKey key = settings.openKey(kKey);
    m_site = key.readString(kSiteValue, kSiteDefault);
    // Settings are numbered from 1 (VendorPage1 to VendorPage6, VendorPageTip1 to VendorPageTip6).
    // A page's default joins kSiteDefault, not the site read above, with its path, so a changed
    // VendorSite leaves the pages' defaults on the built-in site.
    for (int i = 0; i < kPageCount; ++i) {
        const QString number = QString::number(i + 1);
        Page page;
        page.address = key.readString(u"VendorPage"_s + number,
                                      kSiteDefault + QString::fromUtf16(kPageDefaults[i].path));
        page.tip =
            key.readString(u"VendorPageTip"_s + number, QString::fromUtf16(kPageDefaults[i].tip));
        m_pages.append(page);
    }
}

QString DVendorPages::registrationAddress(const QByteArray& queryName) const {
    // Splits at the last dot: "shop.example.com" gives name "shop.example" and suffix "com". No
    // dot (-1) or a leading dot (0) gives empty; a trailing dot leaves an empty suffix, which the
    // list rejects.
    const qsizetype dot = queryName.lastIndexOf('.');
    if (dot <= 0) {
        return {};
    }
    const QByteArray name = queryName.left(dot);
    const QByteArray suffix = queryName.mid(dot + 1);
    // Suffixes compare byte for byte, so "COM" does not match.
    static const QList<QByteArray> kSold = {"net", "com", "biz", "org", "info", "tv", "cc"};
    if (!kSold.contains(suffix)) {
        return {};
    }
    return m_site +
           u"/alanadi2_manipulated.php?domainquery=%1&domain_suffix=%2&smart_search=1"_s.arg(
               Ansi::toWide(name), Ansi::toWide(suffix));
}
