#pragma once
// Checking many chapters against the lists: every place, chapter by chapter in tree order, read
// through the guarded reader. BookCheck runs as one job on a thread pool and streams each chapter's
// places back to the thread that owns it; it can be stopped at once.
#include "book/search.h"
#include "checks/checklists.h"
#include "toolkit/stoppablejob.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

// One place: line and column as the book search counts them (every break one line, UTF-16 units).
struct CheckPlace {
    int line = 0;
    qsizetype column = 0;
    qsizetype length = 0;
    int word = 0; // index in CheckLists::words()
    QString matched;
    QString context;
    qsizetype contextAt = 0;
};

struct ChapterCheck {
    int index = 0; // position in the list checked
    Works::ChapterRef chapter;
    QList<CheckPlace> places;
    QString error; // why the chapter could not be read, or why it was left out
};

// The words of the lists in text that a reader would mark, sorted by start: of overlapping words
// the longest, words in ignored passed over.
QList<WordHit> markedHits(const CheckLists& lists, QStringView text, const QSet<QString>& ignored = {});
// The places of text a reader would mark: overlapping words give the longest, words in ignored
// are passed over. With lines, each place also gets its line, column and context.
QList<CheckPlace> checkText(const CheckLists& lists, QStringView text, const QSet<QString>& ignored = {});
// How many places text holds, as checkText counts them.
qsizetype countPlaces(const CheckLists& lists, QStringView text, const QSet<QString>& ignored = {});

class BookCheck : public QObject {
    Q_OBJECT
public:
    explicit BookCheck(QObject* parent = nullptr);
    ~BookCheck() override;

    // Starts checking, stopping a check that runs. ignored: words passed over, by book ("Book\书名").
    void start(const AppFolder& folder, const QList<Works::ChapterRef>& chapters,
               std::shared_ptr<const CheckLists> lists, const QHash<QString, QSet<QString>>& ignored);
    // Stops at once: nothing more is delivered, finished() comes marked stopped.
    void stop();
    bool isRunning() const { return m_job.isRunning(); }

signals:
    void found(const ChapterCheck& chapter);
    void finished(bool stopped);

private:
    struct Run;
    // Last, so it goes first: the check is stopped before the rest of this goes.
    StoppableJob m_job{this};
};

Q_DECLARE_METATYPE(ChapterCheck)
