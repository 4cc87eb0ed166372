#include "history/history.h"

#include "history/historywriter.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QThread>

namespace {
QString readConnection()
{
    // Several windows (and so several histories) may live in one process.
    static QAtomicInteger<quint64> serial;
    return QStringLiteral("history-read-%1").arg(serial.fetchAndAddRelaxed(1));
}
} // namespace

History::History(const AppFolder& folder, QObject* parent, Clock clock, qint64 cap)
    : QObject(parent), m_file(folder.path(kFileName)), m_root(folder.root()), m_clock(std::move(clock))
{
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("history"));
    m_writer = new HistoryWriter(m_file, m_root, cap);
    m_writer->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    connect(this, &History::prepareSent, m_writer, &HistoryWriter::prepare);
    connect(this, &History::keepSent, m_writer, &HistoryWriter::keep);
    connect(this, &History::renameSent, m_writer, &HistoryWriter::rename);
    connect(this, &History::deleteSent, m_writer, &HistoryWriter::remove);
    connect(m_writer, &HistoryWriter::stepEnded, this, &History::stepEnded);
    connect(m_writer, &HistoryWriter::failed, this, &History::pause);
    connect(m_writer, &HistoryWriter::notice, this, &History::notice);
    m_thread->start(QThread::LowPriority);
}

History::~History()
{
    // The store belongs to the writer's thread: it is closed there, after the queued steps.
    // Blocking: every step queued before it runs first; the thread's end would drop them.
    QMetaObject::invokeMethod(m_writer, &HistoryWriter::close, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_reader.reset();
}

void History::pause(const QString& why)
{
    m_paused = true;
    m_writer->halt();
    if (m_told) return;
    m_told = true;
    m_pauseReason = why;
    emit paused(QStringLiteral("历史版本已暂停（%1）。写作和保存照常进行。").arg(why));
}

bool History::admit()
{
    if (m_paused) return false;
    ++m_queued;
    return true;
}

void History::stepEnded(bool written)
{
    --m_queued;
    if (written) emit stored();
}

void History::keepVersion(const QString& chapterPath, const QString& text, KeepReason why)
{
    if (chapterPath.isEmpty() || !admit()) return;
    emit keepSent(chapterPath, text, why, m_clock(), QPrivateSignal());
}

void History::chapterLoaded(const QString& path, const QString& text)
{
    m_path = path;
    m_loadedText = text;
    m_changed = false;
    // The version as opened is made ready now, while the author reads; the first keystroke then
    // only stores it instead of encoding, hashing and compressing the whole chapter.
    if (!path.isEmpty() && admit()) emit prepareSent(path, text, QPrivateSignal());
}

void History::changed()
{
    if (m_changed || m_path.isEmpty()) return;
    // The text as it was opened, before the first change.
    m_changed = true;
    keepVersion(m_path, m_loadedText, KeepReason::Opened);
    m_loadedText.clear();
    m_lastKeptMs = m_clock().toMSecsSinceEpoch();
}

void History::chapterWritten(const QString& path, const QString& text)
{
    chapterWritten(path, [&text] { return text; });
}

void History::chapterWritten(const QString& path, const std::function<QString()>& text)
{
    const qint64 nowMs = m_clock().toMSecsSinceEpoch();
    if (path != m_path) {
        // Untitled text that became a draft: a chapter from now on.
        m_path = path;
        m_loadedText.clear();
        m_changed = true;
        m_lastKeptMs = nowMs;
        keepVersion(path, text(), KeepReason::WhileWriting);
        return;
    }
    if (!m_changed || nowMs - m_lastKeptMs < kWhileWritingMs) return;
    m_lastKeptMs = nowMs;
    keepVersion(path, text(), KeepReason::WhileWriting);
}

void History::chapterLeaving(const QString& path, const QString& text)
{
    if (!path.isEmpty() && path == m_path && m_changed) keepVersion(path, text, KeepReason::Leaving);
    m_path.clear();
    m_loadedText.clear();
    m_changed = false;
}

void History::chapterMoved(const QString& oldPath, const QString& newPath)
{
    if (m_path == oldPath) m_path = newPath;
}

void History::entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    if (admit()) emit renameSent(oldPath, newPath, isChapter, QPrivateSignal());
}

void History::entryDeleted(const QString& path, bool isChapter)
{
    if (!isChapter) return;
    if (m_path == path) chapterLeaving(QString(), QString());
    if (admit()) emit deleteSent(path, m_clock(), QPrivateSignal());
}

void History::sync()
{
    if (m_thread->isRunning())
        QMetaObject::invokeMethod(
            m_writer, [] {}, Qt::BlockingQueuedConnection);
}

HistoryStore* History::reader()
{
    if (m_reader ? !m_reader->isStillThere() : m_writer->hasOpened() && !QFileInfo::exists(m_file)) {
        // The writer makes the fresh start (and tells of it) before anything is read or written.
        if (m_thread->isRunning() && !isPaused()) m_writer->renewAheadOfQueue();
        m_reader.reset();
    }
    // A database the writer is still making (or bringing up to date) is read once it is done:
    // opening it here too would make both write at once.
    if (!m_reader && m_queued > 0 && !m_writer->hasOpened()) return nullptr;
    if (!m_reader) {
        m_reader = std::make_unique<HistoryStore>(m_file, m_root, readConnection());
        if (!m_reader->open(false)) {
            if (!isPaused()) pause(m_reader->error());
            m_reader.reset();
            return nullptr;
        }
        m_writer->markOpened();
    }
    return m_reader.get();
}
