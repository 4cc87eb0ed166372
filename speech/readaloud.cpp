#include "speech/readaloud.h"

#include "textbox/textbox.h"
#include "toolkit/prompts.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

ReadAloud::ReadAloud(TextBox& text, Prompts& prompts, VoiceFactory makeVoice, QAction* spek, QObject* parent)
    : QObject(parent), m_text(text), m_prompts(prompts), m_makeVoice(std::move(makeVoice)), m_spek(spek)
{
    m_voiceThread.setMaxThreadCount(1);
    // Switching read-along on again is a new attempt: a failure then is told again.
    if (m_spek)
        connect(m_spek, &QAction::toggled, this, [this](bool on) {
            if (on) m_toldReadAlong = false;
        });
}

ReadAloud::~ReadAloud() = default;

void ReadAloud::readAll() { speak(m_text.text(), Request::Command); }

void ReadAloud::readSelection() { speak(m_text.selText(), Request::Command); }

void ReadAloud::resetIfCaretAtStart()
{
    if (m_text.selStart() == 0) m_speakFrom = 1;
}

void ReadAloud::readAlongStep()
{
    if (!m_spek || !m_spek->isChecked()) return;
    // A change made by a timer while a piece is spoken is picked up by the next step.
    if (m_speaking) return;
    const qint64 length = m_text.selStart() - m_speakFrom + 1;
    // After Backspace or moving back the caret may stand before SpeakFrom: nothing new to say.
    if (length >= 0) speak(m_text.mid(m_speakFrom - 1, length), Request::ReadAlong);
    m_speakFrom = m_text.selStart() + 1;
}

void ReadAloud::stop()
{
    if (m_speaking && m_voice) m_voice->requestStop();
}

bool ReadAloud::speak(const QString& text, Request request)
{
    if (m_speaking) return true;
    // Every request tries again: a voice that could not be made is asked for anew, and one that
    // failed speaks the next text afresh.
    if (!m_voice && m_makeVoice) m_voice = m_makeVoice();
    if (!m_voice) {
        reportFailure(QStringLiteral("没有语音引擎"), request);
        return false;
    }
    Voice* voice = m_voice.get();
    voice->clearStop();

    bool ok = false;
    if (text.trimmed().isEmpty()) {
        ok = voice->speak(text); // nothing to hear, so nothing to wait for
    } else {
        m_speaking = true;
        watchInput();
        m_modalAtStart = QApplication::activeModalWidget();
        // A request returns only once its text is spoken, so the window's events run in a loop of
        // its own meanwhile; the audio itself goes through espeak-ng's thread.
        QEventLoop loop;
        QFutureWatcher<bool> watcher;
        connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run(&m_voiceThread, [voice, text] { return voice->speak(text); }));
        if (!watcher.isFinished()) loop.exec();
        // The loop also ends when the application quits; the voice must not outlive this frame.
        if (!watcher.isFinished()) voice->requestStop();
        ok = watcher.future().result();
        m_speaking = false;
    }

    if (ok) m_toldReadAlong = false;
    else reportFailure(voice->errorString(), request);
    scheduleReplay();
    watchInput();
    return ok;
}

void ReadAloud::reportFailure(const QString& reason, Request request)
{
    const bool wasReadingAlong = m_spek && m_spek->isChecked();
    if (m_spek) m_spek->setChecked(false); // promise no speech that cannot come
    // A command the author gave is always answered; read-along, which runs on every keystroke,
    // tells once and switches itself off.
    if (request == Request::ReadAlong && m_toldReadAlong) return;
    if (wasReadingAlong || request == Request::ReadAlong) m_toldReadAlong = true;
    QString message =
        QStringLiteral("无法朗读：%1。").arg(reason.isEmpty() ? QStringLiteral("语音引擎没有回应") : reason);
    if (wasReadingAlong) message += QStringLiteral("\n自动伴读已关闭。");
    m_prompts.message(m_text.edit()->window(), message, MsgIcon::Information);
}

bool ReadAloud::holdsInput() const
{
    // Held keystrokes keep later ones waiting behind them, except while one of them is being handed
    // on (its own handling may open a box that needs the keyboard) or a modal box is up.
    return m_speaking || (!m_held.empty() && !m_replaying && !QApplication::activeModalWidget());
}

void ReadAloud::watchInput()
{
    // Every event of the program would pass through the filter: it is there only while it has
    // something to do.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (m_speaking || !m_held.empty()) app->installEventFilter(this);
    else app->removeEventFilter(this);
}

bool ReadAloud::eventFilter(QObject* watched, QEvent* event)
{
    // A box that a timer opened meanwhile (an auto-save failure, say) must be answerable, or the
    // reading could never hand the window back.
    if (m_speaking && QApplication::activeModalWidget() != m_modalAtStart) return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Esc must arrive as a key press, not as some command's shortcut.
        if (m_speaking && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (m_speaking && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (event->type() == QEvent::KeyPress) stop();
            return true;
        }
        [[fallthrough]];
    case QEvent::InputMethod:
    case QEvent::Shortcut:
        if (!holdsInput()) return false;
        m_held.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: return m_speaking;
    default: return false;
    }
}

void ReadAloud::scheduleReplay(int delayMs)
{
    if (m_held.empty() || m_replayScheduled) return;
    m_replayScheduled = true;
    QTimer::singleShot(delayMs, this, [this] {
        m_replayScheduled = false;
        replayHeld();
    });
}

void ReadAloud::replayHeld()
{
    if (m_replaying) return; // the outer hand-on goes on with the rest
    while (!m_held.empty()) {
        if (m_speaking) return; // the piece's end schedules the rest
        if (QApplication::activeModalWidget()) {
            scheduleReplay(50);
            return;
        }
        HeldEvent held = std::move(m_held.front());
        m_held.pop_front();
        if (!held.receiver) continue;
        // Each keystroke makes its own change, with its own read-along step.
        m_replaying = true;
        QCoreApplication::sendEvent(held.receiver, held.event.get());
        m_replaying = false;
    }
    watchInput();
}
