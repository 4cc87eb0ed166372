#pragma once
// The notice window `info`: a small fixed tool window near the bottom-right corner of the screen
// showing the maker's notice page, shown at start and again at every full hour while closed.
#include "settings/config.h"

#include <QDateTime>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class Prompts;
class QNetworkAccessManager;
class QNetworkReply;

// Where the window goes, in pixels: the outer frame's top-left corner and the new client size.
// The window is moved and sized in one step to (screen right − outer width, screen bottom − outer
// height − gap) with the outer size set to what the client size was, so the client shrinks by the
// frame and the page view is cut off at the right and bottom.
struct NoticePlacement {
    QPoint outerTopLeft;
    QSize client;
};
NoticePlacement noticePlacement(const QRect& screen, const QMargins& frame, const QSize& laidOutClient, int gap);

// `Web`: a light HTML view without scripts. Images come over the network after the page; links go
// to the system's web browser through the owner.
class NoticeView : public QTextBrowser {
    Q_OBJECT
public:
    NoticeView(QNetworkAccessManager* network, QWidget* parent);
    ~NoticeView() override;
    void setPage(const QUrl& url, const QString& html);
    QUrl pageUrl() const { return m_page; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void fetchImage(const QUrl& url);

    QNetworkAccessManager* m_network;
    QUrl m_page;
    QHash<QUrl, QPointer<QNetworkReply>> m_images;
};

// The window itself; deleted when closed, so each opening starts afresh.
class NoticeWindow : public QWidget {
    Q_OBJECT
public:
    NoticeWindow(QNetworkAccessManager* network, QWidget* owner);
    ~NoticeWindow() override;

    NoticeView* web() const { return m_web; }
    // Moves and sizes the window near the bottom-right corner of the primary screen.
    void place();
    // Starts loading the page and returns at once; any failure closes the window.
    void navigate(const QUrl& url, int timeoutMs);

signals:
    void loadFinished(bool ok);
    void linkClicked(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int kFrameCheckMs = 50;
    static constexpr int kFrameChecks = 60; // three seconds after showing

    void finished();
    void fail();
    void checkFrame();

    QNetworkAccessManager* m_network;
    NoticeView* m_web = nullptr;
    QPointer<QNetworkReply> m_reply;
    QMargins m_placedWith;
    bool m_placed = false;
    QTimer m_frameWatch;
    int m_framesSeen = 0;
};

// Opens the notice window and runs the hourly check. Owns the window while it is open.
class Notice : public QObject {
    Q_OBJECT
public:
    // owner: the main window, which the notice window stays with; network: nullptr for one of its own.
    Notice(const Config& config, Prompts& prompts, QWidget* owner, QNetworkAccessManager* network = nullptr,
           QObject* parent = nullptr);
    ~Notice() override;

    // Shows the window; a closed one opens afresh (placement and a new load), an open one stays as it is.
    void open();
    // A tick of Timer1: at minute 0 the window is shown, at any other minute nothing happens.
    void hourlyCheck(const QDateTime& now);

    bool isOpen() const { return m_window && m_window->isVisible(); }
    NoticeWindow* window() const { return m_window; }
    // How long a page may take before the load counts as failed.
    void setTimeout(int ms) { m_timeoutMs = ms; }

private:
    Config m_config;
    Prompts& m_prompts;
    QPointer<QWidget> m_owner;
    QNetworkAccessManager* m_network;
    QPointer<NoticeWindow> m_window;
    int m_timeoutMs = 30000;
};
