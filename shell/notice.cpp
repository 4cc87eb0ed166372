#include "shell/notice.h"

#include "settings/site.h"
#include "shell/links.h"
#include "toolkit/codec.h"
#include "toolkit/twips.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
// The window's sizes in twips: its client area, the page view (a little wider, cut off at the
// right), and the gap kept above the screen's bottom edge.
constexpr int kClientWidth = 3810;
constexpr int kClientHeight = 2415;
constexpr int kWebWidth = 3855;
constexpr int kWebHeight = 2415;
constexpr int kGapAboveBottom = 200;

// A notice page is small; anything larger is not one.
constexpr qint64 kMaxPageBytes = 1 << 20;
constexpr qint64 kMaxImageBytes = 2 << 20;
constexpr int kMaxImages = 16;

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

// Names reserved never to resolve; asking a name server about them only costs time.
bool neverResolves(const QString& host)
{
    const QString h = host.toLower();
    for (const char* tld : {"example", "invalid"}) {
        const QString name = QLatin1String(tld);
        if (h == name || h.endsWith(QLatin1Char('.') + name)) return true;
    }
    return false;
}

QByteArray charsetOf(const QByteArray& contentType, const QByteArray& body)
{
    static const QRegularExpression charset(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9_.:-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = charset.match(QString::fromLatin1(contentType));
    if (!m.hasMatch()) m = charset.match(QString::fromLatin1(body.left(4096)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

QString decodePage(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = charsetOf(contentType, body);
    if (charset == "utf-8" || charset == "utf8") return QString::fromUtf8(body);
    if (charset == "gb2312" || charset == "gbk" || charset == "gb18030" || charset == "x-gbk" || charset == "cp936")
        return Codec::decodeGbk(body);
    return Codec::decode(body).text;
}
} // namespace

NoticePlacement noticePlacement(const QRect& screen, const QMargins& frame, const QSize& laidOutClient, int gap)
{
    const int outerW = laidOutClient.width() + frame.left() + frame.right();
    const int outerH = laidOutClient.height() + frame.top() + frame.bottom();
    NoticePlacement p;
    p.outerTopLeft = QPoint(screen.x() + screen.width() - outerW, screen.y() + screen.height() - outerH - gap);
    // The outer size becomes what the client size was.
    p.client = QSize(qMax(0, laidOutClient.width() - frame.left() - frame.right()),
                     qMax(0, laidOutClient.height() - frame.top() - frame.bottom()));
    return p;
}

NoticeView::NoticeView(QNetworkAccessManager* network, QWidget* parent) : QTextBrowser(parent), m_network(network)
{
    setObjectName(QStringLiteral("Web"));
    // Links leave for the system's browser; the view never follows them itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

NoticeView::~NoticeView()
{
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_images)) {
        if (!reply) continue;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void NoticeView::setPage(const QUrl& url, const QString& html)
{
    m_page = url;
    document()->setBaseUrl(url);
    setHtml(html);
}

QVariant NoticeView::loadResource(int type, const QUrl& name)
{
    // Only pictures of web pages, fetched after the page; no local files, no style sheets.
    if (type != QTextDocument::ImageResource) return {};
    const QUrl url = m_page.resolved(name);
    if (isWebAddress(url) && !m_images.contains(url) && m_images.size() < kMaxImages) fetchImage(url);
    return {};
}

void NoticeView::fetchImage(const QUrl& url)
{
    if (!m_network || neverResolves(url.host())) return;
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->get(request);
    m_images.insert(url, reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxImageBytes || total > kMaxImageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) return; // a missing picture leaves the page up
        const QByteArray bytes = reply->read(kMaxImageBytes + 1);
        QImage image;
        if (bytes.size() > kMaxImageBytes || !image.loadFromData(bytes)) return;
        document()->addResource(QTextDocument::ImageResource, url, image);
        document()->markContentsDirty(0, document()->characterCount());
        viewport()->update();
    });
}

NoticeWindow::NoticeWindow(QNetworkAccessManager* network, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_network(network)
{
    m_frameWatch.setInterval(kFrameCheckMs);
    connect(&m_frameWatch, &QTimer::timeout, this, &NoticeWindow::checkFrame);
    setObjectName(QStringLiteral("info"));
    setWindowTitle(QStringLiteral("系统消息"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the notice is never the end of the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(twips(kClientWidth), twips(kClientHeight));
    // The view keeps its size whatever the window does, and is cut off by it.
    m_web = new NoticeView(network, this);
    m_web->setGeometry(0, 0, twips(kWebWidth), twips(kWebHeight));
    connect(m_web, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { emit linkClicked(m_web->pageUrl().resolved(link)); });
}

NoticeWindow::~NoticeWindow()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void NoticeWindow::place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // Some window systems know the frame before the window is shown, others only once it is framed.
    if (!windowHandle()) create();
    m_placedWith = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const NoticePlacement p = noticePlacement(screen->geometry(), m_placedWith,
                                              QSize(twips(kClientWidth), twips(kClientHeight)), twips(kGapAboveBottom));
    setFixedSize(p.client);
    move(p.outerTopLeft);
    m_placed = true;
}

void NoticeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An X window manager frames the window some time after it is mapped and tells no event of it;
    // the frame shows in the margins once it exists. Watch them for a while after the window is
    // shown and place the window again, once, as soon as they are known.
    m_framesSeen = 0;
    m_frameWatch.start();
    checkFrame();
}

bool NoticeWindow::event(QEvent* event)
{
    const bool done = QWidget::event(event);
    // Framing moves the window: a good moment to look at the margins.
    if (event->type() == QEvent::Move && m_frameWatch.isActive()) checkFrame();
    return done;
}

void NoticeWindow::checkFrame()
{
    if (!m_placed || !windowHandle()) return;
    if (windowHandle()->frameMargins() != m_placedWith) place();
    // No window manager (or one without frames): after a while the zero margins are the answer.
    if (++m_framesSeen >= kFrameChecks) m_frameWatch.stop();
}

void NoticeWindow::navigate(const QUrl& url, int timeoutMs)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (!m_network || !isWebAddress(url) || neverResolves(url.host())) {
        // Fails like an unreachable page: after the window is up, never inside the caller.
        QTimer::singleShot(0, this, &NoticeWindow::fail);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxPageBytes || total > kMaxPageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &NoticeWindow::finished);
}

void NoticeWindow::finished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply) return;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        fail();
        return;
    }
    const QByteArray body = reply->read(kMaxPageBytes + 1);
    if (body.size() > kMaxPageBytes) {
        fail();
        return;
    }
    m_web->setPage(reply->url(), decodePage(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
    emit loadFinished(true);
}

void NoticeWindow::fail()
{
    emit loadFinished(false);
    close();
}

Notice::Notice(const Config& config, Prompts& prompts, QWidget* owner, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_config(config), m_prompts(prompts), m_owner(owner),
      m_network(network ? network : new QNetworkAccessManager(this))
{}

Notice::~Notice()
{
    if (m_window) delete m_window.data();
}

void Notice::open()
{
    if (m_window && m_window->isVisible()) return;
    auto* w = new NoticeWindow(m_network, m_owner);
    m_window = w;
    connect(w, &NoticeWindow::linkClicked, this, [this, w](const QUrl& url) {
        // Only web pages leave the window; other links of the page are ignored.
        if (isWebAddress(url)) Links::openPage(m_prompts, w, url);
    });
    w->place();
    w->navigate(siteUrl(m_config, Links::kNoticePage), m_timeoutMs);
    // Over a modal box the notice must not take the focus away from it.
    if (QApplication::activeModalWidget()) w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
}

void Notice::hourlyCheck(const QDateTime& now)
{
    if (now.time().minute() == 0) open();
}
