#pragma once
// The online phrase-library update: one HTTP download at a time, its counters and the texts the
// download window shows, and the finish that installs the library. Owns the running reply; the
// window (the splash `loading`) only shows what the signals tell it and closes on closeRequested.
#include "toolkit/appfolder.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>

class Prompts;
class QNetworkAccessManager;
class QNetworkReply;

class PhraseDownload : public QObject {
    Q_OBJECT
public:
    // Name resolution, connection, sending and receiving each give up after this long. A GET has no
    // body: the request goes out as soon as the connection stands, so sending adds nothing to it.
    struct Timeouts {
        int resolveMs = 5000;
        int connectMs = 5000;
        int sendMs = 5000;
        int receiveMs = 5000; // also the longest pause between two pieces of the body
    };
    // A larger library is refused before any of it is kept.
    static constexpr qint32 kMaxBodyBytes = 64 * 1024 * 1024;

    // network lends its proxy and redirect settings only: the download has a manager of its own
    // whose cookie jar holds nothing, so cookies other pages set never replace the fixed pair.
    PhraseDownload(QNetworkAccessManager* network, AppFolder folder, Prompts& prompts, QObject* parent = nullptr);
    ~PhraseDownload() override;

    // Starts downloading url. While a download runs no second one starts: false, the first goes on.
    bool BeginLoad(const QUrl& url);
    // Drops the running download without a word: nothing is written, expanded or reloaded.
    void abandon();
    bool isRunning() const { return m_reply != nullptr || m_finishing; }

    qint32 ExpectedBytes() const { return m_expected; }
    qint32 ReceivedBytes() const { return m_received; }
    // The value `prgLoad` shows, 0..100.
    int progress() const { return m_progress; }
    // The window's two texts: the heading (`lblLoad`) and the connection or progress line (`Lab`).
    QString heading() const { return m_heading; }
    QString statusText() const { return m_statusText; }

    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    // The window the message boxes belong to.
    void setPromptParent(QWidget* parent) { m_promptParent = parent; }

    // Runs after "更新完成!" has been closed: reload the library and close the phrase editor if it
    // was not open before. Set by the shell.
    std::function<void()> reloadLibrary;

signals:
    void captionsChanged(const QString& heading, const QString& statusText);
    void progressChanged(int value);
    // The download window should close: the download ended or failed.
    void closeRequested();

private:
    enum class Phase { Idle, Resolve, Connect, Receive };

    // The response's steps: its status (200 takes the length, any other ends the download), each
    // piece of its body, the whole body installed, or a failure shown and the download ended.
    void acceptStatus(int status);
    void appendBody(const QByteArray& data);
    void installBody();
    void fail(const QString& description);

    // The reply's signals, turned into the steps above.
    void onMetaData();
    void onReadyRead();
    void onReplyFinished();
    void onPhaseTimeout();
    void enterPhase(Phase phase);
    QNetworkRequest::RedirectPolicy redirectPolicy() const;
    void detachReply();
    void end(); // the download is over and the window closes
    void setCaptions(const QString& heading, const QString& statusText);

    QNetworkAccessManager* m_network; // owned
    AppFolder m_folder;
    Prompts& m_prompts;
    QPointer<QWidget> m_promptParent;
    Timeouts m_timeouts;

    QNetworkReply* m_reply = nullptr;
    QTimer m_phaseTimer;
    Phase m_phase = Phase::Idle;
    bool m_started = false;   // the response's status has been handled
    bool m_finishing = false; // inside the finish, whose boxes let other events run
    qint32 m_expected = 0;
    qint32 m_received = 0;
    int m_progress = 0;
    QByteArray m_body;
    QString m_heading;
    QString m_statusText;
};
