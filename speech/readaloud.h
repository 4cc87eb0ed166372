#pragma once
// The read-aloud commands of the manuscript box: the whole text, the selection, and read-along,
// which after every change speaks what was typed since SpeakFrom. Owns the voice (made on the first
// request and kept to the end) and SpeakFrom.
//
// A request returns only when its text has been spoken. Meanwhile the voice works on a thread of
// its own and the window keeps painting, but the text cannot change: keystrokes, input-method text
// and shortcuts are held back and handed on afterwards in their order, mouse clicks are dropped,
// and Esc stops the reading.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>

#include "speech/voice.h"

class QAction;
class QEvent;
class QWidget;
class Prompts;
class TextBox;

class ReadAloud : public QObject {
    Q_OBJECT
public:
    using VoiceFactory = std::function<std::unique_ptr<Voice>()>;

    // spek is the read-along menu item: its check mark switches read-along on, and it is unchecked
    // when speech turns out to be unavailable.
    ReadAloud(TextBox& text, Prompts& prompts, VoiceFactory makeVoice, QAction* spek, QObject* parent = nullptr);
    ~ReadAloud() override;

    void readAll();
    void readSelection();
    // Change step: SpeakFrom goes back to 1 whenever the caret stands at 0.
    void resetIfCaretAtStart();
    // Change step: with read-along on, speaks from SpeakFrom up to the caret and moves SpeakFrom
    // past the caret.
    void readAlongStep();

    qint64 SpeakFrom() const { return m_speakFrom; }
    void setSpeakFrom(qint64 position) { m_speakFrom = position; }

    Voice* voice() const { return m_voice.get(); }
    bool isSpeaking() const { return m_speaking; }
    // Ends the piece being spoken (Esc).
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Request { Command, ReadAlong };
    bool speak(const QString& text, Request request);
    void reportFailure(const QString& reason, Request request);
    bool holdsInput() const;
    // Filters the application's events while a piece is spoken or held input waits to be handed on.
    void watchInput();
    void scheduleReplay(int delayMs = 0);
    void replayHeld();

    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    TextBox& m_text;
    Prompts& m_prompts;
    VoiceFactory m_makeVoice;
    QPointer<QAction> m_spek;
    std::unique_ptr<Voice> m_voice;
    qint64 m_speakFrom = 1;
    bool m_speaking = false;
    // The one thread the voice speaks on: a reading can take minutes, and the shared pool is for
    // short jobs.
    QThreadPool m_voiceThread;
    QPointer<QWidget> m_modalAtStart;
    // The author was told that read-along failed; cleared when speech works or read-along is switched on.
    bool m_toldReadAlong = false;
    std::deque<HeldEvent> m_held;
    bool m_replaying = false;
    bool m_replayScheduled = false;
};
