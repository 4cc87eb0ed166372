#include "settings/site.h"

namespace {
// A header value must stay on one line and in plain ASCII, or it could smuggle in further headers.
bool fitsInHeader(const QString& value)
{
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f) return false;
    }
    return true;
}
} // namespace

QString siteAddress(const Config& config)
{
    QString site = config.site().trimmed();
    while (site.endsWith(QLatin1Char('/'))) site.chop(1);
    return site.isEmpty() ? kDefaultSite : site;
}

QString siteCookie(const Config& config)
{
    const QString cookie = config.cookie().trimmed();
    if (cookie.isEmpty() || !fitsInHeader(cookie)) return kDefaultCookie;
    return cookie;
}

QUrl siteUrl(const Config& config, const QString& path) { return QUrl(siteAddress(config) + path, QUrl::StrictMode); }
