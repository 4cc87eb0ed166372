#pragma once
// History: every version of every chapter, kept without being asked. Versions are written by a
// worker object (HistoryWriter) on a thread of its own, sent to it as queued signals and answering
// by signals, so neither a keystroke, a save nor the history window waits for them. A database that
// cannot be used pauses history with one message; writing and saving go on.
#include "history/historystore.h"
#include "toolkit/appfolder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class HistoryWriter;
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

    // Waits until every queued step has reached the database (tests, and the end of the program).
    void sync();
    // Steps sent to the writer and not yet written; stored() comes as each is.
    int queued() const { return m_queued; }
    bool isPaused() const { return m_paused; }
    QString pauseReason() const { return m_pauseReason; }
    // A store on the calling thread for reading (the window); opened on first use. It reads what is
    // stored now, without waiting for queued steps. Null when the database cannot be opened, and
    // while the writer is still making it.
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

    // To the writer, in order; only History sends them.
    void prepareSent(const QString& chapterPath, const QString& text, QPrivateSignal);
    void keepSent(const QString& chapterPath, const QString& text, KeepReason why, const QDateTime& at, QPrivateSignal);
    void renameSent(const QString& oldPath, const QString& newPath, bool isChapter, QPrivateSignal);
    void deleteSent(const QString& path, const QDateTime& at, QPrivateSignal);

private:
    // Whether a step may be sent; counts it as queued.
    bool admit();
    void stepEnded(bool written);
    void pause(const QString& why);

    QString m_file;
    QString m_root;
    Clock m_clock;
    QThread* m_thread = nullptr;
    HistoryWriter* m_writer = nullptr; // lives in m_thread
    std::unique_ptr<HistoryStore> m_reader;
    bool m_paused = false;
    QString m_pauseReason;
    bool m_told = false;
    int m_queued = 0;

    // The open chapter as the editor reported it.
    QString m_path;
    QString m_loadedText;
    bool m_changed = false;
    qint64 m_lastKeptMs = 0;
};
