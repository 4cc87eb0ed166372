// Finding across chapters: the matcher's places and replacements as a table, and the threaded
// search over real chapter files in every encoding and line-end style the editor opens, checked
// against the places the test itself put the name.
#include "book/search.h"
#include "support/testfolder.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {
struct Place {
    int line;
    qsizetype column;
    bool operator==(const Place&) const = default;
};

struct Finished {
    QList<ChapterHits> hits;
    SearchSummary summary;
};

Finished runSearch(const QList<ChapterRef>& chapters, const SearchQuery& query, bool cancelAtOnce = false)
{
    BookSearch search;
    Finished out;
    QObject::connect(&search, &BookSearch::found, &search, [&](const QList<ChapterHits>& hits) { out.hits += hits; });
    bool done = false;
    QObject::connect(&search, &BookSearch::finished, &search, [&](const SearchSummary& s) {
        out.summary = s;
        done = true;
    });
    QString error;
    if (!search.start(chapters, query, &error)) qFatal("search refused: %s", qPrintable(error));
    if (cancelAtOnce) search.cancel();
    if (!QTest::qWaitFor([&] { return done; }, 20000)) qFatal("search did not finish");
    return out;
}

// Made-up prose from characters the name does not use, so the name is only where the test puts it.
QString prose(QRandomGenerator& random, int length)
{
    static const QString alphabet = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏，。");
    QString out;
    for (int i = 0; i < length; ++i) out += alphabet.at(random.bounded(int(alphabet.size())));
    return out;
}
} // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void matcher_data();
    void matcher();
    void contextIsCutAroundTheMatch();
    void badPatternsRefused();
    void realChaptersAgainstPlacesPut();
    void everyEncodingAndLineEnd_data();
    void everyEncodingAndLineEnd();
    void unreadableChapterListedNotFatal();
    void cancelStopsAndKeepsOrder();
    void placesListedAreBoundedCountsAreNot();
    void replaceChecksChapterUnchanged();
};

void TestSearch::matcher_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("places"); // line:column,...
    QTest::addColumn<QString>("replaced");
    auto row = [](const char* name, const char* text, const char* pattern, bool regex, bool cs, const char* places,
                  const char* replaced) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(pattern) << regex << cs
                            << QString::fromUtf8(places) << QString::fromUtf8(replaced);
    };
    row("plain", "林风来了\r\n林风走了", "林风", false, true, "0:0,1:0", "<林风>来了\r\n<林风>走了");
    row("lf and cr lines", "甲\n乙林风\r丙林风", "林风", false, true, "1:1,2:1", "甲\n乙<林风>\r丙<林风>");
    row("no overlap", "哈哈哈", "哈哈", false, true, "0:0", "<哈哈>哈");
    row("case", "Lin lin LIN", "lin", false, false, "0:0,0:4,0:8", "<lin> <lin> <lin>");
    row("case sensitive", "Lin lin LIN", "lin", false, true, "0:4", "Lin <lin> LIN");
    row("regex group", "第1章 第22章", "第(\\d+)章", true, true, "0:0,0:4", "<第1章> <第22章>");
    row("regex never across lines", "甲\r\n乙", "甲\\s+乙", true, true, "", "甲\r\n乙");
    row("regex empty match skipped", "甲乙", "x*", true, true, "", "甲乙");
    row("beyond the bmp", "𠀀林风𠀀林风", "林风", false, true, "0:2,0:6", "𠀀<林风>𠀀<林风>");
    row("regex chinese class", "他说：好。她说：行。", "\\p{Han}说", true, true, "0:0,0:5", "<他说>：好。<她说>：行。");
}

void TestSearch::matcher()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, places);
    QFETCH(QString, replaced);
    // Regular expressions put each match in brackets; plain queries the pattern.
    const SearchQuery query{pattern, regex, caseSensitive,
                            regex ? QStringLiteral("<\\0>") : QStringLiteral("<%1>").arg(pattern)};
    const Matcher matcher(query);
    QVERIFY(matcher.isValid());
    ChapterHits hits;
    hits.matches = matcher.find(text, &hits.count);
    QStringList got;
    for (const Match& m : hits.matches) {
        got << QStringLiteral("%1:%2").arg(m.line).arg(m.column);
        QCOMPARE(m.context.mid(m.contextAt, m.length), m.matched);
    }
    QCOMPARE(got.join(u','), places);
    QCOMPARE(hits.count, int(hits.matches.size()));
    int n = 0;
    QCOMPARE(matcher.replace(text, hits, {}, &n).value_or(QStringLiteral("(changed)")), replaced);
    QCOMPARE(n, hits.count);
}

void TestSearch::contextIsCutAroundTheMatch()
{
    QRandomGenerator random(1);
    const QString before = prose(random, 100), after = prose(random, 100);
    const QString text =
        QStringLiteral("第一行\r\n") + before + QStringLiteral("林风") + after + QStringLiteral("\r\n末行");
    int count = 0;
    const QList<Match> found = Matcher(SearchQuery{.pattern = QStringLiteral("林风")}).find(text, &count);
    QCOMPARE(found.size(), 1);
    const Match& m = found.first();
    QCOMPARE(m.line, 1);
    QCOMPARE(m.column, 100);
    QCOMPARE(m.context, before.right(kContextChars) + QStringLiteral("林风") + after.left(kContextChars));
    QCOMPARE(m.contextAt, kContextChars);
}

void TestSearch::badPatternsRefused()
{
    BookSearch search;
    QString error;
    QVERIFY(!search.start({}, SearchQuery{.pattern = QString()}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!search.start({}, SearchQuery{.pattern = QStringLiteral("(林"), .regex = true}, &error));
    QVERIFY2(error.contains(QStringLiteral("正则表达式有误")), qPrintable(error));
    QVERIFY(!search.isRunning());
}

void TestSearch::realChaptersAgainstPlacesPut()
{
    TestFolder folder;
    QRandomGenerator random(19);
    QList<ChapterRef> chapters;
    QHash<QString, QList<Place>> put;
    int total = 0;
    for (int c = 0; c < 300; ++c) {
        QStringList lines;
        QList<Place> places;
        const int lineCount = 5 + random.bounded(30);
        for (int l = 0; l < lineCount; ++l) {
            QString line = prose(random, random.bounded(200));
            const int names = random.bounded(100) < 20 ? 1 + random.bounded(3) : 0;
            for (int k = 0; k < names; ++k) {
                const int at = random.bounded(int(line.size()) + 1);
                line.insert(at, QStringLiteral("林风"));
            }
            // The places as the line now holds them, found independently of the matcher.
            for (qsizetype at = line.indexOf(QStringLiteral("林风")); at >= 0;
                 at = line.indexOf(QStringLiteral("林风"), at + 2))
                places.append({l, at});
            lines << line;
        }
        const QString title = QStringLiteral("书\\第%1章").arg(c + 1);
        const QString relative = QStringLiteral("Book/书/第%1章.txt").arg(c + 1);
        folder.write(relative, gbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        chapters.append({folder.path(relative), title});
        if (!places.isEmpty()) put.insert(title, places);
        total += int(places.size());
    }
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("林风")});
    QCOMPARE(f.summary.matches, total);
    QCOMPARE(f.summary.chapters, int(put.size()));
    QCOMPARE(f.summary.searched, 300);
    QVERIFY(!f.summary.cancelled);
    int previous = -1;
    int sum = 0;
    for (const ChapterHits& h : f.hits) {
        QVERIFY(h.index > previous); // tree order
        previous = h.index;
        QList<Place> got;
        for (const Match& m : h.matches) got.append({m.line, m.column});
        QCOMPARE(got, put.value(h.chapter.title));
        QCOMPARE(h.count, int(got.size()));
        sum += h.count;
    }
    QCOMPARE(sum, total);
}

void TestSearch::everyEncodingAndLineEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("places");
    const QString text = QStringLiteral("开头\r\n林风说：“𠀀林风”\r\n\r\n末尾林风\r\n");
    QString lf = text;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString cr = lf;
    cr.replace(u'\n', u'\r');
    const QString places = QStringLiteral("1:0,1:7,3:2");
    QTest::newRow("gbk cr lf") << gbk(text) << places;
    QTest::newRow("gbk lf") << gbk(lf) << places;
    QTest::newRow("gbk cr") << gbk(cr) << places;
    QTest::newRow("utf-8") << text.toUtf8() << places;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + lf.toUtf8() << places;
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("utf-16") << utf16 << places;
}

void TestSearch::everyEncodingAndLineEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, places);
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/章.txt"), bytes);
    const Finished f = runSearch({{folder.path(QStringLiteral("Book/书/章.txt")), QStringLiteral("书\\章")}},
                                 SearchQuery{.pattern = QStringLiteral("林风")});
    QCOMPARE(f.hits.size(), 1);
    QStringList got;
    for (const Match& m : f.hits.first().matches) got << QStringLiteral("%1:%2").arg(m.line).arg(m.column);
    QCOMPARE(got.join(u','), places);
}

void TestSearch::unreadableChapterListedNotFatal()
{
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("林风")));
    folder.mkdir(QStringLiteral("Book/书"));
    QVERIFY(::mkfifo(qPrintable(folder.path(QStringLiteral("Book/书/管道.txt"))), 0600) == 0);
    folder.write(QStringLiteral("Book/书/丙.txt"), gbk(QStringLiteral("又是林风")));
    const QList<ChapterRef> chapters{
        {folder.path(QStringLiteral("Book/书/甲.txt")), QStringLiteral("书\\甲")},
        {folder.path(QStringLiteral("Book/书/管道.txt")), QStringLiteral("书\\管道")},
        {folder.path(QStringLiteral("Book/书/没有.txt")), QStringLiteral("书\\没有")},
        {folder.path(QStringLiteral("Book/书/丙.txt")), QStringLiteral("书\\丙")},
    };
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("林风")});
    QCOMPARE(f.summary.matches, 2);
    QCOMPARE(f.summary.unreadable, 2);
    QCOMPARE(f.hits.size(), 4);
    QVERIFY(f.hits.at(1).error.contains(QStringLiteral("不是普通文件")));
    QVERIFY(!f.hits.at(2).error.isEmpty());
}

void TestSearch::cancelStopsAndKeepsOrder()
{
    TestFolder folder;
    QList<ChapterRef> chapters;
    for (int i = 0; i < 2000; ++i) {
        const QString relative = QStringLiteral("Book/书/%1.txt").arg(i);
        folder.write(relative, gbk(QStringLiteral("林风\r\n").repeated(50)));
        chapters.append({folder.path(relative), QString::number(i)});
    }
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("林风")}, true);
    QVERIFY(f.summary.cancelled);
    QVERIFY(f.summary.searched < 2000);
    // What came before the cancel is a complete prefix of the book, in order.
    for (int i = 0; i < f.hits.size(); ++i) {
        QCOMPARE(f.hits.at(i).index, i);
        QCOMPARE(f.hits.at(i).count, 50);
    }
    QCOMPARE(f.summary.matches, int(f.hits.size()) * 50);
}

void TestSearch::placesListedAreBoundedCountsAreNot()
{
    TestFolder folder;
    QList<ChapterRef> chapters;
    const int perChapter = kMaxShownPerChapter + 200;
    const int chapterCount = kMaxShownInAll / kMaxShownPerChapter + 5;
    for (int i = 0; i < chapterCount; ++i) {
        const QString relative = QStringLiteral("Book/书/%1.txt").arg(i);
        folder.write(relative, gbk(QStringLiteral("的\r\n").repeated(perChapter)));
        chapters.append({folder.path(relative), QString::number(i)});
    }
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("的")});
    QCOMPARE(f.summary.matches, perChapter * chapterCount);
    QCOMPARE(f.hits.size(), chapterCount);
    int listed = 0;
    for (const ChapterHits& h : f.hits) {
        QCOMPARE(h.count, perChapter);
        QVERIFY(h.matches.size() <= kMaxShownPerChapter);
        listed += int(h.matches.size());
    }
    QCOMPARE(listed, kMaxShownInAll);
    // The first chapters in tree order keep their places.
    QCOMPARE(f.hits.first().matches.size(), kMaxShownPerChapter);
    QVERIFY(f.hits.last().matches.isEmpty());
}

void TestSearch::replaceChecksChapterUnchanged()
{
    const QString text = QStringLiteral("林风\r\n甲林风乙林风");
    const SearchQuery query{QStringLiteral("林风"), false, true, QStringLiteral("林枫")};
    const Matcher matcher(query);
    ChapterHits hits;
    hits.matches = matcher.find(text, &hits.count);
    QCOMPARE(hits.count, 3);
    int n = 0;
    // One unticked place stays.
    QCOMPARE(matcher.replace(text, hits, {{1, 1}}, &n), QStringLiteral("林枫\r\n甲林风乙林枫"));
    QCOMPARE(n, 2);
    // A text that changed since: a match moved, one more, one fewer.
    QVERIFY(!matcher.replace(QStringLiteral("新林风\r\n甲林风乙林风"), hits, {}, &n));
    QVERIFY(!matcher.replace(text + QStringLiteral("林风"), hits, {}, &n));
    QVERIFY(!matcher.replace(QStringLiteral("林风\r\n甲林风乙"), hits, {}, &n));
}

QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
