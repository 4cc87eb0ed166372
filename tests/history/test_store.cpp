// The version store on a real database file: versions kept and read back (undecodable bytes
// included), identical texts stored once, chapters followed through renames, moves and deletes
// (names past the BMP included), retention over simulated months and the size cap.
#include "history/historystore.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QDir>
#include <QtTest>

namespace {
const QDateTime kStart = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

// Paragraphs of made-up hanzi, the same for every n but the eighth, which carries n.
QString chapterText(int n, int paragraphs = 50)
{
    QString s;
    QRandomGenerator random(42);
    for (int i = 0; i < paragraphs; ++i) {
        for (int k = 0; k < 60; ++k) s += QChar(char16_t(0x4e00 + random.bounded(3000)));
        if (i == 7) s += QStringLiteral("第%1稿").arg(n);
        s += QStringLiteral("。\r\n");
    }
    return s;
}

struct Store {
    TestFolder folder;
    std::unique_ptr<HistoryStore> store;
    QString connection;
    // connection: a name of its own for each store open at once.
    explicit Store(QString connectionName = QStringLiteral("test")) : connection(std::move(connectionName))
    {
        reopen();
    }
    void reopen()
    {
        store.reset();
        store = std::make_unique<HistoryStore>(folder.path(QStringLiteral("history.db")), folder.root(), connection);
        QVERIFY2(store->open(), qPrintable(store->error()));
    }
    QString path(const QString& relative) const { return folder.path(relative); }
    qint64 chapter(const QString& relative) const { return store->chapterAt(path(relative)).value_or(-1); }
};
} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void keepsVersionsNewestFirst();
    void identicalTextsStoredOnce();
    void preparedKeepStoresTheSame_data();
    void preparedKeepStoresTheSame();
    void keepsTextAsItWas_data();
    void keepsTextAsItWas();
    void smallChangesCostLittle_data();
    void smallChangesCostLittle();
    void followsRenamesMovesAndDeletes_data();
    void followsRenamesMovesAndDeletes();
    void movesWithTheFolder();
    void retentionRule_data();
    void retentionRule();
    void retentionThinsOverMonths_data();
    void retentionThinsOverMonths();
    void sizeCapThinsOldestFirst();
};

void TestStore::keepsVersionsNewestFirst()
{
    Store s;
    const QString ch = s.path(QStringLiteral("Book/书/第一章.txt"));
    QVERIFY(s.store->keep(ch, QStringLiteral("春风"), KeepReason::Opened, kStart));
    QVERIFY(s.store->keep(ch, QStringLiteral("春风又绿\r\n江南岸"), KeepReason::WhileWriting, kStart.addSecs(600)));
    QVERIFY(s.store->keep(ch, QStringLiteral("春风又绿\r\n江北岸"), KeepReason::Leaving, kStart.addSecs(700)));
    s.reopen();
    const QList<VersionInfo> v = s.store->versions(s.chapter(QStringLiteral("Book/书/第一章.txt")));
    QCOMPARE(v.size(), 3);
    QCOMPARE(v[0].at, kStart.addSecs(700));
    QCOMPARE(v[0].reason, KeepReason::Leaving);
    QCOMPARE(v[0].zi, 7);
    QCOMPARE(v[0].added, 1);
    QCOMPARE(v[0].removed, 1);
    QCOMPARE(v[1].added, 5);
    QCOMPARE(v[2].zi, 2);
    QCOMPARE(s.store->text(v[0].id), QStringLiteral("春风又绿\r\n江北岸"));
    QCOMPARE(s.store->text(v[1].id), QStringLiteral("春风又绿\r\n江南岸"));
    QCOMPARE(s.store->text(v[2].id), QStringLiteral("春风"));
}

void TestStore::keepsTextAsItWas_data()
{
    QTest::addColumn<QString>("text");
    // Bytes of a chapter file that decode to no character are held as lone surrogates.
    QTest::newRow("a stray byte") << Codec::decodeGbk("\xbc\xd7\xfe\xd2\xd2\r\n");
    QTest::newRow("stray bytes at both ends") << Codec::decodeGbk("\xfe\r\n\xbc\xd7\xfe");
    QTest::newRow("a stray byte beside a character past the BMP")
        << Codec::decodeGbk("\x95\x32\x82\x36\xfe") + QStringLiteral("😀");
    QTest::newRow("a lone high surrogate before a low one's byte")
        << QString(QChar(0xD83D)) + QStringLiteral("甲") + QChar(0xDCFE);
    QTest::newRow("plain text") << QStringLiteral("春风又绿江南岸 😀");
}

void TestStore::keepsTextAsItWas()
{
    QFETCH(QString, text);
    Store s;
    const QString ch = s.path(QStringLiteral("Book/书/旧章.txt"));
    // A version whole, then one stored as its difference from it.
    const QString longer = text + QStringLiteral("又一句。").repeated(400);
    const QString changed = QStringLiteral("开头") + longer;
    QVERIFY(s.store->keep(ch, longer, KeepReason::Opened, kStart));
    QVERIFY(s.store->keep(ch, changed, KeepReason::Leaving, kStart.addSecs(60)));
    QVERIFY(s.store->keep(ch, text, KeepReason::Leaving, kStart.addSecs(120)));
    s.reopen();
    const QList<VersionInfo> v = s.store->versions(s.chapter(QStringLiteral("Book/书/旧章.txt")));
    QCOMPARE(v.size(), 3);
    QCOMPARE(v[0].added, 0);
    QCOMPARE(s.store->text(v[0].id), text);
    QCOMPARE(s.store->text(v[1].id), changed);
    QCOMPARE(s.store->text(v[2].id), longer);

    // Text without a lone surrogate is stored as UTF-8, as in databases written before: their
    // versions are found by the same hash and read the same way.
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("test")));
    QVERIFY(q.exec(QStringLiteral("SELECT hash FROM versions WHERE id = %1").arg(v[0].id)) && q.next());
    if (text.isValidUtf16())
        QCOMPARE(q.value(0).toByteArray(), QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Blake2b_256));
}

void TestStore::identicalTextsStoredOnce()
{
    Store s;
    const QString a = s.path(QStringLiteral("Book/书/甲.txt"));
    const QString b = s.path(QStringLiteral("Book/书/乙.txt"));
    const QString text = chapterText(1, 400);
    QVERIFY(s.store->keep(a, text, KeepReason::Opened, kStart));
    const qint64 once = s.store->storedBytes();
    // The same text again for the same chapter is no new version; for another chapter it is one
    // more version of the text already stored.
    QVERIFY(s.store->keep(a, text, KeepReason::Leaving, kStart.addSecs(60)));
    QVERIFY(s.store->keep(b, text, KeepReason::Opened, kStart.addSecs(60)));
    QCOMPARE(s.store->versions(s.chapter(QStringLiteral("Book/书/甲.txt"))).size(), 1);
    QCOMPARE(s.store->versions(s.chapter(QStringLiteral("Book/书/乙.txt"))).size(), 1);
    QCOMPARE(s.store->storedBytes(), once);
}

void TestStore::preparedKeepStoresTheSame_data()
{
    // Steps "prepare|keep chapter text" (chapters 甲 and 乙, texts by number: chapterText), "leave"
    // (the chapter is left unchanged) and "crash" (the store is opened again without leaving). As
    // the writer does, a keep of the prepared chapter lets go of what was prepared.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("new chapter, then a change") << QStringList{"prepare 甲 1", "keep 甲 1", "keep 甲 2"};
    QTest::newRow("newest version holds it") << QStringList{"keep 甲 1", "prepare 甲 1", "keep 甲 1", "keep 甲 2"};
    QTest::newRow("changed since its newest") << QStringList{"keep 甲 1", "prepare 甲 2", "keep 甲 2"};
    QTest::newRow("another text kept") << QStringList{"prepare 甲 1", "keep 甲 2", "keep 甲 3"};
    QTest::newRow("another chapter kept") << QStringList{"prepare 甲 1", "keep 乙 1", "keep 甲 1"};
    QTest::newRow("a version came between") << QStringList{"prepare 甲 1", "keep 甲 2", "keep 甲 1", "keep 甲 3"};
    QTest::newRow("same text, another chapter stored")
        << QStringList{"keep 乙 1", "prepare 甲 1", "keep 甲 1", "keep 甲 2"};
    QTest::newRow("left unchanged") << QStringList{"prepare 甲 1", "leave", "prepare 乙 2", "keep 乙 2"};
    QTest::newRow("crash before the change") << QStringList{"keep 乙 2", "prepare 甲 1", "crash"};
}

void TestStore::preparedKeepStoresTheSame()
{
    QFETCH(QStringList, steps);
    // Work done ahead changes nothing of what is stored: the same keeps without it store alike.
    Store with(QStringLiteral("with")), without(QStringLiteral("without"));
    std::optional<HistoryStore::Ahead> ahead;
    QDateTime at = kStart;
    for (const QString& step : std::as_const(steps)) {
        const QStringList part = step.split(QLatin1Char(' '));
        if (part[0] == QLatin1String("leave")) {
            QVERIFY(with.store->dropText(*std::exchange(ahead, std::nullopt)));
            continue;
        }
        if (part[0] == QLatin1String("crash")) {
            ahead.reset();
            with.reopen();
            continue;
        }
        const QString file = QStringLiteral("Book/书/%1.txt").arg(part[1]);
        const QString text = chapterText(part[2].toInt(), 2000);
        if (part[0] == QLatin1String("prepare")) {
            ahead = with.store->prepare(with.path(file), text);
            QVERIFY2(ahead, qPrintable(with.store->error()));
            continue;
        }
        at = at.addSecs(600);
        const bool mine = ahead && ahead->path == with.path(file);
        QVERIFY(with.store->keep(with.path(file), text, KeepReason::Opened, at, mine ? &*ahead : nullptr));
        if (mine) QVERIFY(with.store->dropText(*std::exchange(ahead, std::nullopt)));
        QVERIFY(without.store->keep(without.path(file), text, KeepReason::Opened, at));
    }
    // Nothing is left for the next start to clear away.
    QCOMPARE(with.store->storedBytes(), without.store->storedBytes());
    with.reopen();
    for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙")}) {
        const QString file = QStringLiteral("Book/书/%1.txt").arg(name);
        const QList<VersionInfo> a = with.store->versions(with.chapter(file));
        const QList<VersionInfo> b = without.store->versions(without.chapter(file));
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].at, b[i].at);
            QCOMPARE(a[i].zi, b[i].zi);
            QCOMPARE(a[i].added, b[i].added);
            QCOMPARE(a[i].removed, b[i].removed);
            QCOMPARE(with.store->text(a[i].id), without.store->text(b[i].id));
        }
    }
    QCOMPARE(with.store->storedBytes(), without.store->storedBytes());
}

void TestStore::smallChangesCostLittle_data()
{
    QTest::addColumn<int>("paragraphs");
    QTest::newRow("ordinary chapter") << 3000;
    // Over a megabyte of UTF-8: the whole text is packed faster, the differences rest on it alike.
    QTest::newRow("long chapter") << 8000;
}

void TestStore::smallChangesCostLittle()
{
    QFETCH(int, paragraphs);
    Store s;
    const QString ch = s.path(QStringLiteral("Book/书/长.txt"));
    QVERIFY(s.store->keep(ch, chapterText(0, paragraphs), KeepReason::Opened, kStart));
    const qint64 whole = s.store->storedBytes();
    for (int n = 1; n <= 20; ++n)
        QVERIFY(s.store->keep(ch, chapterText(n, paragraphs), KeepReason::WhileWriting, kStart.addSecs(600 * n)));
    const qint64 twenty = s.store->storedBytes() - whole;
    QVERIFY2(twenty < whole / 2,
             qPrintable(QStringLiteral("whole %1, twenty small changes %2").arg(whole).arg(twenty)));
    s.reopen();
    const QList<VersionInfo> v = s.store->versions(s.chapter(QStringLiteral("Book/书/长.txt")));
    QCOMPARE(v.size(), 21);
    for (int i = 0; i < v.size(); ++i) QCOMPARE(s.store->text(v[i].id), chapterText(20 - i, paragraphs));
    QCOMPARE(v.last().zi, paragraphs * 61 + 3); // sixty hanzi and a full stop a paragraph, and 第0稿
}

void TestStore::followsRenamesMovesAndDeletes_data()
{
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("isChapter");
    QTest::addColumn<QString>("chapterAfter");
    const QString first = QStringLiteral("Book/书/卷一/第一章.txt");
    QTest::newRow("chapter renamed") << first << "Book/书/卷一/第一章.txt"
                                     << "Book/书/卷一/序章.txt" << true << "Book/书/卷一/序章.txt";
    QTest::newRow("volume renamed") << first << "Book/书/卷一"
                                    << "Book/书/上卷" << false << "Book/书/上卷/第一章.txt";
    QTest::newRow("book renamed") << first << "Book/书"
                                  << "Book/新书" << false << "Book/新书/卷一/第一章.txt";
    QTest::newRow("a like-named folder is not followed") << first << "Book/书/卷"
                                                         << "Book/书/卷二" << false << first;
    // Characters past the BMP are two UTF-16 units but one character to SQLite.
    QTest::newRow("volume named past the BMP renamed") << "Book/书/卷😀/第一章.txt"
                                                       << "Book/书/卷😀"
                                                       << "Book/书/vol2" << false << "Book/书/vol2/第一章.txt";
    QTest::newRow("volume in a book named past the BMP renamed")
        << "Book/𠀀书😀/卷一/第一章.txt"
        << "Book/𠀀书😀/卷一"
        << "Book/𠀀书😀/上卷" << false << "Book/𠀀书😀/上卷/第一章.txt";
    QTest::newRow("volume renamed to a name past the BMP") << first << "Book/书/卷一"
                                                           << "Book/书/卷😀" << false << "Book/书/卷😀/第一章.txt";
}

void TestStore::followsRenamesMovesAndDeletes()
{
    QFETCH(QString, chapter);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, isChapter);
    QFETCH(QString, chapterAfter);
    Store s;
    QVERIFY(s.store->keep(s.path(chapter), QStringLiteral("旧稿"), KeepReason::Opened, kStart));
    QVERIFY(s.store->renamed(s.path(from), s.path(to), isChapter));
    QVERIFY(s.store->keep(s.path(chapterAfter), QStringLiteral("新稿"), KeepReason::Leaving, kStart.addSecs(60)));
    const qint64 id = s.chapter(chapterAfter);
    QCOMPARE(s.store->versions(id).size(), 2);
    if (chapterAfter != chapter) QCOMPARE(s.chapter(chapter), -1);

    // Deleted: listed with its versions; a new chapter of the same name starts a history of its own.
    QVERIFY(s.store->deleted(s.path(chapterAfter), kStart.addSecs(120)));
    QCOMPARE(s.chapter(chapterAfter), -1);
    QList<ChapterInfo> gone = s.store->deletedChapters();
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone[0].path, s.path(chapterAfter));
    QCOMPARE(gone[0].versions, 2);
    QCOMPARE(gone[0].deletedAt, kStart.addSecs(120));
    QVERIFY(s.store->keep(s.path(chapterAfter), QStringLiteral("另一章"), KeepReason::Opened, kStart.addSecs(180)));
    QCOMPARE(s.store->versions(s.chapter(chapterAfter)).size(), 1);
    QVERIFY(s.store->undeleted(gone[0].id, s.path(QStringLiteral("Book/草稿箱/回来.txt"))));
    QCOMPARE(s.store->versions(s.chapter(QStringLiteral("Book/草稿箱/回来.txt"))).size(), 2);
    QVERIFY(s.store->deletedChapters().isEmpty());
}

void TestStore::movesWithTheFolder()
{
    TestFolder a;
    TestFolder b;
    {
        HistoryStore store(a.path(QStringLiteral("history.db")), a.root(), QStringLiteral("a"));
        QVERIFY(store.open());
        QVERIFY(
            store.keep(a.path(QStringLiteral("Book/书/章.txt")), QStringLiteral("文字"), KeepReason::Opened, kStart));
    }
    QVERIFY(QFile::copy(a.path(QStringLiteral("history.db")), b.path(QStringLiteral("history.db"))));
    for (const QString& tail : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFile::exists(a.path(QStringLiteral("history.db") + tail)))
            QVERIFY(
                QFile::copy(a.path(QStringLiteral("history.db") + tail), b.path(QStringLiteral("history.db") + tail)));
    HistoryStore store(b.path(QStringLiteral("history.db")), b.root(), QStringLiteral("b"));
    QVERIFY(store.open());
    const std::optional<qint64> id = store.chapterAt(b.path(QStringLiteral("Book/书/章.txt")));
    QVERIFY(id);
    QCOMPARE(store.text(store.versions(*id).value(0).id), QStringLiteral("文字"));
}

void TestStore::retentionRule_data()
{
    // Times of the versions after the newest twenty (which stay whatever their age), newest first,
    // and the places among them that thinning lets go.
    QTest::addColumn<QList<QDateTime>>("older");
    QTest::addColumn<QList<qsizetype>>("dropped");
    const QDateTime now(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
    const auto at = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
    };
    QTest::newRow("none beyond the newest twenty") << QList<QDateTime>{} << QList<qsizetype>{};
    QTest::newRow("the last two days all stay, to the millisecond")
        << QList<QDateTime>{now.addDays(-2), now.addDays(-2), now.addDays(-2).addMSecs(-1),
                            now.addDays(-2).addMSecs(-2)}
        << QList<qsizetype>{3};
    QTest::newRow("one a clock hour up to two weeks")
        << QList<QDateTime>{at(2026, 6, 28, 10, 50), at(2026, 6, 28, 10, 10), at(2026, 6, 28, 9, 59),
                            at(2026, 6, 18, 0, 30), at(2026, 6, 18, 0, 1)}
        << QList<qsizetype>{1, 4};
    QTest::newRow("one a day up to half a year")
        << QList<QDateTime>{at(2026, 5, 31, 23, 0), at(2026, 5, 31, 1, 0), at(2026, 5, 30, 23, 0), at(2026, 1, 1, 9, 0),
                            at(2026, 1, 1, 8, 0)}
        << QList<qsizetype>{1, 4};
    // Weeks are counted from the epoch's Thursday: Thursday 11 to Wednesday 17 December is one.
    QTest::newRow("one a week beyond") << QList<QDateTime>{at(2025, 12, 17, 20, 0), at(2025, 12, 11, 8, 0),
                                                           at(2025, 12, 10, 22, 0)}
                                       << QList<qsizetype>{1};
}

void TestStore::retentionRule()
{
    QFETCH(QList<QDateTime>, older);
    QFETCH(QList<qsizetype>, dropped);
    const QDateTime now(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
    QList<QDateTime> times;
    for (int i = 0; i < HistoryStore::kKeepNewest; ++i) times.append(now.addSecs(-60 * i));
    times += older;
    QList<qsizetype> expected;
    for (const qsizetype i : dropped) expected.append(HistoryStore::kKeepNewest + i);
    QCOMPARE(versionsToThin(times, now), expected);
    // The newest twenty stay whatever their age: of 25 versions in one hour a year ago, the first
    // after them keeps its hour's place and the rest go.
    QList<QDateTime> old;
    for (int i = 0; i < 25; ++i) old.append(now.addYears(-1).addSecs(-i));
    QCOMPARE(versionsToThin(old, now), (QList<qsizetype>{21, 22, 23, 24}));
}

void TestStore::retentionThinsOverMonths_data()
{
    QTest::addColumn<int>("days");         // how long the chapter was edited
    QTest::addColumn<int>("everyMinutes"); // a version this often, during 8 hours a day
    QTest::newRow("a month, every 10 minutes") << 30 << 10;
    QTest::newRow("a year, every two hours") << 365 << 120;
    QTest::newRow("two days only") << 2 << 10;
}

void TestStore::retentionThinsOverMonths()
{
    QFETCH(int, days);
    QFETCH(int, everyMinutes);
    Store s;
    const QString ch = s.path(QStringLiteral("Book/书/章.txt"));
    QDateTime now = kStart;
    int n = 0;
    for (int d = 0; d < days; ++d) {
        for (int m = 0; m < 8 * 60; m += everyMinutes) {
            now = kStart.addDays(d).addSecs(m * 60);
            QVERIFY(s.store->keep(ch, QStringLiteral("第%1稿").arg(++n), KeepReason::WhileWriting, now));
            // Thinned as history does after each version, with the time given in.
            QVERIFY(s.store->thin(s.chapter(QStringLiteral("Book/书/章.txt")), now));
        }
    }
    const QList<VersionInfo> v = s.store->versions(s.chapter(QStringLiteral("Book/书/章.txt")));
    const qint64 hour = 3600;
    const qint64 day = 24 * hour;
    QSet<qint64> hours, daysSeen, weeks;
    int lastTwoDays = 0;
    for (int i = 0; i < v.size(); ++i) {
        const qint64 age = v[i].at.secsTo(now);
        if (i < HistoryStore::kKeepNewest || age <= 2 * day) {
            if (age <= 2 * day) ++lastTwoDays;
            continue;
        }
        const qint64 t = v[i].at.toSecsSinceEpoch();
        // At most one version in each span of its age.
        if (age <= 14 * day) QVERIFY2(!hours.contains(t / hour), qPrintable(v[i].at.toString()));
        else if (age <= 183 * day) QVERIFY2(!daysSeen.contains(t / day), qPrintable(v[i].at.toString()));
        else QVERIFY2(!weeks.contains(t / (7 * day)), qPrintable(v[i].at.toString()));
        if (age <= 14 * day) hours.insert(t / hour);
        else if (age <= 183 * day) daysSeen.insert(t / day);
        else weeks.insert(t / (7 * day));
    }
    // Every version of the last two days, the newest first; the newest twenty always.
    int expectRecent = 0;
    for (int d = 0; d < days; ++d)
        for (int m = 0; m < 8 * 60; m += everyMinutes)
            if (kStart.addDays(d).addSecs(m * 60).secsTo(now) <= 2 * day) ++expectRecent;
    QCOMPARE(lastTwoDays, expectRecent);
    QVERIFY(v.size() >= qMin(n, HistoryStore::kKeepNewest));
    QCOMPARE(s.store->text(v[0].id), QStringLiteral("第%1稿").arg(n));
    // Older spans keep one version each, so nothing the rules keep is missing.
    if (days == 30) QVERIFY2(v.size() > expectRecent + 12 * 8, qPrintable(QString::number(v.size())));
    qInfo("%d versions kept of %d", int(v.size()), n);
}

void TestStore::sizeCapThinsOldestFirst()
{
    Store s;
    const QString a = s.path(QStringLiteral("Book/书/甲.txt"));
    const QString b = s.path(QStringLiteral("Book/书/乙.txt"));
    // Texts unlike each other, so each is stored whole.
    auto unlike = [](int n) {
        QString t;
        QRandomGenerator random(n);
        for (int i = 0; i < 4000; ++i) t += QChar(char16_t(0x4e00 + random.bounded(20000)));
        return t;
    };
    for (int n = 0; n < 10; ++n) QVERIFY(s.store->keep(a, unlike(n), KeepReason::WhileWriting, kStart.addSecs(n * 60)));
    QVERIFY(s.store->keep(b, unlike(100), KeepReason::Opened, kStart.addSecs(5)));
    const qint64 full = s.store->storedBytes();
    QVERIFY(!s.store->lastCapped());
    const std::optional<Thinning> t = s.store->capSize(full / 3, kStart.addDays(1));
    QVERIFY(t);
    QVERIFY(t->versions > 0);
    QVERIFY(s.store->storedBytes() <= full / 3);
    // The oldest went; the newest of each chapter stayed.
    const QList<VersionInfo> va = s.store->versions(s.chapter(QStringLiteral("Book/书/甲.txt")));
    QCOMPARE(s.store->text(va[0].id), unlike(9));
    QCOMPARE(va.size() + t->versions, 10 + 1 - 1);
    QCOMPARE(s.store->versions(s.chapter(QStringLiteral("Book/书/乙.txt"))).size(), 1);
    const auto capped = s.store->lastCapped();
    QVERIFY(capped);
    QCOMPARE(capped->first, kStart.addDays(1));
    QCOMPARE(capped->second, t->versions);
}

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
