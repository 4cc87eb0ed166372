// The count cache kept folder by folder answers for every path it was given, however the rows
// came, and renames and deletes of chapters and folders move or drop exactly what lies below.
#include "stats/countcache.h"

#include <QtTest>

namespace {
// All fields but the second equal n, so the size read back is n, which the "=n" suffixes in the
// expected lists rely on.
CachedCount count(qint64 n) { return CachedCount{n, n * 10, n, n}; }

// The paths the cache answers for, with the size each holds, sorted.
QStringList contents(const CountCache& cache, const QStringList& paths)
{
    // Paths the cache has no entry for are skipped; the output keeps the order of the paths given.
    QStringList out;
    for (const QString& p : paths)
        if (const std::optional<CachedCount> c = cache.value(p)) out << QStringLiteral("%1=%2").arg(p).arg(c->size);
    return out;
}

// Path i holds size i + 1, so 卷/三.txt at index 6 holds 7. 书二, 卷二 and 新书 begin like 书 or 卷, to show
// that folder operations match whole folder names.
const QStringList kAll = {
    QStringLiteral("/s/书/卷/一.txt"),   QStringLiteral("/s/书/卷/二.txt"),   QStringLiteral("/s/书/序.txt"),
    QStringLiteral("/s/书二/卷/一.txt"), QStringLiteral("/s/书/卷二/一.txt"), QStringLiteral("/s/新/一.txt"),
    QStringLiteral("/s/书/卷/三.txt"),   QStringLiteral("/s/新书/卷/一.txt"),
};
} // namespace

class TestCountCache : public QObject {
    Q_OBJECT
private slots:
    void rowsOfAFolderApartStillMeet();
    void folderFindsEveryNameInAnyOrder_data();
    void folderFindsEveryNameInAnyOrder();
    void renamesAndDeletes_data();
    void renamesAndDeletes();
    void earlyReadGoesToItsFileOnce_data();
    void earlyReadGoesToItsFileOnce();
};

void TestCountCache::rowsOfAFolderApartStillMeet()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stats.db"));
    {
        StatsDb db(file);
        QList<QPair<QString, CachedCount>> rows;
        // Each path gets its index plus one as its count.
        for (qsizetype i = 0; i < kAll.size(); ++i) rows.append({kAll[i], count(i + 1)});
        db.storeCounts(rows);
        // Written again, its row goes last: /s/书/卷 comes three times, far apart.
        db.storeCounts({{QStringLiteral("/s/书/卷/一.txt"), count(9)}});
    }
    bool damaged = true;
    // damaged starts true so that the check below shows read cleared it.
    const CountCache cache = CountCache::read(file, &damaged);
    QVERIFY(!damaged);
    // Eight distinct paths: writing one again adds no entry.
    QCOMPARE(cache.size(), kAll.size());
    // The later row wins: 9, not the first write's 1.
    QCOMPARE(cache.value(QStringLiteral("/s/书/卷/一.txt"))->size, 9);
    QCOMPARE(cache.value(QStringLiteral("/s/书/卷/三.txt"))->size, 7);
    // 一, 二 and 三 meet in one folder though their rows lie at positions 0, 1, 6 and last.
    QCOMPARE(cache.folder(QStringLiteral("/s/书/卷"))->size(), 3);
    // A chapter path is not a folder, an unknown name in a known folder has no value, and a folder
    // path has no value.
    QVERIFY(!cache.folder(QStringLiteral("/s/书/卷/一.txt")));
    QVERIFY(!cache.value(QStringLiteral("/s/书/卷/四.txt")));
    QVERIFY(!cache.value(QStringLiteral("/s/书/卷")));
}

void TestCountCache::folderFindsEveryNameInAnyOrder_data()
{
    // Steps on one folder of 60 names put in as 第1章.txt, 第2章.txt, ...: "find" looks every name
    // up in an order, "set" writes names again, "add" adds names after the look-ups began, "drop"
    // removes some; each result is checked against a plain map.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("in order") << QStringList{"find order"};
    QTest::newRow("backwards") << QStringList{"find backwards"};
    QTest::newRow("every third, twice") << QStringList{"find thirds", "find thirds"};
    QTest::newRow("new names after a search") << QStringList{"find backwards", "add", "find order", "find backwards"};
    QTest::newRow("names dropped") << QStringList{"find thirds", "drop", "find order", "add", "find backwards"};
    QTest::newRow("names written again") << QStringList{"set", "find order", "drop", "set", "find thirds"};
}

void TestCountCache::folderFindsEveryNameInAnyOrder()
{
    QFETCH(QStringList, steps);
    auto name = [](int i) { return QStringLiteral("第%1章.txt").arg(i); };
    CountCache cache;
    QHash<QString, CachedCount> expected;
    // made is both how many names exist and the index of the next one.
    int made = 0;
    // Each new name gets made + 1 as its count, so 第0章.txt holds 1, and it is mirrored in the
    // plain map under its bare name.
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i, ++made) {
            cache.insert(QStringLiteral("/s/书/") + name(made), count(made + 1));
            expected.insert(name(made), count(made + 1));
        }
    };
    add(60);
    for (const QString& step : std::as_const(steps)) {
        QList<int> order;
        // Indexes made to made + 2 were never inserted, so find must answer nothing for them.
        for (int i = 0; i < made + 3; ++i) order << i; // three names never there
        if (step == QLatin1String("find backwards")) std::reverse(order.begin(), order.end());
        // Takes 0, 3, 6, … then 1, 4, … then 2, 5, …; for 63 indexes that is three passes of 21,
        // each index once.
        if (step == QLatin1String("find thirds")) {
            QList<int> thirds;
            for (int start = 0; start < 3; ++start)
                for (int i = start; i < order.size(); i += 3) thirds << order.at(i);
            order = thirds;
        }
        if (step.startsWith(QLatin1String("find"))) {
            // The folder is fetched again at each find step instead of being kept from an earlier
            // step.
            const CountCache::Folder* folder = cache.folder(QStringLiteral("/s/书"));
            QVERIFY(folder);
            QCOMPARE(folder->size(), expected.size());
            for (const int i : std::as_const(order)) {
                const CachedCount* got = folder->find(name(i));
                QVERIFY2(bool(got) == expected.contains(name(i)), qPrintable(name(i)));
                // Values are compared too, so a count rewritten by set must show its new value.
                if (got) QCOMPARE(*got, expected.value(name(i)));
            }
        } else if (step == QLatin1String("add")) {
            add(40); // enough to move the names' string
        } else if (step == QLatin1String("drop")) {
            // Removes indexes 1, 5, 9, …; with made at 60, that is fifteen names.
            for (int i = 1; i < made; i += 4) {
                cache.removeChapter(QStringLiteral("/s/书/") + name(i));
                expected.remove(name(i));
            }
        } else if (step == QLatin1String("set")) {
            // Rewrites every other name from the top: with made at 60, indexes 59, 57, … 1, so
            // 第59章.txt gets 1059. These odd indexes include every name dropped before, which puts
            // them back.
            for (int i = made - 1; i >= 0; i -= 2) {
                cache.insert(QStringLiteral("/s/书/") + name(i), count(1000 + i));
                expected.insert(name(i), count(1000 + i));
            }
        }
    }
}

void TestCountCache::renamesAndDeletes_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");
    // The chapter moves into the existing folder 卷二 and keeps its count 2.
    QTest::newRow("chapter renamed") << "rename chapter"
                                     << "/s/书/卷/二.txt"
                                     << "/s/书/卷二/二.txt"
                                     << QStringList{"/s/书/卷/一.txt=1",   "/s/书/序.txt=3",     "/s/书二/卷/一.txt=4",
                                                    "/s/书/卷二/一.txt=5", "/s/新/一.txt=6",     "/s/书/卷/三.txt=7",
                                                    "/s/新书/卷/一.txt=8", "/s/书/卷二/二.txt=2"};
    // 书二 and 卷二 only begin like the folder; they stay.
    QTest::newRow("folder renamed") << "rename folder"
                                    << "/s/书"
                                    << "/s/新书"
                                    << QStringList{"/s/书二/卷/一.txt=4", "/s/新/一.txt=6",   "/s/新书/卷/一.txt=1",
                                                   "/s/新书/卷/二.txt=2", "/s/新书/序.txt=3", "/s/新书/卷二/一.txt=5",
                                                   "/s/新书/卷/三.txt=7"};
    // Only 卷 moves; 卷二, 书二/卷 and 新书/卷 keep their places.
    QTest::newRow("volume renamed") << "rename folder"
                                    << "/s/书/卷"
                                    << "/s/书/上卷"
                                    << QStringList{"/s/书/序.txt=3",      "/s/书二/卷/一.txt=4", "/s/书/卷二/一.txt=5",
                                                   "/s/新/一.txt=6",      "/s/新书/卷/一.txt=8", "/s/书/上卷/一.txt=1",
                                                   "/s/书/上卷/二.txt=2", "/s/书/上卷/三.txt=7"};
    QTest::newRow("chapter deleted") << "delete chapter"
                                     << "/s/书/序.txt"
                                     << ""
                                     << QStringList{"/s/书/卷/一.txt=1",   "/s/书/卷/二.txt=2", "/s/书二/卷/一.txt=4",
                                                    "/s/书/卷二/一.txt=5", "/s/新/一.txt=6",    "/s/书/卷/三.txt=7",
                                                    "/s/新书/卷/一.txt=8"};
    QTest::newRow("folder deleted") << "delete folder"
                                    << "/s/书"
                                    << ""
                                    << QStringList{"/s/书二/卷/一.txt=4", "/s/新/一.txt=6", "/s/新书/卷/一.txt=8"};
}

void TestCountCache::renamesAndDeletes()
{
    QFETCH(QString, op);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    CountCache cache;
    // Every case starts from the same eight entries.
    for (qsizetype i = 0; i < kAll.size(); ++i) cache.insert(kAll[i], count(i + 1));
    if (op == QLatin1String("rename chapter")) cache.renameChapter(from, to);
    else if (op == QLatin1String("rename folder")) cache.renameFolder(from, to);
    else if (op == QLatin1String("delete chapter")) cache.removeChapter(from);
    else cache.removeFolder(from);
    // Old and new paths are both probed, so an entry left at its old place would show up.
    QStringList everywhere = kAll;
    for (const QString& e : expected) everywhere << e.section(QLatin1Char('='), 0, 0);
    everywhere.removeDuplicates();
    QStringList got = contents(cache, everywhere);
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
    // The size check catches entries under paths that were not probed.
    QCOMPARE(cache.size(), expected.size());
}

void TestCountCache::earlyReadGoesToItsFileOnce_data()
{
    QTest::addColumn<QString>("asked"); // the file the taker asks for, below the folder
    QTest::addColumn<bool>("given");
    QTest::newRow("its file") << "stats.db" << true;
    // The path passes through a sub folder and back up to the same file, and it must still be
    // matched.
    QTest::newRow("its file by another way") << "./sub/../stats.db" << true;
    QTest::newRow("another file") << "other.db" << false;
}

void TestCountCache::earlyReadGoesToItsFileOnce()
{
    QFETCH(QString, asked);
    QFETCH(bool, given);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stats.db"));
    {
        StatsDb db(file);
        db.storeCounts({{kAll.at(0), count(5)}, {kAll.at(1), count(6)}});
    }
    // The read starts before anything asks for it; takeEarly hands it over only for that file.
    CacheRead::startEarly(file);
    std::unique_ptr<CacheRead> read = CacheRead::takeEarly(dir.filePath(asked));
    QCOMPARE(bool(read), given);
    // Taken or dropped, it is gone.
    QVERIFY(!CacheRead::takeEarly(file));
    if (!read) return;
    bool damaged = true;
    const CountCache cache = read->take(&damaged);
    QVERIFY(!damaged);
    QCOMPARE(contents(cache, kAll),
             (QStringList{kAll.at(0) + QStringLiteral("=5"), kAll.at(1) + QStringLiteral("=6")}));
}

// Starts only a QCoreApplication; these tests need no GUI.
QTEST_GUILESS_MAIN(TestCountCache)
#include "test_countcache.moc"
