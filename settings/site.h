#pragma once
// The maker's web site: its address and the cookie its download server expects, both read from the
// settings file on every use. Nothing else in the program spells out an address.
#include "settings/config.h"

#include <QString>
#include <QUrl>

// Used when the key "网站" is empty: a reserved name that never resolves to somebody else's host.
inline const QString kDefaultSite = QStringLiteral("http://qinghe.example");
// Used when the key "Cookie" is empty or holds something that cannot go into a header.
inline const QString kDefaultCookie = QStringLiteral("qhw=lib");

// The site address with scheme and host (and a port where needed), without a trailing "/".
QString siteAddress(const Config& config);
// The one name=value pair sent as the header "Cookie".
QString siteCookie(const Config& config);
// The site address followed by path, which starts with "/" (e.g. "/down/late.cab").
QUrl siteUrl(const Config& config, const QString& path);
