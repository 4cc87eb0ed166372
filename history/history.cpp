#include "history/history.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {
QString connectionName(const char* what)
{
    // Several windows (and so several histories) may live in one process.
    static QAtomicInteger<quint64> serial;
    return QStringLiteral("history-%1-%2").arg(QLatin1String(what)).arg(serial.fetchAndAddRelaxed(1));
}
} // namespace

History::History(const AppFolder& folder, QObject* parent, Clock clock, qint64 cap)
    : QObject(parent), m_file(folder.path(kFileName)), m_root(folder.root()), m_clock(std::move(clock)), m_cap(cap)
{
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("history"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start(QThread::LowPriority);
}

History::~History()
{
    // The store belongs to the worker's thread: it is closed there, after the queued steps.
    // Blocking: every step queued before it runs first; the thread's end would drop them.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_store.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_reader.reset();
}

void History::pause(const QString& why)
{
    m_paused.store(true);
    if (m_told) return;
    m_told = true;
    m_pauseReason = why;
    emit paused(QStringLiteral("历史版本已暂停（%1）。写作和保存照常进行。").arg(why));
}

void History::post(std::function<bool(HistoryStore&)> step)
{
    if (m_paused.load()) return;
    QMetaObject::invokeMethod(
        m_worker,
        [this, step = std::move(step)] {
            if (m_paused.load()) return;
            renewIfGone();
            QString why;
            if (!m_store) {
                m_store = std::make_unique<HistoryStore>(m_file, m_root, connectionName("write"));
                if (!m_store->open()) why = m_store->error();
                else m_opened.store(true);
            }
            if (why.isEmpty() && !step(*m_store)) why = m_store->error();
            if (why.isEmpty()) {
                QMetaObject::invokeMethod(
                    this, [this] { emit stored(); }, Qt::QueuedConnection);
                return;
            }
            // Nothing more is tried this run; the database stays as it is for the next.
            m_store.reset();
            m_paused.store(true);
            QMetaObject::invokeMethod(
                this, [this, why] { pause(why); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void History::renewIfGone()
{
    if (!m_opened.load() || (m_store ? m_store->isStillThere() : QFileInfo::exists(m_file))) return;
    m_store.reset();
    if (QFileInfo::exists(m_file)) return;
    // What is left of the deleted database would be taken for the new one's journal.
    QFile::remove(m_file + QStringLiteral("-wal"));
    QFile::remove(m_file + QStringLiteral("-shm"));
    const QString text = QStringLiteral("历史版本数据库“%1”不见了（被删除或移走），已新建一个；"
                                        "此前的历史版本不在新数据库里。")
                             .arg(QFileInfo(m_file).fileName());
    QMetaObject::invokeMethod(
        this, [this, text] { emit notice(text); }, Qt::QueuedConnection);
}

void History::keepVersion(const QString& chapterPath, const QString& text, KeepReason why)
{
    if (chapterPath.isEmpty()) return;
    const QDateTime at = m_clock();
    const qint64 cap = m_cap;
    const QString folder = m_root;
    post([chapterPath, text, why, at, cap, folder](HistoryStore& store) {
        if (!store.keep(chapterPath, text, why, at)) return false;
        const std::optional<qint64> chapter = store.chapterAt(chapterPath);
        if (!chapter) return false;
        if (!store.thin(*chapter, at)) return false;
        return store.capSize(cap >= 0 ? cap : HistoryStore::defaultCap(folder), at).has_value();
    });
}

void History::chapterLoaded(const QString& path, const QString& text)
{
    m_path = path;
    m_loadedText = text;
    m_changed = false;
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
    post([oldPath, newPath, isChapter](HistoryStore& store) { return store.renamed(oldPath, newPath, isChapter); });
}

void History::entryDeleted(const QString& path, bool isChapter)
{
    if (!isChapter) return;
    if (m_path == path) chapterLeaving(QString(), QString());
    const QDateTime at = m_clock();
    post([path, at](HistoryStore& store) { return store.deleted(path, at); });
}

void History::sync()
{
    if (m_thread->isRunning())
        QMetaObject::invokeMethod(
            m_worker, [] {}, Qt::BlockingQueuedConnection);
}

HistoryStore* History::reader()
{
    sync();
    if (m_reader ? !m_reader->isStillThere() : m_opened.load() && !QFileInfo::exists(m_file)) {
        // The worker makes the fresh start (and tells of it) before anything is read or written.
        if (m_thread->isRunning() && !isPaused())
            QMetaObject::invokeMethod(
                m_worker, [this] { renewIfGone(); }, Qt::BlockingQueuedConnection);
        m_reader.reset();
    }
    if (!m_reader) {
        m_reader = std::make_unique<HistoryStore>(m_file, m_root, connectionName("read"));
        if (!m_reader->open(false)) {
            if (!isPaused()) pause(m_reader->error());
            m_reader.reset();
            return nullptr;
        }
        m_opened.store(true);
    }
    return m_reader.get();
}
