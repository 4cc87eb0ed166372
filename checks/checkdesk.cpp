/*
 * Keeps the check lists current for the window, along with the ignored words of the open chapter's
 * book. refresh() compares a stamp of the list folder with the one last asked for and starts at
 * most one background build on a one-thread pool. A change during a build sets m_again, so built()
 * reads once more before handing the lists to callers waiting in upToDate(). The ignored words are
 * read through IgnoredWords whenever the open chapter's book changes, and renames or a moved
 * chapter carry m_book along. forbiddenCounter() takes a future of the lists on the owning thread
 * and returns a counter that holds only copies, so it can run elsewhere.
 */
#include "checks/checkdesk.h"

#include "checks/bookcheck.h"
#include "toolkit/files.h"
#include "toolkit/ownpool.h"
#include "toolkit/renamedpath.h"

#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The lists are read on a thread of their own: one build at a time, so two never hold memory at once.
QThreadPool* listPool()
{
    static OwnPool pool(1);
    return pool.get();
}

// Duplicate words collapse into one entry.
QSet<QString> setOf(const QStringList& words) { return QSet<QString>(words.begin(), words.end()); }

} // namespace

// Starts with empty lists rather than null, so lists() gives usable lists before the first build
// ends.
CheckDesk::CheckDesk(AppFolder folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_lists(CheckLists::fromTexts({}))
{}

CheckDesk::~CheckDesk()
{
    // A build under way ends on its own; it holds nothing of ours.
    for (const auto& waiting : m_waiting) {
        // Promises still waiting get the lists held now, so their futures finish instead of
        // waiting on a desk that is gone.
        waiting->addResult(m_lists);
        waiting->finish();
    }
}

QByteArray CheckDesk::stamp() const
{
    // Every list file's name, size and time, and its switch.
    QByteArray out;
    const QDir dir(m_folder.path(QString::fromLatin1(CheckLists::kFolder)));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        const QString name = info.fileName();
        if (!CheckLists::kindOf(name)) continue;
        out += name.toUtf8() + '\t' + QByteArray::number(info.size()) + '\t'
               + QByteArray::number(info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()) + '\t'
               + (CheckLists::isEnabled(m_folder, name) ? '1' : '0') + '\n';
    }
    return out;
}

void CheckDesk::refresh(bool force)
{
    const QByteArray now = stamp();
    // m_started makes the first call build even when the stamp is empty (no list files), which
    // would otherwise equal the empty m_wanted it starts with.
    if (!force && now == m_wanted && m_started) return;
    m_wanted = now;
    m_started = true;
    if (m_building) {
        // Only one build runs at a time; built() starts another for the newest stamp once this one
        // ends.
        m_again = true;
        return;
    }
    build();
}

void CheckDesk::build()
{
    m_again = false;
    const AppFolder folder = m_folder;
    // The folder is copied into the task, so the pool thread never touches this object.
    m_building = QtConcurrent::run(listPool(), [folder] { return SharedCheckLists(CheckLists::load(folder)); });
    m_watcher = new QFutureWatcher<SharedCheckLists>(this);
    // The connection has this as its context, so built() runs on the thread this object lives on.
    connect(m_watcher, &QFutureWatcher<SharedCheckLists>::finished, this, &CheckDesk::built);
    m_watcher->setFuture(*m_building);
}

void CheckDesk::built()
{
    // With no result, the lists held before stay.
    if (m_building->resultCount() > 0) m_lists = m_building->result();
    m_building.reset();
    m_watcher->deleteLater();
    m_watcher = nullptr;
    // Waiters are served only once no newer stamp is pending, so upToDate() never hands out lists
    // older than the folder it saw; listsChanged() still goes out for the lists in between.
    if (m_again) {
        build();
    } else {
        for (const auto& waiting : std::exchange(m_waiting, {})) {
            waiting->addResult(m_lists);
            waiting->finish();
        }
    }
    emit listsChanged();
}

QFuture<SharedCheckLists> CheckDesk::upToDate()
{
    refresh();
    // refresh() comes first, so a changed folder starts a build and the returned future waits for
    // it.
    if (!m_building) return QtFuture::makeReadyFuture(m_lists);
    auto waiting = std::make_shared<QPromise<SharedCheckLists>>();
    waiting->start();
    m_waiting.append(waiting);
    return waiting->future();
}

bool CheckDesk::setListEnabled(const QString& fileName, bool enabled)
{
    const bool kept = CheckLists::setEnabled(m_folder, fileName, enabled);
    // The switch is part of the stamp, so this rebuilds when the write took.
    refresh();
    return kept;
}

void CheckDesk::chapterOpened(const QString& path)
{
    const QString book = IgnoredWords::bookOf(m_folder, path);
    if (book == m_book) return;
    m_book = book;
    const QSet<QString> words = setOf(IgnoredWords::of(m_folder, book));
    // A new book whose words equal the old set emits nothing.
    if (words == m_ignored) return;
    m_ignored = words;
    emit ignoredChanged();
}

bool CheckDesk::ignore(const QString& word, QString* error)
{
    // With no open book this gives false and leaves error untouched.
    if (m_book.isEmpty()) return false;
    if (!IgnoredWords::add(m_folder, m_book, word, error)) return false;
    // add() also gives true when the line was already in the file; the set then already holds the
    // word and the signal repeats.
    m_ignored.insert(word);
    emit ignoredChanged();
    return true;
}

QHash<QString, QSet<QString>> CheckDesk::ignoredByBook(const QStringList& chapterFiles) const
{
    // The file is read once for all the books.
    const QHash<QString, QSet<QString>> books = IgnoredWords::all(m_folder);
    QHash<QString, QSet<QString>> out;
    for (const QString& file : chapterFiles) {
        const QString book = IgnoredWords::bookOf(m_folder, file);
        // Each book is looked up once. A book with no lines gets an empty set, and so does the
        // empty key of chapters in no book.
        if (!out.contains(book)) out.insert(book, books.value(book));
    }
    return out;
}

bool CheckDesk::entryRenamed(const QString& oldPath, const QString& newPath, QString* error)
{
    const bool moved = IgnoredWords::entryRenamed(m_folder, oldPath, newPath, error);
    // The open chapter's book keeps its words under its new name.
    const QString from = IgnoredWords::placeOf(m_folder, oldPath), to = IgnoredWords::placeOf(m_folder, newPath);
    // m_book follows the rename even when the file could not be rewritten.
    if (!from.isEmpty() && !to.isEmpty()) m_book = pathAfterRename(m_book, from, to, QLatin1Char('\\'));
    return moved;
}

bool CheckDesk::chapterMoved(const QString& oldPath, const QString& newPath, QString* error)
{
    const QString from = IgnoredWords::bookOf(m_folder, oldPath), to = IgnoredWords::bookOf(m_folder, newPath);
    const auto folderOf = [this](QString book) {
        return m_folder.path(book.replace(QLatin1Char('\\'), QLatin1Char('/')));
    };
    // Example: Book\甲\卷一\1.txt now at Book\乙\卷一\1.txt with Book\甲 gone. Both tails are \卷一\1.txt,
    // so every line of Book\甲 is renamed to Book\乙.
    bool kept = true;
    // The same place inside another book whose old folder is gone: the book itself went.
    if (!from.isEmpty() && !to.isEmpty() && from != to && !entryExists(folderOf(from))
        && IgnoredWords::placeOf(m_folder, oldPath).mid(from.size())
               == IgnoredWords::placeOf(m_folder, newPath).mid(to.size()))
        kept = IgnoredWords::entryRenamed(m_folder, folderOf(from), folderOf(to), error);
    // Runs after the rename, so the words reloaded for the new book include those just carried
    // over.
    chapterOpened(newPath);
    return kept;
}

CheckDesk::ForbiddenCounter CheckDesk::forbiddenCounter()
{
    // upToDate() runs here on the owning thread; the returned counter holds only the future and a
    // copy of the folder, never this.
    const QFuture<SharedCheckLists> pending = upToDate();
    const AppFolder folder = m_folder;
    return [pending, folder](const QList<std::pair<QString, QString>>& chapters,
                             const std::function<bool(int)>& keepGoing) -> qsizetype {
        QFuture<SharedCheckLists> ready = pending;
        while (!ready.isFinished()) {
            // While the lists are being read, keepGoing is asked with 0 every 10 ms.
            if (!keepGoing(0)) return -1;
            QThread::msleep(10);
        }
        // A future with no result counts nothing.
        if (ready.resultCount() == 0) return 0;
        const SharedCheckLists lists = ready.result();
        if (!lists || lists->isEmpty()) return 0;
        const QHash<QString, QSet<QString>> ignored = IgnoredWords::all(folder);
        qsizetype places = 0;
        int counted = 0;
        for (const auto& [file, text] : chapters) {
            // keepGoing gets the number of chapters counted before this one: 0, 1, 2 and so on.
            if (!keepGoing(counted++)) return -1;
            const QSet<QString> words = ignored.value(IgnoredWords::bookOf(folder, file));
            // markedHits already keeps the longest of overlapping words and drops ignored ones, so
            // the count matches what the marks show.
            for (const WordHit& hit : markedHits(*lists, text, words)) {
                const CheckWord& w = lists->words()[hit.word];
                if (w.kind == CheckKind::Sensitive && w.level == CheckLevel::Forbidden) ++places;
            }
        }
        return places;
    };
}
