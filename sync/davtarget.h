#pragma once
// A WebDAV folder as the sync target (坚果云, Nextcloud, a NAS, Apache): one connection kept
// alive, a budget of requests below what free accounts allow, folders listed one level at a time
// (never Depth: infinity, which some servers refuse or answer shallowly) with every page followed,
// and each change sent with a precondition: If-Match on the ETag listed, If-None-Match for a new
// file. A busy server (503, 429) is waited for as long as it asks within a limit, a wrong password
// (401) stops at once. Synchronous: the sync's own thread runs it, with a local event loop per
// request.
#include "sync/target.h"

#include <QDateTime>
#include <QHash>
#include <QNetworkReply>
#include <QSet>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>

class QNetworkAccessManager;

namespace Sync {

struct DavAccount {
    QUrl folder; // the library's folder on the server, e.g. https://dav.jianguoyun.com/dav/青禾/
    QString user;
    QString password;
};

// Requests allowed in a sliding window, kept below the server's own limit (坚果云's free accounts:
// about 600 in 30 minutes).
class RequestBudget {
public:
    RequestBudget(int requests, int windowSeconds) : m_limit(requests), m_window(windowSeconds) {}
    // Takes one request at now; false when the window is spent.
    bool take(const QDateTime& now);
    // Seconds until one more request is allowed at now.
    int waitSeconds(const QDateTime& now) const;

private:
    int m_limit;
    int m_window;
    std::deque<QDateTime> m_taken;
};

// What a connection test found out about a server, before the first sync.
struct Probe {
    bool usable = false;
    bool davHeader = false;      // OPTIONS answered with a DAV header
    bool missingIs404 = false;   // a file that is not there is answered 404
    bool readWrite = false;      // a scratch file written, read back whole and deleted
    bool honoursIfMatch = false; // a write with an If-Match that cannot match is refused (412)
    Outcome::Code failure = Outcome::Done;
    QString message; // in plain Chinese: what is wrong, or that all is well
};

class DavTarget : public Target {
public:
    explicit DavTarget(DavAccount account, std::shared_ptr<RequestBudget> budget = {});
    ~DavTarget() override;

    QString address() const override;
    bool listsCheaply() const override { return false; }
    std::optional<QString> identity(Outcome* outcome) override;
    Outcome setIdentity(const QString& identity) override;
    Listing list() override;
    std::optional<QByteArray> get(const QString& path, QString* tag, Outcome* outcome) override;
    Outcome put(const QString& path, const QByteArray& bytes, const QString& expectTag, QString* tag) override;
    Outcome remove(const QString& path, const QString& expectTag) override;
    Outcome move(const QString& from, const QString& to, const QString& expectTag, QString* tag) override;
    Outcome moveEntry(const QString& from, const QString& to, bool folder) override;
    std::optional<std::vector<RemoteFile>> listBookkeeping(const QString& folder, Outcome* outcome) override;

    // Checks what the server honours; the scratch file it writes lies in the library's hidden
    // folder and is deleted again.
    Probe probe();

    // How a file is written: straight to its name with If-Match (a server that honours
    // preconditions and writes whole files), or to a temporary name and moved there (a server
    // that ignores preconditions or leaves half an upload in place).
    enum class PutMode { Direct, TemporaryThenMove };
    void setPutMode(PutMode mode) { m_putMode = mode; }

    // The longest wait for a busy server within one request; longer asks end it as Throttled.
    void setLongestWait(int seconds) { m_longestWaitS = seconds; }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Looked at while a request or a wait runs: once set, the request is abandoned (the program
    // is ending; what it was for waits for the next sync).
    void setStop(const std::atomic<bool>* stop) { m_stop = stop; }
    // Requests sent so far (tests count them).
    int requests() const { return m_requests; }
    // Where tests put the clock; the program's is the system's.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    struct Reply {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        int retryAfterS = 0;
    };
    Reply send(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
               const QList<std::pair<QByteArray, QByteArray>>& headers = {});
    QUrl urlOf(const QString& path, bool folder = false) const;
    Outcome outcomeOf(const Reply& r, const QString& path) const;
    // Size and tag of one file, from a listing of it alone.
    std::optional<RemoteFile> stat(const QString& path, Outcome* outcome);
    // A precondition refused only because the server's ETag is weak for now; waits it out.
    bool onlyWeak(const QString& path, const QString& expectTag);
    bool makeFolders(const QString& path, Outcome* outcome);
    // The file just written, listed again: its size must be the bytes sent; its new tag into *tag.
    Outcome checkArrived(const QString& path, const QByteArray& bytes, QString* tag);
    Outcome putThroughTemporary(const QString& path, const QString& temporary, const QByteArray& bytes,
                                const QString& expectTag, QString* tag);
    // A temporary of an upload found in a listing: moved in when its file is missing and it
    // arrived whole (the file then), else removed.
    std::optional<RemoteFile> finishUpload(const RemoteFile& temporary, const std::set<QString>& present,
                                           QString* error);
    // One folder's entries (every page); false when any part failed.
    bool listFolder(const QString& folder, std::vector<RemoteFile>& files, QStringList& folders, QString* error,
                    int* status = nullptr);

    DavAccount m_account;
    std::shared_ptr<RequestBudget> m_budget;
    std::unique_ptr<QNetworkAccessManager> m_net;
    std::function<QDateTime()> m_clock;
    QSet<QString> m_folders; // folders known to exist
    bool m_identitySeen = false;
    PutMode m_putMode = PutMode::Direct;
    int m_longestWaitS = 60;
    int m_timeoutMs = 60000;
    int m_requests = 0;
    const std::atomic<bool>* m_stop = nullptr;
};

// The temporary name of an upload: this prefix, the first 16 hex digits of the bytes' hash, "-"
// and the file's name, beside the file.
inline const QString kUploadPrefix = QStringLiteral(".qinghe-up-");
std::optional<QString> temporaryFor(const QString& path, const QByteArray& bytes);

// The tag a file is compared by: its ETag without the weak mark (Apache marks a file written in
// the same second weak, then strong), or its time and size where the server gives no ETag.
QString tagOf(const QString& etag, const QString& lastModified, qint64 size);

} // namespace Sync
