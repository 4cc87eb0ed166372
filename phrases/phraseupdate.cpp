#include "phrases/phraseupdate.h"

#include "phrases/phraseinstall.h"
#include "settings/site.h"
#include "toolkit/codec.h"
#include "toolkit/prompts.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>
#include <utility>

namespace {
const QString kTitle = QStringLiteral("提示");

QString describe(QNetworkReply::NetworkError error, const QString& fallback)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("服务器拒绝连接");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("服务器中断了连接");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("找不到服务器");
    case QNetworkReply::TimeoutError: return QStringLiteral("连接服务器超时");
    // Not ours (we name our own time-outs): a transfer time-out set on the network manager.
    case QNetworkReply::OperationCanceledError: return QStringLiteral("传输超时");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: return QStringLiteral("网络连接失败");
    case QNetworkReply::ProtocolUnknownError: return QStringLiteral("网站地址无效");
    case QNetworkReply::ProtocolFailure: return QStringLiteral("服务器的回应无法识别");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return QStringLiteral("服务器的转向无效");
    default: return fallback;
    }
}

// Keeps no cookie and offers none: the request's own "Cookie" header is all the server gets.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// "Content-Length" as a whole number; 0 when it is missing, negative or no number.
qint64 contentLength(const QByteArray& header)
{
    bool ok = false;
    const qint64 n = header.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}
} // namespace

PhraseDownload::PhraseDownload(QNetworkAccessManager* network, AppFolder folder, Prompts& prompts, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_folder(std::move(folder)), m_prompts(prompts)
{
    m_network->setCookieJar(new NoCookies(m_network));
    if (network) {
        m_network->setProxy(network->proxy());
        m_network->setRedirectPolicy(network->redirectPolicy());
    }
    m_phaseTimer.setSingleShot(true);
    // A coarse timer may end a 5 s phase a quarter second early.
    m_phaseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_phaseTimer, &QTimer::timeout, this, &PhraseDownload::onPhaseTimeout);
}

PhraseDownload::~PhraseDownload() { detachReply(); }

bool PhraseDownload::BeginLoad(const QUrl& url)
{
    if (isRunning()) return false;
    m_expected = 0;
    m_received = 0;
    m_progress = 0;
    m_body.clear();
    m_started = false;
    setCaptions(QStringLiteral("快速写作词条库在线更新"), QStringLiteral("正在连接服务器,请稍候..."));
    emit progressChanged(0);

    QNetworkRequest request(url);
    request.setRawHeader("Cookie", siteCookie(Config(m_folder)).toLatin1());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The progress counts body bytes against "Content-Length"; a compressed transfer would not match.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::socketStartedConnecting, this, [this] { enterPhase(Phase::Connect); });
    connect(m_reply, &QNetworkReply::requestSent, this, [this] { enterPhase(Phase::Receive); });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &PhraseDownload::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &PhraseDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &PhraseDownload::onReplyFinished);
    enterPhase(Phase::Resolve);
    return true;
}

void PhraseDownload::abandon()
{
    if (!m_reply) return;
    detachReply();
    m_body.clear();
}

// Qt reports no separate moments for name resolution and connecting; it tells when it starts
// connecting (after the lookup) and when the request has gone out. A request without a body goes
// out the moment the connection stands, so the connect phase ends there.
void PhraseDownload::enterPhase(Phase phase)
{
    m_phase = phase;
    switch (phase) {
    case Phase::Idle: m_phaseTimer.stop(); return;
    case Phase::Resolve: m_phaseTimer.start(m_timeouts.resolveMs); return;
    case Phase::Connect: m_phaseTimer.start(m_timeouts.connectMs); return;
    case Phase::Receive: m_phaseTimer.start(m_timeouts.receiveMs); return;
    }
}

void PhraseDownload::onPhaseTimeout()
{
    if (!m_reply) return;
    QString what;
    switch (m_phase) {
    case Phase::Resolve: what = QStringLiteral("解析服务器地址超时"); break;
    case Phase::Connect: what = QStringLiteral("连接服务器超时"); break;
    case Phase::Receive: what = QStringLiteral("接收数据超时"); break;
    case Phase::Idle: return;
    }
    detachReply();
    fail(what);
}

void PhraseDownload::onMetaData()
{
    if (!m_reply) return;
    if (m_phase == Phase::Receive) m_phaseTimer.start(m_timeouts.receiveMs);
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || m_started) return;
    // A redirect Qt follows by itself is not the response; the one it leads to is.
    const int code = status.toInt();
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    if (redirect && m_reply->hasRawHeader("Location") && redirectPolicy() != QNetworkRequest::ManualRedirectPolicy)
        return;
    acceptStatus(code);
}

QNetworkRequest::RedirectPolicy PhraseDownload::redirectPolicy() const
{
    const QVariant own = m_reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    return own.isValid() ? QNetworkRequest::RedirectPolicy(own.toInt()) : m_network->redirectPolicy();
}

void PhraseDownload::acceptStatus(int status)
{
    m_started = true;
    if (status == 200) {
        const qint64 length = contentLength(m_reply->rawHeader("Content-Length"));
        if (length > kMaxBodyBytes) {
            detachReply();
            fail(QStringLiteral("词库文件太大（%1 字节）").arg(length));
            return;
        }
        m_expected = qint32(length);
        return;
    }
    // Qt hands the status text over as Latin-1; servers here may send it in code page 936 or UTF-8.
    const QByteArray reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toLatin1();
    QString text = Codec::decode(reason).text.trimmed();
    if (text.isEmpty()) text = QStringLiteral("HTTP %1").arg(status);
    detachReply();
    m_finishing = true;
    m_prompts.message(m_promptParent, text, MsgIcon::Critical, kTitle);
    end();
}

void PhraseDownload::onReadyRead()
{
    if (!m_reply) return;
    if (m_phase == Phase::Receive) m_phaseTimer.start(m_timeouts.receiveMs);
    if (!m_started) onMetaData();
    if (!m_reply) return;
    // Read every piece as it comes, so an endless body never piles up in the reply's buffer.
    const QByteArray data = m_reply->readAll();
    if (!data.isEmpty()) appendBody(data);
}

void PhraseDownload::appendBody(const QByteArray& data)
{
    if (m_expected == 0) return;
    if (qint64(m_received) + data.size() > m_expected) {
        detachReply();
        fail(QStringLiteral("收到的数据比声明的长度多"));
        return;
    }
    m_received += qint32(data.size());
    m_body += data;
    const float ratio = float(m_received) / float(m_expected);
    setCaptions(m_heading,
                QStringLiteral("下载进度：") + QString::number(double(ratio) * 100.0, 'f', 2) + QLatin1Char('%'));
    // The bar takes the nearest whole number, halves to even, as assigning a float to it does.
    m_progress = int(std::nearbyint(ratio * 100.0f));
    emit progressChanged(m_progress);
}

void PhraseDownload::onReplyFinished()
{
    if (!m_reply) return;
    if (!m_started) onMetaData();
    if (!m_reply) return;
    if (m_reply->error() != QNetworkReply::NoError) {
        const QString what = describe(m_reply->error(), m_reply->errorString());
        detachReply();
        fail(what);
        return;
    }
    const QByteArray rest = m_reply->readAll();
    if (!rest.isEmpty()) appendBody(rest);
    if (!m_reply) return;
    detachReply();
    installBody();
}

void PhraseDownload::installBody()
{
    // Without a known length nothing was shown, and nothing happens now: the window stays.
    if (m_progress <= 10) {
        m_body.clear();
        return;
    }
    m_finishing = true;
    const QByteArray body = std::exchange(m_body, QByteArray());
    const FileResult installed = installPhraseLibrary(m_folder, body);
    if (!installed) {
        removePhraseCabinet(m_folder);
        m_prompts.message(m_promptParent, QStringLiteral("词库更新失败：") + installed.error, MsgIcon::Critical,
                          kTitle);
        end();
        return;
    }
    m_prompts.message(m_promptParent, QStringLiteral("更新完成!"), MsgIcon::Information, kTitle);
    if (reloadLibrary) reloadLibrary();
    removePhraseCabinet(m_folder);
    end();
}

void PhraseDownload::fail(const QString& description)
{
    m_finishing = true;
    m_body.clear();
    m_prompts.message(m_promptParent, QStringLiteral("读取中发生错误: ") + description, MsgIcon::Critical, kTitle);
    end();
}

void PhraseDownload::end()
{
    m_finishing = false;
    emit closeRequested();
}

void PhraseDownload::detachReply()
{
    m_phaseTimer.stop();
    m_phase = Phase::Idle;
    if (!m_reply) return;
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
}

void PhraseDownload::setCaptions(const QString& heading, const QString& statusText)
{
    m_heading = heading;
    m_statusText = statusText;
    emit captionsChanged(m_heading, m_statusText);
}
