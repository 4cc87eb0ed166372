/*
 * Talks WebDAV to one account folder for the sync. Every request goes through send(), which takes
 * a slot from the shared RequestBudget, blocks in a local event loop, can be cut short through
 * m_stop and waits out throttled answers a few times. PROPFIND answers are parsed into entries
 * whose ETag, or last-modified time and size, become the tags that put, remove and move check
 * against. Listing walks the synced folders and finishes or clears uploads that were cut short in
 * their temporary files. m_folders remembers folders known to exist, learned from listings,
 * makeFolders and moveEntry, so MKCOL is skipped for them.
 */
#include "sync/davtarget.h"

#include "sync/scan.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QXmlStreamReader>

#include <set>

namespace Sync {

namespace {
// Asks for just the four properties parseMultistatus reads.
const QByteArray kPropfind = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getetag/>"
                             "<D:getcontentlength/><D:getlastmodified/></D:prop></D:propfind>";

// The identity file sits in the bookkeeping folder; identity() reads its first line.
QString identityFile() { return kBookkeepingFolder + QStringLiteral("/library"); }

// The ETag as If-Match wants it: strong, as the server will have it once the second is over.
QByteArray matchTag(const QString& tag) { return tag.toUtf8(); }

// One response of a multistatus. ok is set only when at least one of its propstats had a 200
// status, and only such propstats give it values.
struct Entry {
    QString path; // decoded, absolute on the server
    bool folder = false;
    bool ok = false;
    QString etag;
    QString lastModified;
    qint64 size = -1;
};

// Only elements in the DAV: namespace are read. Properties are gathered per propstat and join the
// response only when that propstat's status is 200, so a 404 propstat for a property the server
// lacks leaves the values as they are. Responses with no href are dropped. *ok is false on
// malformed XML, but the entries read before the error are still returned.
std::vector<Entry> parseMultistatus(const QByteArray& xml, bool* ok)
{
    std::vector<Entry> out;
    QXmlStreamReader r(xml);
    Entry e;
    bool inResponse = false, inPropstat = false, propsOk = false;
    Entry props;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto name = r.name();
            if (r.namespaceUri() != QLatin1String("DAV:")) continue;
            if (name == QLatin1String("response")) {
                inResponse = true;
                e = Entry{};
            } else if (!inResponse) {
                continue;
            } else if (name == QLatin1String("href") && !inPropstat) {
                // Decoded fully, so the path compares with the decoded paths urlOf and listFolder
                // work with.
                e.path = QUrl(r.readElementText().trimmed()).path(QUrl::FullyDecoded);
            } else if (name == QLatin1String("propstat")) {
                inPropstat = true;
                props = Entry{};
                propsOk = false;
            } else if (name == QLatin1String("collection")) {
                props.folder = true;
            } else if (name == QLatin1String("getetag")) {
                props.etag = r.readElementText().trimmed();
            } else if (name == QLatin1String("getcontentlength")) {
                props.size = r.readElementText().trimmed().toLongLong();
            } else if (name == QLatin1String("getlastmodified")) {
                props.lastModified = r.readElementText().trimmed();
            } else if (name == QLatin1String("status") && inPropstat) {
                // The status is a line such as "HTTP/1.1 200 OK", so it is matched on " 200".
                propsOk = r.readElementText().contains(QLatin1String(" 200"));
            }
        } else if (r.isEndElement() && r.namespaceUri() == QLatin1String("DAV:")) {
            if (r.name() == QLatin1String("propstat")) {
                inPropstat = false;
                if (propsOk) {
                    e.ok = true;
                    // The folder flag is ORed over propstats, so a later propstat never clears it.
                    e.folder = e.folder || props.folder;
                    if (!props.etag.isEmpty()) e.etag = props.etag;
                    if (props.size >= 0) e.size = props.size;
                    if (!props.lastModified.isEmpty()) e.lastModified = props.lastModified;
                }
            } else if (r.name() == QLatin1String("response")) {
                inResponse = false;
                if (!e.path.isEmpty()) out.push_back(e);
            }
        }
    }
    *ok = !r.hasError();
    return out;
}

// The next page of a listing: Link: <url>; rel="next".
QUrl nextPage(const QByteArray& link, const QUrl& base)
{
    // Takes the URL in angle brackets followed, before the next comma, by rel=next, quoted or not.
    // A relative link is resolved against the page just read.
    static const QRegularExpression re(QStringLiteral("<([^>]*)>\\s*;[^,]*rel=\"?next\"?"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(link));
    if (!m.hasMatch()) return {};
    return base.resolved(QUrl::fromEncoded(m.captured(1).toLatin1()));
}

// Retry-After is either seconds ("120" gives 120; a negative number gives 0) or an HTTP date,
// counted from now. A past or unreadable date gives 0.
int retryAfter(const QByteArray& value, const QDateTime& now)
{
    bool ok = false;
    const int s = value.trimmed().toInt(&ok);
    if (ok) return qMax(0, s);
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(value.trimmed()), Qt::RFC2822Date);
    return at.isValid() ? int(qMax<qint64>(0, now.secsTo(at))) : 0;
}
} // namespace

// A weak prefix is dropped so weak and strong forms of one ETag compare equal: W/"abc" gives
// "abc". With no ETag the tag is "lm:<last-modified>:<size>", and put, remove and move send no
// If-Match for such tags.
QString tagOf(const QString& etag, const QString& lastModified, qint64 size)
{
    if (!etag.isEmpty()) return etag.startsWith(QLatin1String("W/")) ? etag.mid(2) : etag;
    return QStringLiteral("lm:%1:%2").arg(lastModified).arg(size);
}

// A sliding window: timestamps m_window seconds old or older are dropped first. With a limit of 3
// in 60 s, a fourth call within the minute is refused and records nothing.
bool RequestBudget::take(const QDateTime& now)
{
    while (!m_taken.empty() && m_taken.front().secsTo(now) >= m_window) m_taken.pop_front();
    if (int(m_taken.size()) >= m_limit) return false;
    m_taken.push_back(now);
    return true;
}

int RequestBudget::waitSeconds(const QDateTime& now) const
{
    if (int(m_taken.size()) < m_limit) return 0;
    // The wait lasts until the oldest slot leaves the window: taken 45 s ago in a 60 s window
    // gives 15, and never less than 1.
    return qMax<qint64>(1, m_window - m_taken.front().secsTo(now));
}

DavTarget::DavTarget(DavAccount account, std::shared_ptr<RequestBudget> budget)
    : m_account(std::move(account)), m_budget(std::move(budget)), m_net(std::make_unique<QNetworkAccessManager>()),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // With the trailing slash, urlOf can append relative paths directly, and listFolder can cut
    // the base off by its length.
    if (!m_account.folder.path().endsWith(QLatin1Char('/')))
        m_account.folder.setPath(m_account.folder.path() + QLatin1Char('/'));
    // Redirects are not followed: a server that sends the library elsewhere is not silently trusted.
    m_net->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DavTarget::~DavTarget() = default;

QString DavTarget::address() const { return m_account.folder.toString(QUrl::RemoveUserInfo); }

// Joins decoded paths and sets them decoded, so names are escaped once: "/dav/lib/" and "a/b.txt"
// give "/dav/lib/a/b.txt". Folders get a trailing slash, as collections.
QUrl DavTarget::urlOf(const QString& path, bool folder) const
{
    QUrl url = m_account.folder;
    QString p = url.path(QUrl::FullyDecoded) + path;
    if (folder && !p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    url.setPath(p, QUrl::DecodedMode);
    return url;
}

DavTarget::Reply DavTarget::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                                 const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    // Each pass is one request. A budget that refuses returns a 429 made up here with no request
    // sent; outcomeOf turns it into Throttled with the budget's wait. Credentials go as Basic auth
    // on every request.
    for (int attempt = 0;; ++attempt) {
        Reply out;
        if (m_budget && !m_budget->take(m_clock())) {
            out.status = 429;
            out.retryAfterS = m_budget->waitSeconds(m_clock());
            out.errorString = QStringLiteral("本机限制的请求数已用完");
            return out;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(m_timeoutMs);
        request.setRawHeader("Authorization",
                             "Basic " + (m_account.user + QLatin1Char(':') + m_account.password).toUtf8().toBase64());
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        QNetworkReply* reply = m_net->sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The program's end does not wait for a slow server.
        QTimer watch;
        // While a stop flag is set, a timer checks it every 50 ms and aborts the reply, which
        // finishes it and ends the loop.
        if (m_stop) {
            QObject::connect(&watch, &QTimer::timeout, reply, [this, reply] {
                if (m_stop->load()) reply->abort();
            });
            watch.start(50);
        }
        // When stop is already set, the loop is not entered and the next line aborts the
        // unfinished reply, leaving status 0.
        if (!reply->isFinished() && !(m_stop && m_stop->load())) loop.exec();
        if (!reply->isFinished()) reply->abort();
        // Counts every request that went out, retries included.
        ++m_requests;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.error = reply->error();
        out.errorString = reply->errorString();
        out.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs()) out.headers.insert(name.toLower(), value);
        reply->deleteLater();
        // A throttled answer waits for Retry-After, or else 1, 2 and 4 s on attempts 0 to 2. After
        // three retries, or when the wait is longer than m_longestWaitS, the reply is returned
        // with retryAfterS for the caller. Each retry takes a new budget slot.
        if (out.status == 503 || out.status == 429) {
            const int wait = out.headers.contains("retry-after")
                                 ? retryAfter(out.headers.value("retry-after"), m_clock())
                                 : (1 << attempt);
            out.retryAfterS = qMax(1, wait);
            // A busy server is given the time it asks for, a few times, within the limit.
            if (attempt < 3 && wait <= m_longestWaitS && !(m_stop && m_stop->load())) {
                QEventLoop pause;
                QTimer::singleShot(wait * 1000, &pause, &QEventLoop::quit);
                QTimer waiting;
                if (m_stop) {
                    QObject::connect(&waiting, &QTimer::timeout, &pause, [this, &pause] {
                        if (m_stop->load()) pause.quit();
                    });
                    waiting.start(50);
                }
                pause.exec();
                // Stopped during the pause: the last throttled reply is returned.
                if (m_stop && m_stop->load()) return out;
                continue;
            }
        }
        return out;
    }
}

// Any 2xx gives the default outcome. Status 0 means no HTTP answer came, from a network error or
// an abort. The throttled minutes are rounded up: 61 s gives 2, 0 s gives 1.
Outcome DavTarget::outcomeOf(const Reply& r, const QString& path) const
{
    const QString at = path.isEmpty() ? QString() : QStringLiteral("“%1”：").arg(path);
    if (r.status >= 200 && r.status < 300) return {};
    switch (r.status) {
    case 0:
        if (r.error == QNetworkReply::SslHandshakeFailedError)
            return {Outcome::Failed, QStringLiteral("服务器的证书不受信任，没有连接"), 0};
        return {Outcome::Unreachable, QStringLiteral("%1连不上服务器（%2）").arg(at, r.errorString), 0};
    case 401: return {Outcome::Denied, QStringLiteral("用户名或应用密码不对"), 0};
    case 403: return {Outcome::Refused, QStringLiteral("%1服务器拒绝了（可能是空间已满或没有权限）").arg(at), 0};
    case 404: return {Outcome::Missing, QStringLiteral("%1服务器上没有").arg(at), 0};
    case 409: return {Outcome::Changed, QStringLiteral("%1服务器上的文件夹不对").arg(at), 0};
    case 412: return {Outcome::Changed, QStringLiteral("%1服务器上的文件刚被改过").arg(at), 0};
    case 423: return {Outcome::Locked, QStringLiteral("%1服务器上的文件被锁定，稍后再同步").arg(at), 0};
    case 429:
    case 503:
        return {Outcome::Throttled,
                QStringLiteral("服务器限流，约 %1 分钟后重试").arg(qMax(1, (r.retryAfterS + 59) / 60)), r.retryAfterS};
    case 507: return {Outcome::Full, QStringLiteral("服务器的空间已满"), 0};
    default: return {Outcome::Failed, QStringLiteral("%1服务器回答 %2").arg(at).arg(r.status), 0};
    }
}

// A Depth 0 PROPFIND of the folder must answer 207; any other 2xx means the address is not WebDAV.
// Then a 404 for the identity file gives an empty string, a library with no identity, while
// nullopt means the check itself failed. m_identitySeen is what list() checks its top level
// against.
std::optional<QString> DavTarget::identity(Outcome* outcome)
{
    // The folder itself first: a missing folder is not a library without identity.
    const Reply folder = send("PROPFIND", urlOf({}, true), kPropfind, {{"Depth", "0"}});
    if (folder.status != 207) {
        if (outcome) {
            *outcome = outcomeOf(folder, {});
            if (folder.status == 404) outcome->reason = QStringLiteral("服务器上找不到同步文件夹");
            else if (folder.status >= 200 && folder.status < 300)
                *outcome = {Outcome::Failed, QStringLiteral("这不是 WebDAV 地址"), 0};
        }
        return std::nullopt;
    }
    const Reply r = send("GET", urlOf(identityFile()));
    if (r.status == 404) return QString();
    if (r.status != 200) {
        if (outcome) *outcome = outcomeOf(r, identityFile());
        return std::nullopt;
    }
    const QString found = QString::fromUtf8(r.body).section(QLatin1Char('\n'), 0, 0).trimmed();
    m_identitySeen = !found.isEmpty();
    return found;
}

// The identity goes with a second line "1". If-None-Match: * keeps an existing identity file from
// being overwritten; the server's 412 then becomes Changed.
Outcome DavTarget::setIdentity(const QString& identity)
{
    Outcome o;
    if (!makeFolders(identityFile(), &o)) return o;
    const Reply r =
        send("PUT", urlOf(identityFile()), (identity + QStringLiteral("\n1\n")).toUtf8(), {{"If-None-Match", "*"}});
    return outcomeOf(r, identityFile());
}

// One level per Depth 1 PROPFIND, following the next-page links; seenPages ends a chain that loops
// back. Paths come out relative to the account folder. Every folder seen is added to m_folders.
// status is set only when the server's answer is not 207.
bool DavTarget::listFolder(const QString& folder, std::vector<RemoteFile>& files, QStringList& folders, QString* error,
                           int* status)
{
    const QString base = m_account.folder.path(QUrl::FullyDecoded);
    QUrl url = urlOf(folder, true);
    const QString self = url.path(QUrl::FullyDecoded);
    QSet<QString> seenPages;
    while (url.isValid()) {
        if (seenPages.contains(url.toString())) break;
        seenPages.insert(url.toString());
        const Reply r = send("PROPFIND", url, kPropfind, {{"Depth", "1"}});
        if (r.status != 207) {
            *error = outcomeOf(r, folder).reason;
            if (status) *status = r.status;
            return false;
        }
        bool ok = false;
        const std::vector<Entry> entries = parseMultistatus(r.body, &ok);
        if (!ok) {
            *error = QStringLiteral("服务器的文件清单读不懂");
            return false;
        }
        for (const Entry& e : entries) {
            QString path = e.path;
            // The folder itself is in its own listing, with or without the trailing slash.
            if (path == self || path + QLatin1Char('/') == self) continue;
            if (!path.startsWith(self)) continue; // not below this folder: not ours to read
            if (!e.ok) {
                *error = QStringLiteral("服务器没有给出“%1”的信息").arg(path.mid(base.size()));
                return false;
            }
            if (path.endsWith(QLatin1Char('/'))) path.chop(1);
            const QString relative = path.mid(base.size());
            // Asked for "a/", the path "a/b/c.txt" leaves "b/c.txt" after the folder, which holds
            // a slash, so it is skipped.
            if (relative.mid(folder.size()).contains(QLatin1Char('/'))) continue; // deeper than asked
            if (e.folder) {
                folders << relative;
                m_folders.insert(relative);
            } else {
                // Files carry their size and tag; the two fields after them stay empty here.
                files.push_back({relative, e.size, tagOf(e.etag, e.lastModified, e.size), {}, {}});
            }
        }
        const QUrl next = nextPage(r.headers.value("link"), url);
        // Pages stay on the server and below the folder asked for.
        url = next.isValid() && next.host() == url.host() && next.port() == url.port()
                      && next.path(QUrl::FullyDecoded).startsWith(self)
                  ? next
                  : QUrl();
    }
    return true;
}

// Only top-level folders in syncedFolders are entered, and below them only folders syncs()
// accepts, depth first from a stack. Files at the top level are not kept. Any failure returns with
// complete still false and error set.
Listing DavTarget::list()
{
    Listing out;
    std::vector<QString> todo;
    {
        std::vector<RemoteFile> top;
        QStringList folders;
        if (!listFolder({}, top, folders, &out.error)) return out;
        // A server that answers a listing of one level as if of none shows an empty library: the
        // identity read a moment ago must be among what it lists.
        if (m_identitySeen && !folders.contains(kBookkeepingFolder)) {
            out.error = QStringLiteral("服务器的文件清单不完整，没有同步");
            return out;
        }
        for (const QString& f : folders)
            if (syncedFolders().contains(f)) todo.push_back(f + QLatin1Char('/'));
    }
    while (!todo.empty()) {
        const QString folder = todo.back();
        todo.pop_back();
        QStringList folders;
        if (!listFolder(folder, out.files, folders, &out.error)) return out;
        for (const QString& f : folders)
            if (syncs(f)) todo.push_back(f + QLatin1Char('/'));
    }
    // Uploads a crash cut short between their steps are finished or cleared first, so the
    // listing shows what the target holds, never a file missing only for a moment.
    std::set<QString> present;
    for (const RemoteFile& f : out.files) present.insert(f.path);
    std::vector<RemoteFile> finished;
    for (const RemoteFile& f : out.files) {
        const QString name = f.path.mid(f.path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!name.startsWith(kUploadPrefix)) continue;
        // finishUpload gives nullopt both when it cleared the temporary and when it failed; only
        // the error text tells them apart.
        if (std::optional<RemoteFile> done = finishUpload(f, present, &out.error)) finished.push_back(*done);
        else if (!out.error.isEmpty()) return out;
    }
    // Paths syncs() refuses are dropped before the finished uploads join, so those are not
    // filtered again.
    std::erase_if(out.files, [](const RemoteFile& f) { return !syncs(f.path); });
    out.files.insert(out.files.end(), finished.begin(), finished.end());
    std::sort(out.files.begin(), out.files.end(),
              [](const RemoteFile& a, const RemoteFile& b) { return a.path < b.path; });
    out.complete = true;
    return out;
}

// Only 200 counts. The tag is taken from the response's headers, with the body's size for a tag
// made from last-modified.
std::optional<QByteArray> DavTarget::get(const QString& path, QString* tag, Outcome* outcome)
{
    const Reply r = send("GET", urlOf(path));
    if (r.status != 200) {
        if (outcome) *outcome = outcomeOf(r, path);
        return std::nullopt;
    }
    // A body cut short by a dropped connection or a server that stopped answering is not the file.
    if (r.error != QNetworkReply::NoError
        || (r.headers.contains("content-length") && r.headers.value("content-length").toLongLong() != r.body.size())) {
        if (outcome) *outcome = {Outcome::Failed, QStringLiteral("“%1”没有下载完整").arg(path), 0};
        return std::nullopt;
    }
    if (tag)
        *tag = tagOf(QString::fromLatin1(r.headers.value("etag")),
                     QString::fromLatin1(r.headers.value("last-modified")), r.body.size());
    if (outcome) *outcome = {};
    return r.body;
}

// Returns true only when the server's current ETag is weak and, with the prefix dropped, equals
// the expected tag. It then waits 1.1 s so the caller's single repeat of the request comes after
// the second.
bool DavTarget::onlyWeak(const QString& path, const QString& expectTag)
{
    // Apache marks the ETag of a file written within the second weak, and If-Match never matches
    // a weak ETag: the file is as listed, so the change is sent again once the second is over.
    if (expectTag.isEmpty() || expectTag.startsWith(QLatin1String("lm:"))) return false;
    const Reply r = send("PROPFIND", urlOf(path), kPropfind, {{"Depth", "0"}});
    bool ok = false;
    const std::vector<Entry> entries = r.status == 207 ? parseMultistatus(r.body, &ok) : std::vector<Entry>{};
    if (!ok || entries.size() != 1 || !entries[0].etag.startsWith(QLatin1String("W/"))
        || tagOf(entries[0].etag, {}, 0) != expectTag)
        return false;
    QEventLoop pause;
    QTimer::singleShot(1100, &pause, &QEventLoop::quit);
    pause.exec();
    return true;
}

// outcome must not be null: it is written on every failure. Exactly one non-folder entry with a
// 200 propstat is accepted.
std::optional<RemoteFile> DavTarget::stat(const QString& path, Outcome* outcome)
{
    const Reply r = send("PROPFIND", urlOf(path), kPropfind, {{"Depth", "0"}});
    if (r.status != 207) {
        *outcome = outcomeOf(r, path);
        return std::nullopt;
    }
    bool ok = false;
    const std::vector<Entry> entries = parseMultistatus(r.body, &ok);
    if (!ok || entries.size() != 1 || !entries[0].ok || entries[0].folder) {
        *outcome = {Outcome::Failed, QStringLiteral("服务器没有给出“%1”的信息").arg(path), 0};
        return std::nullopt;
    }
    const Entry& e = entries[0];
    return RemoteFile{path, e.size, tagOf(e.etag, e.lastModified, e.size), {}, {}};
}

// Creates every folder above the last part of path, not the last part itself: "a/b/c.txt" sends
// MKCOL for "a/" and then "a/b/", skipping those m_folders already holds.
bool DavTarget::makeFolders(const QString& path, Outcome* outcome)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString at;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        at += (at.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
        if (m_folders.contains(at)) continue;
        const Reply r = send("MKCOL", urlOf(at, true));
        // 405: there already.
        if (r.status != 201 && r.status != 405) {
            *outcome = outcomeOf(r, at);
            return false;
        }
        m_folders.insert(at);
    }
    return true;
}

// The temporary sits in the same folder, named by the upload prefix, the first 16 hex digits of
// the bytes' hash, a dash and the file's name. Names over 255 UTF-8 bytes give nullopt, and put
// then writes the file directly.
std::optional<QString> temporaryFor(const QString& path, const QByteArray& bytes)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString temporary =
        kUploadPrefix + QString::fromLatin1(hashOf(bytes).toHex().left(16)) + QLatin1Char('-') + name;
    if (temporary.toUtf8().size() > 255) return std::nullopt;
    return path.left(slash + 1) + temporary;
}

// Reads the name back as prefix, 16 hash digits and a dash (the 17 skipped), then the
// destination's name. The move goes ahead only when the destination is missing from the listing,
// is synced, and the downloaded bytes hash to the digits in the name.
std::optional<RemoteFile> DavTarget::finishUpload(const RemoteFile& temporary, const std::set<QString>& present,
                                                  QString* error)
{
    const qsizetype slash = temporary.path.lastIndexOf(QLatin1Char('/'));
    const QString name = temporary.path.mid(slash + 1);
    const QString hash = name.mid(kUploadPrefix.size(), 16);
    const QString destination = temporary.path.left(slash + 1) + name.mid(kUploadPrefix.size() + 17);
    Outcome o;
    if (name.size() > kUploadPrefix.size() + 17 && !present.count(destination) && syncs(destination)) {
        // Cut short between taking the old file away and moving the new one in: the new one
        // goes in, if it arrived whole.
        QString tag;
        const std::optional<QByteArray> bytes = get(temporary.path, &tag, &o);
        if (bytes && QString::fromLatin1(hashOf(*bytes).toHex().left(16)) == hash) {
            QString moved;
            // The move expects the temporary's own tag, and moved receives the destination's new
            // tag.
            if (move(temporary.path, destination, tag, &moved))
                return RemoteFile{destination, qint64(bytes->size()), moved, hashOf(*bytes), {}};
            *error = QStringLiteral("没能完成上次中断的上传“%1”").arg(destination);
            return std::nullopt;
        }
    }
    // An upload that did not arrive whole, or whose file is in place: its temporary goes.
    const Reply r = send("DELETE", urlOf(temporary.path));
    // A 404 means the temporary is gone already and is no failure.
    if (r.status >= 300 && r.status != 404) *error = outcomeOf(r, temporary.path).reason;
    return std::nullopt;
}

// An empty expectTag requires the file to be missing, since a missing file compares as an empty
// tag. The size of the temporary is checked before it is moved; a wrong size deletes it.
Outcome DavTarget::putThroughTemporary(const QString& path, const QString& temporary, const QByteArray& bytes,
                                       const QString& expectTag, QString* tag)
{
    // The server does not check preconditions: they are checked here just before, and the bytes
    // go to a name no listing shows until they are whole.
    Outcome o;
    const std::optional<RemoteFile> before = stat(path, &o);
    if (!before && o.code != Outcome::Missing) return o;
    if ((before ? before->tag : QString()) != expectTag)
        return {Outcome::Changed, QStringLiteral("“%1”：服务器上的文件刚被改过").arg(path), 0};
    Reply r = send("PUT", urlOf(temporary), bytes, {{"Content-Type", "application/octet-stream"}});
    if (Outcome sent = outcomeOf(r, path); !sent) return sent;
    const std::optional<RemoteFile> arrived = stat(temporary, &o);
    if (!arrived) return o;
    if (arrived->size != bytes.size()) {
        send("DELETE", urlOf(temporary));
        return {Outcome::Failed, QStringLiteral("“%1”上传后大小不对，下次再传").arg(path), 0};
    }
    const QByteArray destination = urlOf(path).toEncoded();
    // Overwrite is T only when the file existed at the check, so a file that appeared since is not
    // replaced.
    r = send("MOVE", urlOf(temporary), {}, {{"Destination", destination}, {"Overwrite", before ? "T" : "F"}});
    if (before && (r.status == 409 || r.status == 412 || r.status == 403)) {
        // Some servers (坚果云) refuse to move onto a file: it goes first. A crash between the two
        // is finished by the next listing, which moves the whole temporary in.
        r = send("DELETE", urlOf(path));
        if (r.status >= 300 && r.status != 404) return outcomeOf(r, path);
        r = send("MOVE", urlOf(temporary), {}, {{"Destination", destination}, {"Overwrite", "F"}});
    }
    if (Outcome moved = outcomeOf(r, path); !moved) return moved;
    return checkArrived(path, bytes, tag);
}

// Compares only the size with what was sent, then hands back the file's tag as it now is on the
// server.
Outcome DavTarget::checkArrived(const QString& path, const QByteArray& bytes, QString* tag)
{
    Outcome o;
    const std::optional<RemoteFile> now = stat(path, &o);
    if (!now) return o;
    if (now->size != bytes.size())
        return {Outcome::Failed, QStringLiteral("“%1”上传后大小不对，下次再传").arg(path), 0};
    if (tag) *tag = now->tag;
    return {};
}

// Bookkeeping files, and names too long for a temporary, go by direct PUT. An empty expectTag
// sends If-None-Match: * so only a new file is created; an "lm:" tag sends no precondition.
Outcome DavTarget::put(const QString& path, const QByteArray& bytes, const QString& expectTag, QString* tag)
{
    Outcome o;
    if (!makeFolders(path, &o)) return o;
    // The bookkeeping files are small and read with care (a stamp cut short is still a new stamp).
    if (m_putMode == PutMode::TemporaryThenMove && !path.startsWith(kBookkeepingFolder + QLatin1Char('/')))
        if (const std::optional<QString> temporary = temporaryFor(path, bytes))
            return putThroughTemporary(path, *temporary, bytes, expectTag, tag);
    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/octet-stream"}};
    if (expectTag.isEmpty()) headers.append(std::pair<QByteArray, QByteArray>("If-None-Match", "*"));
    else if (!expectTag.startsWith(QLatin1String("lm:")))
        headers.append(std::pair<QByteArray, QByteArray>("If-Match", matchTag(expectTag)));
    Reply r = send("PUT", urlOf(path), bytes, headers);
    // A 412 caused only by a weak ETag is sent once more after onlyWeak's wait.
    if (r.status == 412 && onlyWeak(path, expectTag)) r = send("PUT", urlOf(path), bytes, headers);
    if (Outcome put = outcomeOf(r, path); !put) return put;
    // What arrived is what was sent, before anything records it as agreed.
    return checkArrived(path, bytes, tag);
}

Outcome DavTarget::remove(const QString& path, const QString& expectTag)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!expectTag.startsWith(QLatin1String("lm:")))
        headers.append(std::pair<QByteArray, QByteArray>("If-Match", matchTag(expectTag)));
    Reply r = send("DELETE", urlOf(path), {}, headers);
    if (r.status == 412 && onlyWeak(path, expectTag)) r = send("DELETE", urlOf(path), {}, headers);
    if (r.status == 404) return {}; // gone already
    return outcomeOf(r, path);
}

Outcome DavTarget::move(const QString& from, const QString& to, const QString& expectTag, QString* tag)
{
    Outcome o;
    if (!makeFolders(to, &o)) return o;
    // Overwrite F keeps the move from replacing a file already at the destination.
    QList<std::pair<QByteArray, QByteArray>> headers{{"Destination", urlOf(to).toEncoded()}, {"Overwrite", "F"}};
    if (!expectTag.startsWith(QLatin1String("lm:")))
        headers.append(std::pair<QByteArray, QByteArray>("If-Match", matchTag(expectTag)));
    Reply r = send("MOVE", urlOf(from), {}, headers);
    if (r.status == 412 && onlyWeak(from, expectTag)) r = send("MOVE", urlOf(from), {}, headers);
    if (Outcome moved = outcomeOf(r, from); !moved) return moved;
    // The tag is read back from the destination, since a move can change it.
    const std::optional<RemoteFile> now = stat(to, &o);
    if (!now) return o;
    if (tag) *tag = now->tag;
    return {};
}

// No If-Match here. With Overwrite F, a 412 means the destination exists. After a folder moves,
// m_folders follows it: with "a" moved to "b", "a/x" becomes "b/x", while "ab" stays, as the
// prefix checked is "a/".
Outcome DavTarget::moveEntry(const QString& from, const QString& to, bool folder)
{
    Outcome o;
    if (!makeFolders(to, &o)) return o;
    const Reply r =
        send("MOVE", urlOf(from, folder), {}, {{"Destination", urlOf(to, folder).toEncoded()}, {"Overwrite", "F"}});
    if (r.status == 412) return {Outcome::Changed, QStringLiteral("服务器上已经有“%1”").arg(to), 0};
    if (folder && r.status >= 200 && r.status < 300) {
        // What was known below the old name is known below the new one.
        QSet<QString> moved;
        for (const QString& f : std::as_const(m_folders))
            moved.insert(f == from || f.startsWith(from + QLatin1Char('/')) ? to + f.mid(from.size()) : f);
        m_folders = moved;
        m_folders.insert(to);
    }
    return outcomeOf(r, from);
}

// A bookkeeping folder that does not exist yet lists as empty rather than as a failure.
std::optional<std::vector<RemoteFile>> DavTarget::listBookkeeping(const QString& folder, Outcome* outcome)
{
    std::vector<RemoteFile> files;
    QStringList folders;
    QString error;
    int status = 0;
    if (listFolder(kBookkeepingFolder + QLatin1Char('/') + folder + QLatin1Char('/'), files, folders, &error, &status))
        return files;
    if (status == 404) return std::vector<RemoteFile>{};
    if (outcome) *outcome = {status == 0 ? Outcome::Unreachable : Outcome::Failed, error, 0};
    return std::nullopt;
}

// Runs in order: OPTIONS, a Depth 0 PROPFIND of the folder, a GET of a new name to see whether
// missing files answer 404, MKCOL of its parents, PUT, read-back, a guarded PUT and DELETE. fail
// turns a 2xx, which outcomeOf gives as Done, into Failed.
Probe DavTarget::probe()
{
    Probe p;
    auto fail = [&](const Reply& r, const QString& what) {
        const Outcome o = outcomeOf(r, {});
        p.failure = o.code == Outcome::Done ? Outcome::Failed : o.code;
        p.message = what.isEmpty() ? o.reason : what;
        return p;
    };
    const Reply options = send("OPTIONS", urlOf({}, true));
    if (options.status == 0 || options.status == 401) return fail(options, {});
    p.davHeader = options.headers.contains("dav");
    const Reply folder = send("PROPFIND", urlOf({}, true), kPropfind, {{"Depth", "0"}});
    if (folder.status == 401 || folder.status == 0) return fail(folder, {});
    // A plain web server answers 404 for any path it does not have: without the DAV header that
    // is no WebDAV address rather than a missing folder.
    if (folder.status == 404 && p.davHeader)
        return fail(folder, QStringLiteral("服务器上找不到同步文件夹，请先在网盘里建好它"));
    if (folder.status != 207 || !p.davHeader)
        return fail(folder, QStringLiteral("这不是 WebDAV 地址（服务器回答 %1），请核对地址").arg(folder.status));

    // A UUID in the name keeps the probe from meeting an existing file.
    const QString scratch =
        kBookkeepingFolder + QStringLiteral("/probe-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    p.missingIs404 = send("GET", urlOf(scratch)).status == 404;
    Outcome o;
    if (!makeFolders(scratch, &o)) {
        p.failure = o.code;
        p.message = QStringLiteral("同步文件夹里不能建文件夹：%1").arg(o.reason);
        return p;
    }
    // Fixed bytes, compared byte for byte once read back, so a server that alters the content
    // fails the check.
    const QByteArray bytes = "青禾写作连接测试\r\n\x81\x7f";
    const Reply put = send("PUT", urlOf(scratch), bytes, {{"If-None-Match", "*"}});
    if (put.status < 200 || put.status >= 300)
        return fail(put, QStringLiteral("同步文件夹里不能写文件（服务器回答 %1）").arg(put.status));
    const Reply got = send("GET", urlOf(scratch));
    p.readWrite = got.status == 200 && got.body == bytes;
    // No file has this ETag: a server that checks If-Match answers 412, and any other answer sets
    // honoursIfMatch false.
    const Reply guarded = send("PUT", urlOf(scratch), "x", {{"If-Match", "\"qinghe-never-matches\""}});
    p.honoursIfMatch = guarded.status == 412;
    const Reply removed = send("DELETE", urlOf(scratch));
    p.readWrite = p.readWrite && removed.status >= 200 && removed.status < 300;
    // The message given replaces got's reason; the failure code comes from got's status, and a 200
    // becomes Failed.
    if (!p.readWrite) return fail(got, QStringLiteral("同步文件夹里写入的文件读回来不一样，或删不掉"));
    p.usable = true;
    p.message = p.honoursIfMatch ? QStringLiteral("连接正常：服务器支持 WebDAV，同步文件夹可以读写。")
                                 : QStringLiteral("连接正常：服务器支持 WebDAV，同步文件夹可以读写。"
                                                  "服务器不检查改动前的版本，上传会先写到临时文件再改名。");
    return p;
}

} // namespace Sync
