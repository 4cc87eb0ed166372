#pragma once
// History: every version of every chapter, kept without being asked. Versions are written by a
// worker thread with a connection of its own, so neither a keystroke nor a save waits for them. A
// database that cannot be used pauses history with one message; writing and saving go on.
#include "history/historystore.h"
#include "toolkit/appfolder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

class History : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // The database file's name in the application folder.
    static inline const QString kFileName = QStringLiteral("history.db");
    // Versions while the chapter is being changed come at most this often.
    static constexpr qint64 kWhileWritingMs = 10 * 60 * 1000;

    // clock gives the time versions are stamped and thinned with (now when empty); cap is the
    // total size cap in bytes (the default when negative).
    explicit History(const AppFolder& folder, QObject* parent = nullptr, Clock clock = {}, qint64 cap = -1);
    // Finishes the versions still queued.
    ~History() override;

    // Keeps text as a version of the chapter at chapterPath, off this thread.
    void keepVersion(const QString& chapterPath, const QString& text, KeepReason why);

    // The moments the editor reports. changed() is the change step: it costs a test of a flag.
    void chapterLoaded(const QString& path, const QString& text);
    void changed();
    void chapterWritten(const QString& path, const QString& text);
    // The same, with the text put together only when a version is kept.
    void chapterWritten(const QString& path, const std::function<QString()>& text);
    void chapterLeaving(const QString& path, const QString& text);
    void chapterMoved(const QString& oldPath, const QString& newPath);
    // The tree renamed or deleted an entry (after the fact; a version was kept before).
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    void entryDeleted(const QString& path, bool isChapter);

    // Waits until every queued step has reached the database.
    void sync();
    bool isPaused() const { return m_paused.load(); }
    QString pauseReason() const { return m_pauseReason; }
    // A store on the calling thread for reading (the window); opened on first use. Waits for
    // queued steps first. Null when the database cannot be opened.
    HistoryStore* reader();
    QDateTime now() const { return m_clock(); }
    QString dbFile() const { return m_file; }

signals:
    // History paused; told once per run.
    void paused(const QString& message);
    // A step reached the database (a version kept, a rename or delete followed).
    void stored();
    // Something the author should know that does not stop history (a database made afresh).
    void notice(const QString& message);

private:
    // Runs step on the worker's store unless history is paused.
    void post(std::function<bool(HistoryStore&)> step);
    void pause(const QString& why);
    // On the worker: a database deleted or replaced while in use is left, and the next step opens
    // the file at the name (a fresh one when there is none).
    void renewIfGone();

    QString m_file;
    QString m_root;
    Clock m_clock;
    qint64 m_cap;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;           // lives in m_thread
    std::unique_ptr<HistoryStore> m_store; // used only in m_thread
    std::unique_ptr<HistoryStore> m_reader;
    std::atomic<bool> m_paused{false};
    QString m_pauseReason;
    bool m_told = false;
    // A store was opened this run, so a missing file means it was taken away.
    std::atomic<bool> m_opened{false};

    // The open chapter as the editor reported it.
    QString m_path;
    QString m_loadedText;
    bool m_changed = false;
    qint64 m_lastKeptMs = 0;
};
