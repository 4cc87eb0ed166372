#include "history/historywriter.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Asks the writer to renew its database before anything else it has queued.
class RenewEvent : public QEvent {
public:
    explicit RenewEvent(QSemaphore* semaphore) : QEvent(type()), done(semaphore) {}
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    QSemaphore* done;
};

QString writeConnection()
{
    // Several windows (and so several histories) may live in one process.
    static QAtomicInteger<quint64> serial;
    return QStringLiteral("history-write-%1").arg(serial.fetchAndAddRelaxed(1));
}
} // namespace

HistoryWriter::HistoryWriter(QString file, QString root, qint64 cap)
    : m_file(std::move(file)), m_root(std::move(root)), m_cap(cap)
{}

HistoryWriter::~HistoryWriter() = default;

void HistoryWriter::run(const std::function<bool(HistoryStore&)>& step, bool stores)
{
    if (m_halted.load()) {
        emit stepEnded(false);
        return;
    }
    renewIfGone();
    QString why;
    if (!m_store) {
        m_store = std::make_unique<HistoryStore>(m_file, m_root, writeConnection());
        if (!m_store->open()) why = m_store->error();
        else markOpened();
    }
    if (why.isEmpty() && !step(*m_store)) why = m_store->error();
    if (why.isEmpty()) {
        emit stepEnded(stores);
        return;
    }
    // Nothing more is tried this run; the database stays as it is for the next.
    m_store.reset();
    m_halted.store(true);
    emit failed(why);
    emit stepEnded(false);
}

void HistoryWriter::prepare(const QString& chapterPath, const QString& text)
{
    run(
        [&](HistoryStore& store) {
            if (!dropAhead()) return false;
            m_ahead = store.prepare(chapterPath, text);
#ifdef __GLIBC__
            // The chapter's bytes and their compressed form (megabytes for a long chapter) are
            // gone again; glibc would keep their pages in this thread's heap while the author reads.
            malloc_trim(0);
#endif
            return m_ahead.has_value();
        },
        false);
}

bool HistoryWriter::dropAhead()
{
    const std::optional<HistoryStore::Ahead> ahead = std::exchange(m_ahead, std::nullopt);
    return !ahead || !m_store || m_store->dropText(*ahead);
}

void HistoryWriter::keep(const QString& chapterPath, const QString& text, KeepReason why, const QDateTime& at)
{
    run([&](HistoryStore& store) {
        const bool mine = m_ahead && m_ahead->path == chapterPath;
        if (!store.keep(chapterPath, text, why, at, mine ? &*m_ahead : nullptr)) return false;
        // Kept: the text it stored is held by a version now, or was not the one kept and goes.
        if (mine && !dropAhead()) return false;
        const std::optional<qint64> chapter = store.chapterAt(chapterPath);
        if (!chapter) return false;
        if (!store.thin(*chapter, at)) return false;
        return store.capSize(m_cap >= 0 ? m_cap : HistoryStore::defaultCap(m_root), at).has_value();
    });
}

void HistoryWriter::rename(const QString& oldPath, const QString& newPath, bool isChapter)
{
    run([&](HistoryStore& store) { return dropAhead() && store.renamed(oldPath, newPath, isChapter); });
}

void HistoryWriter::remove(const QString& path, const QDateTime& at)
{
    run([&](HistoryStore& store) { return dropAhead() && store.deleted(path, at); });
}

void HistoryWriter::close()
{
    if (!m_halted.load()) dropAhead();
    m_ahead.reset();
    m_store.reset();
}

void HistoryWriter::renewAheadOfQueue()
{
    QSemaphore done;
    // Posted with a higher priority than the queued steps, so it runs next.
    QCoreApplication::postEvent(this, new RenewEvent(&done), Qt::HighEventPriority);
    done.acquire();
}

bool HistoryWriter::event(QEvent* e)
{
    if (e->type() != RenewEvent::type()) return QObject::event(e);
    if (!m_halted.load()) renewIfGone();
    static_cast<RenewEvent*>(e)->done->release();
    return true;
}

void HistoryWriter::renewIfGone()
{
    if (!hasOpened() || (m_store ? m_store->isStillThere() : QFileInfo::exists(m_file))) return;
    m_store.reset();
    if (QFileInfo::exists(m_file)) return;
    // What is left of the deleted database would be taken for the new one's journal.
    QFile::remove(m_file + QStringLiteral("-wal"));
    QFile::remove(m_file + QStringLiteral("-shm"));
    emit notice(QStringLiteral("历史版本数据库“%1”不见了（被删除或移走），已新建一个；"
                               "此前的历史版本不在新数据库里。")
                    .arg(QFileInfo(m_file).fileName()));
}
