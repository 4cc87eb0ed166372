#pragma once
// The worker that writes history: it lives on History's thread, owns the one writing connection and
// takes its steps as queued slot calls, in the order History sends them. It answers by signals;
// nothing on the window's thread waits for it except an explicit sync and the end of the program.
#include "history/historystore.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HistoryWriter : public QObject {
    Q_OBJECT
public:
    // cap: the total size cap in bytes (the default when negative).
    HistoryWriter(QString file, QString root, qint64 cap);
    ~HistoryWriter() override;

    // From any thread: the steps still queued are dropped.
    void halt() { m_halted.store(true); }
    // A store was opened this run (by the writer or a reader), so a missing file means it was taken
    // away. From any thread.
    bool hasOpened() const { return m_opened.load(); }
    void markOpened() { m_opened.store(true); }
    // From another thread: makes the fresh start for a database that went away ahead of the queued
    // steps, and returns once it is made. Waits for the step being written at most, not the queue.
    void renewAheadOfQueue();

public slots:
    // Makes keeping text as the chapter's version cheap later (the text as opened, kept at the
    // first change). Writes nothing.
    void prepare(const QString& chapterPath, const QString& text);
    void keep(const QString& chapterPath, const QString& text, KeepReason why, const QDateTime& at);
    void rename(const QString& oldPath, const QString& newPath, bool isChapter);
    void remove(const QString& path, const QDateTime& at);
    // Closes the connection; the next step opens it again.
    void close();

signals:
    // Every step taken off the queue ends with this; stored is false when nothing was written
    // (history halted, or the step failed and failed() came first).
    void stepEnded(bool stored);
    void failed(const QString& why);
    // Something the author should know that does not stop history (a database made afresh).
    void notice(const QString& message);

protected:
    bool event(QEvent* e) override;

private:
    // Runs step on the store, opening it first; a failure halts the writer and is told once.
    // stores: whether the step writes to the database (told with stepEnded).
    void run(const std::function<bool(HistoryStore&)>& step, bool stores = true);
    // A database deleted or replaced while in use is left, and the next step opens the file at the
    // name (a fresh one when there is none).
    void renewIfGone();
    // Lets go of what prepare() made ready, taking its stored text away unless a version holds it.
    bool dropAhead();

    QString m_file;
    QString m_root;
    qint64 m_cap;
    std::unique_ptr<HistoryStore> m_store;
    // What prepare() made ready, until a keep of its chapter.
    std::optional<HistoryStore::Ahead> m_ahead;
    std::atomic<bool> m_halted{false};
    std::atomic<bool> m_opened{false};
};
