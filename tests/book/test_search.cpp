// Finding across chapters: the matcher's places and replacements as a table, and the threaded
// search over real chapter files in every encoding and line-end style the editor opens, checked
// against the places the test itself put the name.
#include "book/search.h"
#include "support/testfolder.h"
#include "works/entry.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {
// A line and column pair. The defaulted == lets two QList<Place> be compared with QCOMPARE when
// the places found are checked against the places the test put.
struct Place {
    int line;
    qsizetype column;
    bool operator==(const Place&) const = default;
};

// Holds everything one BookSearch delivered. hits is every found batch joined in arrival order,
// and summary is the value passed to finished.
struct Finished {
    QList<ChapterHits> hits;
    SearchSummary summary;
};

// Runs one BookSearch to the end. It connects found and finished, starts the search, may cancel
// straight away, then spins the event loop until finished arrives or 20 seconds pass. A refused
// start or a timeout stops the whole test run with qFatal instead of failing one row. Both
// connections use &search as context, so the lambdas that capture locals are cut off when search
// is destroyed on return.
Finished runSearch(const QList<Works::ChapterRef>& chapters, const SearchQuery& query, bool cancelAtOnce = false)
{
    BookSearch search;
    Finished out;
    // found can fire several times, so each batch is appended. Callers check tree order on the
    // joined list.
    QObject::connect(&search, &BookSearch::found, &search, [&](const QList<ChapterHits>& hits) { out.hits += hits; });
    bool done = false;
    QObject::connect(&search, &BookSearch::finished, &search, [&](const SearchSummary& s) {
        out.summary = s;
        done = true;
    });
    QString error;
    if (!search.start(chapters, query, &error)) qFatal("search refused: %s", qPrintable(error));
    // The cancel is issued before the event loop has run even once. finished must still come
    // through qWaitFor below, or the call hangs until the timeout.
    if (cancelAtOnce) search.cancel();
    // qWaitFor keeps processing events while it polls done. Without that, neither signal could be
    // delivered to this thread.
    if (!QTest::qWaitFor([&] { return done; }, 20000)) qFatal("search did not finish");
    return out;
}

// Made-up prose from characters the name does not use, so the name is only where the test puts it.
QString prose(QRandomGenerator& random, int length)
{
    // Every character here is in the BMP and takes one QChar, so offsets the test computes in a
    // line are also its columns. None of them is 林 or 风.
    static const QString alphabet = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏，。");
    QString out;
    // bounded(n) returns 0..n-1, so every index is valid. A fixed seed gives the same prose on
    // every run.
    for (int i = 0; i < length; ++i) out += alphabet.at(random.bounded(int(alphabet.size())));
    return out;
}
} // namespace

// Each private slot is a QTest test function. A slot ending in _data fills the table for the test
// of the same name, which runs once per row.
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
    void agreesWithLinesSearchedOneByOne_data();
    void agreesWithLinesSearchedOneByOne();
    void patternsAlikeInEveryLineEnd_data();
    void patternsAlikeInEveryLineEnd();
    void replacementText_data();
    void replacementText();
    void badReplacementsRefused_data();
    void badReplacementsRefused();
    void engineGivingUpIsReported_data();
    void engineGivingUpIsReported();
    void cancelInsideSlowChapter();
    void stopFlagEndsScanBetweenLines();
    void misencodedChaptersListedAsLeftOut();
    void fitsEncoding_data();
    void fitsEncoding();
    void previewMarksReplacementsBeyondGbk();
};

void TestSearch::matcher_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("places"); // line:column,...
    QTest::addColumn<QString>("replaced");
    // Turns UTF-8 literals into QString for each column, so the rows can be written as plain C
    // strings.
    auto row = [](const char* name, const char* text, const char* pattern, bool regex, bool cs, const char* places,
                  const char* replaced) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(pattern) << regex << cs
                            << QString::fromUtf8(places) << QString::fromUtf8(replaced);
    };
    row("plain", "林风来了\r\n林风走了", "林风", false, true, "0:0,1:0", "<林风>来了\r\n<林风>走了");
    row("lf and cr lines", "甲\n乙林风\r丙林风", "林风", false, true, "1:1,2:1", "甲\n乙<林风>\r丙<林风>");
    // The scan resumes after a match. 哈哈哈 gives one match at column 0, and the third 哈 alone is
    // too short to match.
    row("no overlap", "哈哈哈", "哈哈", false, true, "0:0", "<哈哈>哈");
    // With case sensitivity off, Lin, lin and LIN all match at columns 0, 4 and 8. The replacement
    // is built from the pattern, so each one becomes <lin>.
    row("case", "Lin lin LIN", "lin", false, false, "0:0,0:4,0:8", "<lin> <lin> <lin>");
    row("case sensitive", "Lin lin LIN", "lin", false, true, "0:4", "Lin <lin> LIN");
    row("regex group", "第1章 第22章", "第(\\d+)章", true, true, "0:0,0:4", "<第1章> <第22章>");
    // \s+ would have to take the CR LF. Matches never reach across a break, so nothing is found
    // and the text is unchanged.
    row("regex never across lines", "甲\r\n乙", "甲\\s+乙", true, true, "", "甲\r\n乙");
    // x* matches empty at every position. Empty matches are never reported, so there are no places
    // and no replacement.
    row("regex empty match skipped", "甲乙", "x*", true, true, "", "甲乙");
    // 𠀀 is a surrogate pair of two QChar, so columns count UTF-16 units. In 𠀀林风𠀀林风 the two names
    // start at columns 2 and 6.
    row("beyond the bmp", "𠀀林风𠀀林风", "林风", false, true, "0:2,0:6", "𠀀<林风>𠀀<林风>");
    // In 他说：好。她说：行。, 他说 starts at column 0. Then ：好。 takes columns 2 to 4, so 她说 starts at column
    // 5.
    row("regex chinese class", "他说：好。她说：行。", "\\p{Han}说", true, true, "0:0,0:5", "<他说>：好。<她说>：行。");
    // At column 0, x* matches empty and is skipped. At column 1 the longer match x is taken and
    // reported as 0:1.
    row("regex longer match where an empty one starts", "ax", "x*", true, true, "0:1", "a<x>");
    row("regex unclosed quote before", "“第一段。\r\n“第二段。”", "“[^”]*”", true, true, "1:0",
        "“第一段。\r\n<“第二段。”>");
    row("regex repeat up to the line end", "甲乙，丙\r\n丁", "([^，])+", true, true, "0:0,0:3,1:0",
        "<甲乙>，<丙>\r\n<丁>");
    // In matcher() the ¤ becomes U+DC81 and sits between the first 林 and 风, so only the second
    // pair, at column 3, matches.
    row("regex stray byte in the line", "林¤风林风", "林风", true, true, "0:3", "林¤风<林风>");
    row("regex lookbehind not across lines", "甲乙\n丙乙丙", "(?<=乙)丙", true, true, "1:2", "甲乙\n丙乙<丙>");
    row("regex quote left open then closed ones", "“甲”“乙\r\n丙”“丁”", "“[^”]*”", true, true, "0:0,1:2",
        "<“甲”>“乙\r\n丙”<“丁”>");
    row("regex match would start at a break", "甲\r\n 林", "\\s+林", true, true, "1:0", "甲\r\n< 林>");
    row("regex lead then repeat", "林林林风\r\n林", "林+风?", true, true, "0:0,1:0", "<林林林风>\r\n<林>");
}

// For each row it finds all places and checks that each match's context slice equals the matched
// text. It compares the places, then replaces every place and expects the table's text with n
// equal to the match count.
void TestSearch::matcher()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, places);
    QFETCH(QString, replaced);
    // ¤ stands for a byte no encoding knew, kept as U+DC80 + byte.
    text.replace(u'¤', QChar(0xDC81));
    replaced.replace(u'¤', QChar(0xDC81));
    // Regular expressions put each match in brackets; plain queries the pattern.
    const SearchQuery query{pattern, regex, caseSensitive,
                            regex ? QStringLiteral("<\\0>") : QStringLiteral("<%1>").arg(pattern)};
    const Matcher matcher(query);
    QVERIFY(matcher.isValid());
    ChapterHits hits;
    // find returns the listed matches and writes the total through the pointer. With these short
    // texts the two must agree.
    hits.matches = matcher.find(text, &hits.count);
    QStringList got;
    for (const Match& m : hits.matches) {
        got << QStringLiteral("%1:%2").arg(m.line).arg(m.column);
        // contextAt is the offset of the match inside context, so a slice of length there must
        // give back matched.
        QCOMPARE(m.context.mid(m.contextAt, m.length), m.matched);
    }
    QCOMPARE(got.join(u','), places);
    QCOMPARE(hits.count, int(hits.matches.size()));
    int n = 0;
    // An empty set means no place is left unticked. A refused replace returns no value, and it is
    // shown as (changed) so a refusal reads plainly in the mismatch.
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
    // Context keeps kContextChars characters on each side of the match. The expected value is the
    // tail of before, the name, and the head of after, and the match then starts at kContextChars.
    QCOMPARE(m.context, before.right(kContextChars) + QStringLiteral("林风") + after.left(kContextChars));
    QCOMPARE(m.contextAt, kContextChars);
}

// Both refusals come from start itself, before any chapter is read: an empty pattern, and a regex
// with an unclosed group. The regex error must carry its message.
void TestSearch::badPatternsRefused()
{
    BookSearch search;
    QString error;
    QVERIFY(!search.start({}, SearchQuery{.pattern = QString()}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!search.start({}, SearchQuery{.pattern = QStringLiteral("(林"), .regex = true}, &error));
    QVERIFY2(error.contains(QStringLiteral("正则表达式有误")), qPrintable(error));
    // A refused start must leave no search running.
    QVERIFY(!search.isRunning());
}

void TestSearch::realChaptersAgainstPlacesPut()
{
    TestFolder folder;
    QRandomGenerator random(19);
    QList<Works::ChapterRef> chapters;
    QHash<QString, QList<Place>> put;
    int total = 0;
    // 300 chapters, each with 5 to 34 lines of prose. About one line in five gets 1 to 3 names
    // inserted.
    for (int c = 0; c < 300; ++c) {
        QStringList lines;
        QList<Place> places;
        const int lineCount = 5 + random.bounded(30);
        for (int l = 0; l < lineCount; ++l) {
            QString line = prose(random, random.bounded(200));
            const int names = random.bounded(100) < 20 ? 1 + random.bounded(3) : 0;
            for (int k = 0; k < names; ++k) {
                // A later insert can land inside an earlier name. 林 + 林风 + 风 leaves one name at
                // column 1, not two, so places are taken from the finished line.
                const int at = random.bounded(int(line.size()) + 1);
                line.insert(at, QStringLiteral("林风"));
            }
            // The places as the line now holds them, found independently of the matcher.
            for (qsizetype at = line.indexOf(QStringLiteral("林风")); at >= 0;
                 at = line.indexOf(QStringLiteral("林风"), at + 2))
                places.append({l, at});
            lines << line;
        }
        // Titles use a backslash between book and chapter, and they key the expected places in
        // put.
        const QString title = QStringLiteral("书\\第%1章").arg(c + 1);
        const QString relative = QStringLiteral("Book/书/第%1章.txt").arg(c + 1);
        // Each chapter is written through gbk(), with CR LF breaks and a final CR LF, as the
        // search would read it from disk.
        folder.write(relative, gbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        chapters.append({folder.path(relative), title});
        // Chapters without a name stay out of put, so its size is the number of chapters with
        // matches. put.value still yields an empty list for them.
        if (!places.isEmpty()) put.insert(title, places);
        total += int(places.size());
    }
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("林风")});
    QCOMPARE(f.summary.matches, total);
    QCOMPARE(f.summary.chapters, int(put.size()));
    // searched counts every chapter read, with or without matches.
    QCOMPARE(f.summary.searched, 300);
    QVERIFY(!f.summary.cancelled);
    int previous = -1;
    int sum = 0;
    for (const ChapterHits& h : f.hits) {
        // index is the chapter's position in the list passed to start. Strictly rising means
        // batches come in list order, with no repeats.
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
    // The CR form is made from the LF form, so no CR LF is left to become a double break.
    cr.replace(u'\n', u'\r');
    const QString places = QStringLiteral("1:0,1:7,3:2");
    QTest::newRow("gbk cr lf") << gbk(text) << places;
    QTest::newRow("gbk lf") << gbk(lf) << places;
    QTest::newRow("gbk cr") << gbk(cr) << places;
    QTest::newRow("utf-8") << text.toUtf8() << places;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + lf.toUtf8() << places;
    // A little-endian BOM, then the string's UTF-16 code units copied as they lie in memory, with
    // CR LF breaks.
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

// Four chapters: a normal file, a named pipe, a path that does not exist, and another normal file.
// The search must list the two failures and go on.
void TestSearch::unreadableChapterListedNotFatal()
{
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("林风")));
    folder.mkdir(QStringLiteral("Book/书"));
    // mkfifo makes a named pipe at a .txt path. The search is expected to turn it down as not a
    // regular file instead of reading from it.
    QVERIFY(::mkfifo(qPrintable(folder.path(QStringLiteral("Book/书/管道.txt"))), 0600) == 0);
    folder.write(QStringLiteral("Book/书/丙.txt"), gbk(QStringLiteral("又是林风")));
    const QList<Works::ChapterRef> chapters{
        {folder.path(QStringLiteral("Book/书/甲.txt")), QStringLiteral("书\\甲")},
        {folder.path(QStringLiteral("Book/书/管道.txt")), QStringLiteral("书\\管道")},
        {folder.path(QStringLiteral("Book/书/没有.txt")), QStringLiteral("书\\没有")},
        {folder.path(QStringLiteral("Book/书/丙.txt")), QStringLiteral("书\\丙")},
    };
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("林风")});
    // 甲 and 丙 hold one name each. The pipe and the missing file count as unreadable.
    QCOMPARE(f.summary.matches, 2);
    QCOMPARE(f.summary.unreadable, 2);
    // Every chapter, failed or not, gets its own entry. Entries 1 and 2 are the pipe and the
    // missing file, each with its error text.
    QCOMPARE(f.hits.size(), 4);
    QVERIFY(f.hits.at(1).error.contains(QStringLiteral("不是普通文件")));
    QVERIFY(!f.hits.at(2).error.isEmpty());
}

void TestSearch::cancelStopsAndKeepsOrder()
{
    TestFolder folder;
    QList<Works::ChapterRef> chapters;
    for (int i = 0; i < 2000; ++i) {
        const QString relative = QStringLiteral("Book/书/%1.txt").arg(i);
        // 50 lines of one name each, so any chapter that was searched reports exactly 50.
        folder.write(relative, gbk(QStringLiteral("林风\r\n").repeated(50)));
        chapters.append({folder.path(relative), QString::number(i)});
    }
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("林风")}, true);
    QVERIFY(f.summary.cancelled);
    QVERIFY(f.summary.searched < 2000);
    // What came before the cancel is a complete prefix of the book, in order.
    for (int i = 0; i < f.hits.size(); ++i) {
        // Index equal to position means no chapter was skipped before the cancel took hold. A
        // count of 50 means no chapter is reported half done.
        QCOMPARE(f.hits.at(i).index, i);
        QCOMPARE(f.hits.at(i).count, 50);
    }
    QCOMPARE(f.summary.matches, int(f.hits.size()) * 50);
}

void TestSearch::placesListedAreBoundedCountsAreNot()
{
    TestFolder folder;
    QList<Works::ChapterRef> chapters;
    // Each chapter holds 200 more matches than one chapter may list.
    const int perChapter = kMaxShownPerChapter + 200;
    // With integer division, chapterCount × kMaxShownPerChapter still exceeds kMaxShownInAll by
    // more than four chapters' worth. The overall cap must therefore be hit before the last
    // chapter.
    const int chapterCount = kMaxShownInAll / kMaxShownPerChapter + 5;
    for (int i = 0; i < chapterCount; ++i) {
        const QString relative = QStringLiteral("Book/书/%1.txt").arg(i);
        // One 的 per line, so a chapter's count is exactly perChapter.
        folder.write(relative, gbk(QStringLiteral("的\r\n").repeated(perChapter)));
        chapters.append({folder.path(relative), QString::number(i)});
    }
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("的")});
    // The totals ignore both caps and count every match.
    QCOMPARE(f.summary.matches, perChapter * chapterCount);
    QCOMPARE(f.hits.size(), chapterCount);
    int listed = 0;
    for (const ChapterHits& h : f.hits) {
        QCOMPARE(h.count, perChapter);
        QVERIFY(h.matches.size() <= kMaxShownPerChapter);
        listed += int(h.matches.size());
    }
    // The places listed add up to exactly the overall cap, no more and no fewer.
    QCOMPARE(listed, kMaxShownInAll);
    // The first chapters in tree order keep their places.
    QCOMPARE(f.hits.first().matches.size(), kMaxShownPerChapter);
    // By the last chapter the overall cap is used up. It still reports its count but lists no
    // places.
    QVERIFY(f.hits.last().matches.isEmpty());
}

void TestSearch::replaceChecksChapterUnchanged()
{
    const QString text = QStringLiteral("林风\r\n甲林风乙林风");
    // A plain query, case sensitive, replacing 林风 with 林枫.
    const SearchQuery query{QStringLiteral("林风"), false, true, QStringLiteral("林枫")};
    const Matcher matcher(query);
    ChapterHits hits;
    // find records three places: 0:0, 1:1 and 1:4. replace later checks the text against these.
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

void TestSearch::agreesWithLinesSearchedOneByOne_data()
{
    QTest::addColumn<QString>("pattern");
    for (const char* p :
         {"林.",  "“[^”]*”",     "[^，。]+",   "\\p{Han}{3}",       "(\\p{Han})\\1", "风|林",    ".",
          "\\s+", "[“”]",        "[^”]*”",     "说：“.*?”",         "林(?:风)?",     "(?i)ab",   "^\\p{Han}",
          "。$",  "(?<=“)[^”]+", "\\b\\w+\\b", "(?<n>林)(?:风|林)", "(?s)“.",        "(?i)AB|林"})
        QTest::newRow(p) << QString::fromUtf8(p);
}

// Checks the matcher's single pass over the whole text against QRegularExpression run on each line
// alone. Places and lengths must agree for every pattern.
void TestSearch::agreesWithLinesSearchedOneByOne()
{
    QFETCH(QString, pattern);
    // Prose with quotes left open, every style of break, blank lines, spaces and Latin words.
    QRandomGenerator random(7);
    static const QStringList pieces{QStringLiteral("林风"), QStringLiteral("说：“"), QStringLiteral("”"),
                                    QStringLiteral("，"),   QStringLiteral("。"),    QStringLiteral("林林"),
                                    QStringLiteral(" "),    QStringLiteral("ab AB"), QStringLiteral("\r\n"),
                                    QStringLiteral("\n"),   QStringLiteral("\r"),    QStringLiteral("风风")};
    QString text;
    // About two pieces in three are prose of 0 to 11 characters. The rest are drawn from the fixed
    // pieces, breaks included.
    for (int i = 0; i < 4000; ++i)
        text += random.bounded(3) ? prose(random, random.bounded(12)) : pieces.at(random.bounded(int(pieces.size())));
    const Matcher matcher(SearchQuery{.pattern = pattern, .regex = true});
    int count = 0;
    QStringList got;
    // The 1 << 30 limit keeps any match from being dropped from the list, so the whole list can be
    // compared.
    for (const Match& m : matcher.find(text, &count, 1 << 30))
        got << QStringLiteral("%1:%2:%3").arg(m.line).arg(m.column).arg(m.length);
    // Each line on its own, with the engine's own walk through it.
    const QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    QStringList expected;
    // CR LF is folded first, so it counts as one break. 甲\r\n乙 becomes two lines, not three.
    const QStringList lines =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
    for (int l = 0; l < lines.size(); ++l) {
        QRegularExpressionMatchIterator it = re.globalMatch(lines.at(l));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Empty matches are dropped because the matcher never reports them. globalMatch
            // already steps past them.
            if (m.capturedLength() > 0)
                expected << QStringLiteral("%1:%2:%3").arg(l).arg(m.capturedStart()).arg(m.capturedLength());
        }
    }
    // Guards against a pattern that never matches, which would make the comparison say nothing.
    QVERIFY(expected.size() > 5);
    QCOMPARE(got, expected);
    QCOMPARE(count, int(expected.size()));
}

void TestSearch::patternsAlikeInEveryLineEnd_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("places");
    // Written with \n; each row runs with every style of break.
    QTest::newRow("multiline dollar") << QStringLiteral("(?m)乙$") << QStringLiteral("0:1,2:0");
    QTest::newRow("dollar is the line end") << QStringLiteral("乙$") << QStringLiteral("0:1,2:0");
    QTest::newRow("caret is the line start") << QStringLiteral("^乙") << QStringLiteral("2:0,3:0");
    QTest::newRow("space before the end") << QStringLiteral("[。乙]\\s*$") << QStringLiteral("0:1,1:5,2:0");
    QTest::newRow("dot stops at the end") << QStringLiteral("“.*") << QStringLiteral("1:0,3:1");
    QTest::newRow("quote left open") << QStringLiteral("“[^”]*”") << QStringLiteral("3:1");
    QTest::newRow("class runs to the end") << QStringLiteral("[^甲]+") << QStringLiteral("0:1,1:0,2:0,3:0");
}

void TestSearch::patternsAlikeInEveryLineEnd()
{
    QFETCH(QString, pattern);
    QFETCH(QString, places);
    const QString lf = QStringLiteral("甲乙\n“没有合上。\n乙\n乙“说。”");
    // Each break style must give the same places. $, ^ and . must treat CR and LF alike as line
    // ends.
    for (const QString& br : {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")}) {
        QString text = lf;
        text.replace(u'\n', br);
        const Matcher matcher(SearchQuery{.pattern = pattern, .regex = true});
        QVERIFY2(matcher.isValid(), qPrintable(matcher.error()));
        int count = 0;
        QStringList got;
        for (const Match& m : matcher.find(text, &count)) got << QStringLiteral("%1:%2").arg(m.line).arg(m.column);
        QCOMPARE(got.join(u','), places);
    }
    // And from chapter files as the search reads them, the usual CR LF first.
    TestFolder folder;
    QList<Works::ChapterRef> chapters;
    // Three files: GBK with CR LF and a final break, UTF-8 with LF and no final break, and GBK
    // with CR. All three must give the same places.
    const QList<QByteArray> files{gbk(QString(lf).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                                  QString(lf).toUtf8(), gbk(QString(lf).replace(u'\n', u'\r'))};
    for (int i = 0; i < files.size(); ++i) {
        const QString relative = QStringLiteral("Book/书/%1.txt").arg(i);
        folder.write(relative, files.at(i));
        chapters.append({folder.path(relative), QString::number(i)});
    }
    const Finished f = runSearch(chapters, SearchQuery{.pattern = pattern, .regex = true});
    QCOMPARE(f.hits.size(), 3);
    for (const ChapterHits& h : f.hits) {
        QStringList got;
        for (const Match& m : h.matches) got << QStringLiteral("%1:%2").arg(m.line).arg(m.column);
        QCOMPARE(got.join(u','), places);
    }
}

void TestSearch::replacementText_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineEnd");
    QTest::addColumn<QString>("expected");
    const int crlf = int(LineEnd::CrLf), lf = int(LineEnd::Lf), cr = int(LineEnd::Cr);
    const auto row = [](const char* name, const char* pattern, bool regex, const char* replacement, const char* text,
                        int lineEnd, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(pattern) << regex << QString::fromUtf8(replacement)
                            << QString::fromUtf8(text) << lineEnd << QString::fromUtf8(expected);
    };
    const char* chapters = "第1章 第22章";
    // \1 and $1 both stand for group 1.
    row("backslash group", "第(\\d+)章", true, "卷\\1", chapters, crlf, "卷1 卷22");
    row("dollar group", "第(\\d+)章", true, "卷$1", chapters, crlf, "卷1 卷22");
    // \0, $0 and $& all stand for the whole match.
    row("whole match three ways", "\\d+", true, "[\\0|$0|$&]", "第7章", crlf, "第[7|7|7]章");
    // ${2}${n} swaps the two digits, so 12 becomes 21.
    row("named and numbered in braces", "(?<n>\\d)(\\d)", true, "${2}${n}", "12", crlf, "21");
    // A group that matched nothing adds nothing, so 林 becomes <>.
    row("group that took nothing", "林(风)?", true, "<$1>", "林", crlf, "<>");
    // \n in the replacement becomes the chapter's own line end, as the three rows for CR LF, LF
    // and CR show.
    row("line break crlf", "。", true, "。\\n", "甲。乙", crlf, "甲。\r\n乙");
    row("line break lf", "。", true, "。\\n", "甲。乙", lf, "甲。\n乙");
    row("line break cr", "。", true, "。\\n", "甲。乙", cr, "甲。\r乙");
    row("tab, backslash, dollar", "甲", true, "\\t\\\\$$", "甲", crlf, "\t\\$");
    // Backslashes that name no escape or group are kept as written.
    row("other backslashes stay", "甲", true, "\\d\\Q", "甲", crlf, "\\d\\Q");
    // A $ with no group after it stays as a literal dollar sign.
    row("dollar before nothing stays", "甲", true, "$x$", "甲", crlf, "$x$");
    // The stray code unit must come through unchanged, both through a group and through the whole
    // match.
    row("stray byte through a group", "林(.)风", true, "<$1\\0>", "林¤风", crlf, "<¤林¤风>");
    // Without regex, the replacement is literal, with no groups and no escapes.
    row("plain text is taken as it is", "甲", false, "$1\\n\\1", "甲", crlf, "$1\\n\\1");
}

void TestSearch::replacementText()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, replacement);
    QFETCH(QString, text);
    QFETCH(int, lineEnd);
    QFETCH(QString, expected);
    // ¤ stands for a byte no encoding knew, kept as U+DC80 + byte: it must come back as it was.
    text.replace(u'¤', QChar(0xDC81));
    expected.replace(u'¤', QChar(0xDC81));
    const Matcher matcher(SearchQuery{pattern, regex, true, replacement});
    QVERIFY2(matcher.isValid(), qPrintable(matcher.error()));
    ChapterHits hits;
    // The arguments after the count are the list limit, no scan note, no stop flag, and the
    // chapter's line end. Each match carries its replacement text from here.
    hits.matches = matcher.find(text, &hits.count, kMaxShownPerChapter, nullptr, nullptr, LineEnd(lineEnd));
    int n = 0;
    QCOMPARE(matcher.replace(text, hits, {}, &n, LineEnd(lineEnd)).value_or(QStringLiteral("(changed)")), expected);
    // The preview shows what the chapter gets.
    QString previewed = text;
    for (qsizetype i = hits.matches.size() - 1; i >= 0; --i) {
        const Match& m = hits.matches.at(i);
        previewed.replace(m.column, m.length, m.replacement);
    }
    QCOMPARE(previewed, expected);
}

void TestSearch::badReplacementsRefused_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    // Each row refers to a group or name the pattern does not have. start must refuse it with a
    // message about the replacement.
    QTest::newRow("group beyond the pattern's") << QStringLiteral("第(\\d+)章") << QStringLiteral("$2");
    QTest::newRow("backslash group beyond") << QStringLiteral("第\\d+章") << QStringLiteral("\\1");
    QTest::newRow("name not in the pattern") << QStringLiteral("(?<n>\\d)") << QStringLiteral("${m}");
    QTest::newRow("number in braces beyond") << QStringLiteral("(\\d)") << QStringLiteral("${12}");
}

void TestSearch::badReplacementsRefused()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    BookSearch search;
    QString error;
    // The chapter list is empty, so the replacement check happens in start before any searching.
    QVERIFY(!search.start({}, SearchQuery{pattern, true, true, replacement}, &error));
    QVERIFY(error.contains(QStringLiteral("替换文字")));
    QVERIFY(!search.isRunning());
}

void TestSearch::engineGivingUpIsReported_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("hardLine");
    QTest::addColumn<QString>("easyLine");
    QString paragraph;
    // 20000 CJK characters with a comma at every 40th place, making one long line the repeat must
    // run over.
    for (int i = 0; i < 20000; ++i) paragraph += i % 40 == 39 ? QChar(u'，') : QChar(0x4E00 + i % 3000);
    QTest::newRow("deep repeat over a long paragraph")
        << QStringLiteral("(\\p{Han}|，)+") << paragraph << QStringLiteral("好，");
    // (a|aa)+c over a long run of a before bc backtracks heavily. The short row checks the same
    // pattern on only 60 a.
    QTest::newRow("backtracking without end")
        << QStringLiteral("(a|aa)+c") << QString(30000, u'a') + QStringLiteral("bc") << QStringLiteral("aac");
    QTest::newRow("backtracking on a short line")
        << QStringLiteral("(a|aa)+c") << QString(60, u'a') + QStringLiteral("bc") << QStringLiteral("ac");
}

void TestSearch::engineGivingUpIsReported()
{
    QFETCH(QString, pattern);
    QFETCH(QString, hardLine);
    QFETCH(QString, easyLine);
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/难.txt"),
                 gbk(easyLine + QStringLiteral("\r\n") + hardLine + QStringLiteral("\r\n") + easyLine));
    folder.write(QStringLiteral("Book/书/易.txt"), gbk(easyLine));
    const Finished f = runSearch({{folder.path(QStringLiteral("Book/书/难.txt")), QStringLiteral("书\\难")},
                                  {folder.path(QStringLiteral("Book/书/易.txt")), QStringLiteral("书\\易")}},
                                 SearchQuery{.pattern = pattern, .regex = true});
    QCOMPARE(f.summary.searched, 2);
    // incomplete counts chapters in which the engine gave up on at least one line. Only 难
    // qualifies.
    QCOMPARE(f.summary.incomplete, 1);
    QCOMPARE(f.hits.size(), 2);
    const ChapterHits& hard = f.hits.first();
    QCOMPARE(hard.chapter.title, QStringLiteral("书\\难"));
    QCOMPARE(hard.failedLines, 1);
    QCOMPARE(hard.firstFailedLine, 1);
    // The lines around it are still searched.
    QCOMPARE(hard.count, 2);
    QCOMPARE(hard.matches.first().line, 0);
    QCOMPARE(hard.matches.last().line, 2);
    QCOMPARE(f.hits.last().failedLines, 0);
    QCOMPARE(f.hits.last().count, 1);
}

void TestSearch::cancelInsideSlowChapter()
{
    // Every line makes the engine try each way of splitting a run of characters before it fails.
    TestFolder folder;
    QString line;
    // 21 distinct CJK characters, then an a that keeps ！ from ever following a run of Han.
    for (int i = 0; i < 21; ++i) line += QChar(0x4E00 + i);
    line += QStringLiteral("a！");
    // 1800 copies of the line, so the one chapter takes longer than the 50 ms wait below.
    folder.write(QStringLiteral("Book/书/慢.txt"), gbk((line + QStringLiteral("\r\n")).repeated(1800)));
    BookSearch search;
    SearchSummary summary;
    bool done = false;
    QObject::connect(&search, &BookSearch::finished, &search, [&](const SearchSummary& s) {
        summary = s;
        done = true;
    });
    QVERIFY(search.start({{folder.path(QStringLiteral("Book/书/慢.txt")), QStringLiteral("书\\慢")}},
                         SearchQuery{.pattern = QStringLiteral("(\\p{Han}+)+！"), .regex = true}));
    // After 50 ms the search must still be inside the chapter, or the cancel below would test
    // nothing.
    QTest::qWait(50);
    QVERIFY(search.isRunning());
    // No events are processed between the cancel and the checks. done being true means finished
    // was emitted during cancel itself.
    search.cancel();
    // The summary comes from the cancel itself, not after the chapter is done.
    QVERIFY(done);
    QVERIFY(summary.cancelled);
    // The only chapter had not finished, so nothing counts as searched.
    QCOMPARE(summary.searched, 0);
    QVERIFY(!search.isRunning());
    // A new search right away is not held up by the old one, and nothing of the old one shows.
    folder.write(QStringLiteral("Book/书/快.txt"), gbk(QStringLiteral("林风")));
    const Finished f = runSearch({{folder.path(QStringLiteral("Book/书/快.txt")), QStringLiteral("书\\快")}},
                                 SearchQuery{.pattern = QStringLiteral("林风")});
    QCOMPARE(f.summary.matches, 1);
}

void TestSearch::stopFlagEndsScanBetweenLines()
{
    const QString text = QStringLiteral("林风\r\n").repeated(1000);
    // The stop flag is set before find begins.
    std::atomic<bool> stop{true};
    for (const bool regex : {false, true}) {
        // Only the regex pass runs here. The plain case is skipped.
        if (!regex) continue; // a plain query is one quick pass over the text
        ScanNote note;
        int count = -1;
        Matcher(SearchQuery{.pattern = QStringLiteral("林."), .regex = true})
            .find(text, &count, kMaxShownPerChapter, &note, &stop);
        // With stop already set, the scan ends before its first line and reports that it stopped,
        // with a count of 0.
        QVERIFY(note.stopped);
        QCOMPARE(count, 0);
    }
    std::atomic<bool> go{false};
    ScanNote note;
    int count = 0;
    Matcher(SearchQuery{.pattern = QStringLiteral("林."), .regex = true})
        .find(text, &count, kMaxShownPerChapter, &note, &go);
    QVERIFY(!note.stopped);
    // With the flag clear, every line is scanned. 林. matches 林风 once per line, because . cannot
    // take the CR, giving 1000.
    QCOMPARE(count, 1000);
}

void TestSearch::misencodedChaptersListedAsLeftOut()
{
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("林风")));
    // The works as data: no tree is needed to list them.
    const auto shelf = Works::PlainEntry::shelf(folder.path(QStringLiteral("Book")));
    Works::PlainEntry& book = shelf->add(Works::Kind::Book, QStringLiteral("书"));
    book.add(Works::Kind::Chapter, QStringLiteral("甲"));
    book.add(Works::Kind::Chapter, QStringLiteral("乙")).setMisencoded(true);
    const QList<Works::ChapterRef> chapters = Works::chaptersUnder(&book);
    QCOMPARE(chapters.size(), 2);
    QVERIFY(chapters.at(0).leftOut.isEmpty());
    // The misencoded chapter comes with a reason for leaving it out that mentions GBK.
    QVERIFY(chapters.at(1).leftOut.contains(QStringLiteral("GBK")));
    const Finished f = runSearch(chapters, SearchQuery{.pattern = QStringLiteral("林风")});
    // The left-out chapter is not searched and not opened, so it counts as left out rather than
    // unreadable. It still gets its own entry, second in tree order.
    QCOMPARE(f.summary.searched, 1);
    QCOMPARE(f.summary.leftOut, 1);
    QCOMPARE(f.summary.unreadable, 0);
    QCOMPARE(f.hits.size(), 2);
    QVERIFY(f.hits.at(1).leftOut);
    QCOMPARE(f.hits.at(1).chapter.title, QStringLiteral("书\\乙"));
}

void TestSearch::fitsEncoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("fits");
    const int gbkFile = int(TextEncoding::Gbk);
    QTest::newRow("common characters") << QStringLiteral("林风，“好！”abc") << gbkFile << true;
    // € fits GBK as the codec here handles it. An emoji, 𠀀 and 㐀 do not.
    QTest::newRow("euro sign (cp936 has it)") << QStringLiteral("€") << gbkFile << true;
    QTest::newRow("beyond the bmp") << QStringLiteral("林𠀀") << gbkFile << false;
    QTest::newRow("emoji") << QStringLiteral("好😀") << gbkFile << false;
    QTest::newRow("rare character in the bmp") << QStringLiteral("㐀") << gbkFile << false;
    // A lone U+DC81 stands for a raw byte kept from reading, and it counts as fitting.
    QTest::newRow("stray byte kept as it was") << (QStringLiteral("林") + QChar(0xDC81)) << gbkFile << true;
    // UTF-8 and UTF-16 can hold any of these, so they always fit.
    QTest::newRow("anything in utf-8") << QStringLiteral("😀㐀") << int(TextEncoding::Utf8) << true;
    QTest::newRow("anything in utf-16") << QStringLiteral("😀") << int(TextEncoding::Utf16Le) << true;
}

// Whenever text is said to fit GBK, it must also survive encoding and decoding unchanged.
void TestSearch::fitsEncoding()
{
    QFETCH(QString, text);
    QFETCH(int, encoding);
    QFETCH(bool, fits);
    QCOMPARE(::fitsEncoding(text, TextEncoding(encoding)), fits);
    // What it says is what writing does: text that fits comes back from the encoding as it was.
    if (encoding == int(TextEncoding::Gbk) && fits) QCOMPARE(Codec::decodeGbk(Codec::encodeGbk(text)), text);
}

void TestSearch::previewMarksReplacementsBeyondGbk()
{
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("林风来了\r\n林风走了")));
    folder.write(QStringLiteral("Book/书/乙.txt"), QStringLiteral("林风来了").toUtf8());
    const QList<Works::ChapterRef> chapters{{folder.path(QStringLiteral("Book/书/甲.txt")), QStringLiteral("书\\甲")},
                                            {folder.path(QStringLiteral("Book/书/乙.txt")), QStringLiteral("书\\乙")}};
    // Written in by the replacement: marked in the GBK chapter only.
    Finished f = runSearch(chapters, SearchQuery{QStringLiteral("林风"), false, true, QStringLiteral("林𠀀")});
    QCOMPARE(f.hits.size(), 2);
    QCOMPARE(f.hits.at(0).beyondEncoding, 2);
    QVERIFY(f.hits.at(0).matches.at(0).beyondEncoding);
    QCOMPARE(f.hits.at(1).beyondEncoding, 0);
    // The summary adds up the marked places of all chapters: 2 + 0.
    QCOMPARE(f.summary.beyondEncoding, 2);
    // Groups bring only what the chapter already had.
    f = runSearch(chapters, SearchQuery{QStringLiteral("林(风)"), true, true, QStringLiteral("$1林")});
    QCOMPARE(f.summary.beyondEncoding, 0);
}

// QTEST_GUILESS_MAIN makes a QCoreApplication, so the event loop that qWaitFor and qWait rely on
// runs without a GUI.
QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
