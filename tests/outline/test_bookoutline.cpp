// The whole book's outline over real books on disk: rows in tree order grouped by volume with
// their 细纲 headers and written 字数, totals and the days left, 伏笔 states and flags, cards a
// 细纲 names that the chapter never mentions, where outline and text disagree, and each fix made
// byte for byte.
#include "editor/wordcount.h"
#include "outline/bookoutline.h"
#include "outline/outlinefiles.h"
#include "outline/planedits.h"
#include "support/testfolder.h"
#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
// A file to write: its path below the application folder and its text in code page 936 with CR LF
// (the form a chapter is made in).
using Files = QList<std::pair<QString, QString>>;

// Every LF becomes CR LF before encoding, so test texts must be written with bare LF only; one
// that already held CR LF would end up with CR CR LF. Example: "a\nb" is encoded as "a\r\nb".
QByteArray crlfGbk(const QString& text)
{
    // text is const, and replace changes the string it is called on, so the copy is made first.
    return gbk(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

void writeAll(const TestFolder& folder, const Files& files)
{
    // Files are written in list order, each path taken below the application folder.
    for (const auto& [path, text] : files) folder.write(path, crlfGbk(text));
}

// The 字数 of a chapter file as the statistics count it.
BookOutline::Figure countedFigure()
{
    // The figure is 0 for an empty chapter. It is nullopt only when ChapterFile::read fails, and
    // describe then shows "?". Example: "林远下山" counts 4.
    return [](const QString& path) -> std::optional<qint64> {
        const auto read = ChapterFile::read(path);
        return read ? std::optional<qint64>(countZi(read->text)) : std::nullopt;
    };
}

// Loads the outline and waits until everything is read.
void loadAll(BookOutline& outline)
{
    // The spy is made before load so that a readDone sent during load is still caught.
    QSignalSpy done(&outline, &BookOutline::readDone);
    outline.load();
    // Without rows, nothing is waited for. The test treats the outline as loaded as soon as load
    // returns.
    if (outline.rows().isEmpty()) return;
    QVERIFY(done.wait(10000));
}

// A row as one line: group|name|summary|planned|written|status|伏笔 here|cards unmentioned.
QString describe(const BookOutline& outline, const BookOutline::Row& r)
{
    // The planned field is the number, or "!" plus the unread value, or empty. For example,
    // "计划字数:很多" shows "!很多".
    QString planned = r.planned ? QString::number(*r.planned) : QString();
    if (!r.plannedError.isEmpty()) planned = QLatin1Char('!') + r.plannedError;
    // All plantings come first, then advances, then payoffs, whatever order the card lists them
    // in.
    QStringList here;
    for (const QString& n : r.planted) here << QStringLiteral("埋") + n;
    for (const QString& n : r.advanced) here << QStringLiteral("推进") + n;
    for (const QString& n : r.paid) here << QStringLiteral("收") + n;
    // Status shows "-" only when the row has no 细纲 at all. A 细纲 without a 状态 line gives an empty
    // field, as in "第二卷|第3章|只有概要||4|||".
    return QStringList{outline.groups()[r.group].name,
                       r.name,
                       r.summary,
                       planned,
                       r.written ? QString::number(*r.written) : QStringLiteral("?"),
                       r.hasOutline ? r.status : QStringLiteral("-"),
                       here.join(QLatin1Char(',')),
                       r.unmentioned.join(QLatin1Char(','))}
        .join(QLatin1Char('|'));
}

QStringList describeRows(const BookOutline& outline)
{
    QStringList out;
    // Rows come out in the outline's own order, which the expected lists follow.
    for (const BookOutline::Row& r : outline.rows()) out << describe(outline, r);
    return out;
}

QStringList describeDisagreements(const BookOutline& outline)
{
    QStringList out;
    // An empty fix leaves a trailing ">", which marks a disagreement with nothing to offer.
    for (const BookOutline::Disagreement& d : outline.disagreements()) out << d.text + QLatin1Char('>') + d.fix;
    return out;
}

// Chapter text lies under Book/书/ and 细纲 and cards under Data/书/; "书" is the book name each
// BookOutline here is given.
const QString kBook = QStringLiteral("Book/书/");
const QString kData = QStringLiteral("Data/书/");
} // namespace

// Each slot builds its own TestFolder, so no book on disk is shared between tests.
class TestBookOutline : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void totalsAndDaysLeft();
    void foreshadows_data();
    void foreshadows();
    void flagsWithoutWindow();
    void fixes_data();
    void fixes();
    void orphanRelinked();
    void fixRefusedLeavesFile();
    void savedChapterUpdatesItsRow();
};

// Each row gives the files written, the rows as describe prints them and the disagreements as
// text>fix.
void TestBookOutline::rows_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("disagreements");

    // "4,000" after a full-width colon reads as 4000. The half-width colon works too, but "很多"
    // becomes a planned error. The third 细纲 has no 计划字数, so its first other line is the summary.
    // Written counts: 4, 0 and 4.
    QTest::newRow("volumes, headers in every spelling")
        << Files{{kBook + QStringLiteral("第一卷/第1章.txt"), QStringLiteral("林远下山")},
                 {kBook + QStringLiteral("第一卷/第2章.txt"), QString()},
                 {kBook + QStringLiteral("第二卷/第3章.txt"), QStringLiteral("苏晚独坐")},
                 {kData + QStringLiteral("细纲/第一卷/第1章.txt"), QStringLiteral("计划字数：4,000\n状态：已写\n下山")},
                 {kData + QStringLiteral("细纲/第一卷/第2章.txt"), QStringLiteral("计划字数:很多\n状态：待写\n相遇")},
                 {kData + QStringLiteral("细纲/第二卷/第3章.txt"), QStringLiteral("只有概要\n状态：已写")}}
        << QStringList{QStringLiteral("第一卷|第1章|下山|4000|4|已写||"),
                       QStringLiteral("第一卷|第2章|相遇|!很多|0|待写||"),
                       QStringLiteral("第二卷|第3章|只有概要||4|||")}
        << QStringList{};
    // Chapters at the book's root have an empty group name. Where no 细纲 exists at all, a chapter
    // lacking one is no disagreement.
    QTest::newRow("a book without 细纲 has nothing to disagree")
        << Files{{kBook + QStringLiteral("第1章.txt"), QStringLiteral("正文")},
                 {kBook + QStringLiteral("第2章.txt"), QString()}}
        << QStringList{QStringLiteral("|第1章|||2|-||"), QStringLiteral("|第2章|||0|-||")} << QStringList{};
    // Once the book has any 细纲, a chapter without one is listed, and a 待写 chapter that has text is
    // offered 已写.
    QTest::newRow("written yet 待写, and a chapter without 细纲 in a book that has them")
        << Files{{kBook + QStringLiteral("第1章.txt"), QStringLiteral("正文")},
                 {kBook + QStringLiteral("第2章.txt"), QStringLiteral("也有正文")},
                 {kData + QStringLiteral("细纲/第1章.txt"), QStringLiteral("状态：待写\n开篇")}}
        << QStringList{QStringLiteral("|第1章|开篇||2|待写||"), QStringLiteral("|第2章|||4|-||")}
        << QStringList{QStringLiteral("“第1章”已有正文，细纲状态仍是“待写”>改为“已写”"),
                       QStringLiteral("“第2章”没有细纲>新建细纲")};
    QTest::newRow("待写 without text agrees")
        << Files{{kBook + QStringLiteral("第1章.txt"), QString()},
                 {kData + QStringLiteral("细纲/第1章.txt"), QStringLiteral("状态：待写\n开篇")}}
        << QStringList{QStringLiteral("|第1章|开篇||0|待写||")} << QStringList{};
    // The orphaned 细纲 gets no row, and its path is shown with a backslash. No fix is offered
    // because no chapter could take it.
    QTest::newRow("a 细纲 whose chapter is gone")
        << Files{{kBook + QStringLiteral("卷/第1章.txt"), QStringLiteral("正文")},
                 {kData + QStringLiteral("细纲/卷/第1章.txt"), QStringLiteral("开篇")},
                 {kData + QStringLiteral("细纲/卷/第9章.txt"), QStringLiteral("不在了")}}
        << QStringList{QStringLiteral("卷|第1章|开篇||2|||")}
        << QStringList{QStringLiteral("细纲“卷\\第9章”的章节已不在>")};
    // Each chapter row shows only the 伏笔 steps the card places in that chapter.
    QTest::newRow("伏笔 planted and paid where they are")
        << Files{{kBook + QStringLiteral("第1章.txt"), QStringLiteral("玉佩")},
                 {kBook + QStringLiteral("第2章.txt"), QStringLiteral("无事")},
                 {kBook + QStringLiteral("第3章.txt"), QStringLiteral("玉佩碎了")},
                 {kData + QStringLiteral("伏笔/玉佩.txt"), QStringLiteral("埋：第1章\n推进：第2章\n收：第3章")}}
        << QStringList{QStringLiteral("|第1章|||2|-|埋玉佩|"), QStringLiteral("|第2章|||2|-|推进玉佩|"),
                       QStringLiteral("|第3章|||4|-|收玉佩|")}
        << QStringList{};
    // The alias 小林 counts as a mention of 林远, but 苏晚 is named in the 细纲 and never in the text. The
    // full stop is counted too, giving 7.
    QTest::newRow("a card the 细纲 names and the text never mentions, aliases seen")
        << Files{{kBook + QStringLiteral("第1章.txt"), QStringLiteral("小林独自下山。")},
                 {kData + QStringLiteral("人物/林远.txt"), QStringLiteral("别名：小林\n主角")},
                 {kData + QStringLiteral("人物/苏晚.txt"), QStringLiteral("女主")},
                 {kData + QStringLiteral("细纲/第1章.txt"), QStringLiteral("状态：已写\n林远下山遇见苏晚")}}
        << QStringList{QStringLiteral("|第1章|林远下山遇见苏晚||7|已写||苏晚")} << QStringList{};
    // An empty 细纲 has no summary or status and names no card, though the card 林远 exists.
    QTest::newRow("a 细纲 still empty names nothing")
        << Files{{kBook + QStringLiteral("第1章.txt"), QStringLiteral("林远")},
                 {kData + QStringLiteral("人物/林远.txt"), QStringLiteral("主角")},
                 {kData + QStringLiteral("细纲/第1章.txt"), QString()}}
        << QStringList{QStringLiteral("|第1章|||2|||")} << QStringList{};
}

void TestBookOutline::rows()
{
    QFETCH(Files, files);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, disagreements);
    TestFolder folder;
    writeAll(folder, files);
    BookOutline outline(folder.app(), QStringLiteral("书"), countedFigure());
    loadAll(outline);
    QCOMPARE(describeRows(outline), rows);
    QCOMPARE(describeDisagreements(outline), disagreements);
}

void TestBookOutline::totalsAndDaysLeft()
{
    TestFolder folder;
    writeAll(folder, {{kBook + QStringLiteral("甲/第1章.txt"), QStringLiteral("一二三四五六")},
                      {kBook + QStringLiteral("甲/第2章.txt"), QStringLiteral("一二")},
                      {kBook + QStringLiteral("乙/第3章.txt"), QString()},
                      {kData + QStringLiteral("细纲/甲/第1章.txt"), QStringLiteral("计划字数：4")},
                      {kData + QStringLiteral("细纲/甲/第2章.txt"), QStringLiteral("计划字数：10")},
                      {kData + QStringLiteral("细纲/乙/第3章.txt"), QStringLiteral("计划字数：20")}});
    BookOutline outline(folder.app(), QStringLiteral("书"), countedFigure());
    loadAll(outline);
    QCOMPARE(outline.groups().size(), 2);
    // Volume 甲 plans 4+10=14 and has 6+2=8 written. The remaining count is taken chapter by
    // chapter with none below zero: max(0,4−6)+(10−2)=8, not 14−8=6.
    const BookOutline::Totals first = outline.totals(0);
    QCOMPARE(first.planned, 14);
    QCOMPARE(first.written, 8);
    // 第1章 written past its plan makes up for nothing of 第2章's.
    QCOMPARE(first.remaining, 8);
    // For the book: planned 4+10+20=34, written 8, remaining 0+8+20=28.
    const BookOutline::Totals book = outline.totals();
    QCOMPARE(book.planned, 34);
    QCOMPARE(book.written, 8);
    QCOMPARE(book.remaining, 28);
    // There is no pace yet, so there is no day count.
    QCOMPARE(outline.daysLeft(), std::nullopt);
    outline.setPace(10);
    // At 10 a day, 28 remaining gives 3 days, so the part day is counted as a whole one.
    QCOMPARE(outline.daysLeft(), std::optional<qint64>(3));
    // A pace of 0 gives no day count rather than a division by zero.
    outline.setPace(0);
    QCOMPARE(outline.daysLeft(), std::nullopt);
}

// The expected value is stage|flags|errors|warnings as counts. The book always has eight chapter
// files, and only the first `written` of them hold text.
void TestBookOutline::foreshadows_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("written"); // chapters 1..written have text, of 8
    QTest::addColumn<int>("quiet");
    // stage|flags|errors|warnings, each a count.
    QTest::addColumn<QString>("expected");

    QTest::newRow("planted only") << QStringLiteral("埋：第2章 捡到玉佩") << 4 << 50 << QStringLiteral("已埋|0|0|0");
    QTest::newRow("advanced") << QStringLiteral("埋：第2章\n推进：第3章\n推进：第4章") << 4 << 50
                              << QStringLiteral("推进中|0|0|0");
    QTest::newRow("paid") << QStringLiteral("埋：第2章\n收：第4章") << 4 << 50 << QStringLiteral("已回收|0|0|0");
    // Paying in 第3章 before planting in 第5章 is an error, yet the stage still says 已回收.
    QTest::newRow("paid before planted") << QStringLiteral("埋：第5章\n收：第3章") << 6 << 50
                                         << QStringLiteral("已回收|0|1|0");
    // A chapter the book lacks yields a warning, not an error.
    QTest::newRow("paid in a chapter the book does not have")
        << QStringLiteral("埋：第2章\n收：第90章") << 6 << 50 << QStringLiteral("已回收|0|0|1");
    // Six chapters are written, beyond the range's end at 5, with no 收, so the card is flagged
    // even though it was advanced.
    QTest::newRow("overdue by range") << QStringLiteral("埋：第1章\n推进：第2章\n计划回收：第3-5章") << 6 << 50
                                      << QStringLiteral("推进中|1|0|0");
    // The range ends at 6 and six are written, so it is not yet passed: the flag needs written
    // chapters beyond the range's end.
    QTest::newRow("range not passed yet")
        << QStringLiteral("埋：第1章\n计划回收：第3-6章") << 6 << 50 << QStringLiteral("已埋|0|0|0");
    // A range beyond every chapter the book has raises nothing.
    QTest::newRow("range in chapters not written yet")
        << QStringLiteral("埋：第1章\n计划回收：第60-80章") << 8 << 50 << QStringLiteral("已埋|0|0|0");
    QTest::newRow("paid after its range is no fault")
        << QStringLiteral("埋：第1章\n计划回收：第2章\n收：第7章") << 8 << 50 << QStringLiteral("已回收|0|0|0");
    // Planted at 1 with 6 written leaves five chapters without a step, more than the quiet limit
    // of 3, so it gets one flag.
    QTest::newRow("overdue by N") << QStringLiteral("埋：第1章") << 6 << 3 << QStringLiteral("已埋|1|0|0");
    // With 4 written, three chapters pass after the planting, equal to the limit, so there is no
    // flag.
    QTest::newRow("N chapters exactly is not over")
        << QStringLiteral("埋：第1章") << 4 << 3 << QStringLiteral("已埋|0|0|0");
    // One advance at 第2章 stops the quiet flag, though six written chapters follow it.
    QTest::newRow("advanced once is not quiet")
        << QStringLiteral("埋：第1章\n推进：第2章") << 8 << 3 << QStringLiteral("推进中|0|0|0");
    // The passed range and the quiet chapters each add a flag, giving 2.
    QTest::newRow("overdue both ways") << QStringLiteral("埋：第1章\n计划回收：第2-3章") << 8 << 3
                                       << QStringLiteral("已埋|2|0|0");
    // A payoff with no 埋 line gives a warning, and the stage is still 已回收.
    QTest::newRow("paid without a planting")
        << QStringLiteral("收：第3章") << 4 << 50 << QStringLiteral("已回收|0|0|1");
}

void TestBookOutline::foreshadows()
{
    QFETCH(QString, card);
    QFETCH(int, written);
    QFETCH(int, quiet);
    QFETCH(QString, expected);
    TestFolder folder;
    Files files;
    for (int i = 1; i <= 8; ++i)
        files.append({kBook + QStringLiteral("第%1章.txt").arg(i), i <= written ? QStringLiteral("正文") : QString()});
    files.append({kData + QStringLiteral("伏笔/玉佩.txt"), card});
    writeAll(folder, files);
    BookOutline outline(folder.app(), QStringLiteral("书"), countedFigure());
    // The quiet limit is set before load, so the flags read from disk already use it.
    outline.setQuietChapters(quiet);
    loadAll(outline);
    QCOMPARE(outline.foreshadows().size(), 1);
    const Outline::ForeshadowState& s = outline.foreshadows().first().state;
    QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                 .arg(Outline::stageText(s.stage))
                 .arg(s.flags.size())
                 .arg(s.errors.size())
                 .arg(s.warnings.size()),
             expected);
    // flaggedCards is keyed by the card file's full path on disk.
    const QString card0 = folder.path(kData + QStringLiteral("伏笔/玉佩.txt"));
    QCOMPARE(outline.flaggedCards().contains(card0), s.isFlagged());
    // The same flags without the outline, as the card panel gets them.
    QCOMPARE(BookOutline::flagsOf(folder.app(), QStringLiteral("书"), countedFigure(), quiet), outline.flaggedCards());
}

void TestBookOutline::flagsWithoutWindow()
{
    TestFolder folder;
    QCOMPARE(BookOutline::quietChaptersOf(folder.app()), Outline::kDefaultQuietChapters);
    BookOutline::setQuietChaptersOf(folder.app(), 7);
    QCOMPARE(BookOutline::quietChaptersOf(folder.app()), 7);
    // A value that is not a number falls back to the default, not to the 7 stored before.
    folder.write(QStringLiteral("config.ini"), gbk(QStringLiteral("[大纲]\r\n伏笔提醒章数=很多\r\n")));
    QCOMPARE(BookOutline::quietChaptersOf(folder.app()), Outline::kDefaultQuietChapters);
}

void TestBookOutline::fixes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // The second "状态：待写" sits in the body after the summary, so only the header line may change.
    const QString text = QStringLiteral("计划字数：4000\n状态：待写\n线：主线\n林远下山\n状态：待写，这行是正文");
    auto lines = [](QString t, const QString& br) { return t.replace(QLatin1Char('\n'), br); };
    // Only the header is followed directly by a line break, so only it becomes 已写.
    const QString done = QString(text).replace(QStringLiteral("状态：待写\n"), QStringLiteral("状态：已写\n"));
    // GBK with CR LF and a final break. Every case below must come back byte for byte apart from
    // 待写→已写.
    QTest::newRow("GBK CR LF") << gbk(lines(text, QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                               << gbk(lines(done, QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QTest::newRow("UTF-8 LF, no final break")
        << lines(text, QStringLiteral("\n")).toUtf8() << lines(done, QStringLiteral("\n")).toUtf8();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                    << QByteArray("\xEF\xBB\xBF") + done.toUtf8();
    QTest::newRow("UTF-16 LE") << Codec::encode(lines(text, QStringLiteral("\r\n")), TextEncoding::Utf16Le)
                               << Codec::encode(lines(done, QStringLiteral("\r\n")), TextEncoding::Utf16Le);
    QTest::newRow("CR only") << gbk(lines(text, QStringLiteral("\r"))) << gbk(lines(done, QStringLiteral("\r")));
    // The half-width colon and the spaces around the value stay as they are.
    QTest::newRow("half-width colon, spaces kept")
        << gbk(QStringLiteral("状态:  待写  \r\n概要\r\n")) << gbk(QStringLiteral("状态:  已写  \r\n概要\r\n"));
    // A lone LF and a stray 0x80 byte elsewhere in the file are kept unchanged.
    QTest::newRow("mixed breaks and a stray byte elsewhere")
        << gbk(QStringLiteral("状态：待写\r\n概要\n")) + QByteArray("\x80") + gbk(QStringLiteral("\r\n"))
        << gbk(QStringLiteral("状态：已写\r\n概要\n")) + QByteArray("\x80") + gbk(QStringLiteral("\r\n"));
}

void TestBookOutline::fixes()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestFolder folder;
    folder.write(kBook + QStringLiteral("第1章.txt"), gbk(QStringLiteral("正文\r\n")));
    folder.write(kData + QStringLiteral("细纲/第1章.txt"), before);
    BookOutline outline(folder.app(), QStringLiteral("书"), countedFigure());
    loadAll(outline);
    const QList<BookOutline::Disagreement> found = outline.disagreements();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().kind, BookOutline::DisagreementKind::WrittenButTodo);
    QString error;
    // The fix writes the file and updates the row and the disagreement list in place, with no
    // second load.
    QVERIFY2(outline.fix(found.first(), &error), qPrintable(error));
    QCOMPARE(folder.read(kData + QStringLiteral("细纲/第1章.txt")), after);
    QCOMPARE(outline.rows().first().status, QStringLiteral("已写"));
    QVERIFY(outline.disagreements().isEmpty());
}

void TestBookOutline::orphanRelinked()
{
    TestFolder folder;
    // Written raw as UTF-8 with a BOM so the moved file can be compared byte for byte.
    const QByteArray plan = QByteArray("\xEF\xBB\xBF") + QStringLiteral("计划字数：3000\n重逢\n").toUtf8();
    writeAll(folder, {{kBook + QStringLiteral("卷一/第1章.txt"), QStringLiteral("开篇")},
                      {kBook + QStringLiteral("卷一/第2章 重逢.txt"), QStringLiteral("重逢")},
                      {kData + QStringLiteral("细纲/卷一/第1章.txt"), QStringLiteral("开篇")}});
    folder.write(kData + QStringLiteral("细纲/卷一/第2章 重逢.txt"), plan);
    // Another program renames the chapter.
    QVERIFY(QDir().rename(folder.path(kBook + QStringLiteral("卷一/第2章 重逢.txt")),
                          folder.path(kBook + QStringLiteral("卷一/第2章　久别重逢.txt"))));
    BookOutline outline(folder.app(), QStringLiteral("书"), countedFigure());
    loadAll(outline);
    QCOMPARE(describeDisagreements(outline),
             (QStringList{QStringLiteral("细纲“卷一\\第2章 重逢”的章节已不在>接到“卷一\\第2章　久别重逢”"),
                          QStringLiteral("“卷一\\第2章　久别重逢”没有细纲>新建细纲")}));
    QString error;
    // Fixing the orphan first moves its file to the new name, which also settles the second
    // disagreement.
    QVERIFY2(outline.fix(outline.disagreements().first(), &error), qPrintable(error));
    QCOMPARE(folder.read(kData + QStringLiteral("细纲/卷一/第2章　久别重逢.txt")), plan);
    QVERIFY(!folder.exists(kData + QStringLiteral("细纲/卷一/第2章 重逢.txt")));
    QVERIFY(outline.disagreements().isEmpty());
    QCOMPARE(outline.rows()[1].planned, std::optional<qint64>(3000));
    // Read again from disk, the pair stays restored.
    loadAll(outline);
    QVERIFY(outline.disagreements().isEmpty());

    // A chapter without 细纲 gets one as a new chapter is made, saying it is written already.
    folder.write(kBook + QStringLiteral("卷一/第3章.txt"), gbk(QStringLiteral("有正文\r\n")));
    loadAll(outline);
    const QList<BookOutline::Disagreement> found = outline.disagreements();
    QCOMPARE(found.size(), 1);
    QVERIFY2(outline.fix(found.first(), &error), qPrintable(error));
    // The new 细纲 is the standard new text with 待写 replaced by 已写, in GBK with CR LF.
    QCOMPARE(
        folder.read(kData + QStringLiteral("细纲/卷一/第3章.txt")),
        ChapterFile::encode(QString(Outline::kNewOutlineText).replace(QStringLiteral("待写"), QStringLiteral("已写")),
                            TextEncoding::Gbk, LineEnd::CrLf));
    QVERIFY(outline.disagreements().isEmpty());
}

void TestBookOutline::fixRefusedLeavesFile()
{
    TestFolder folder;
    folder.write(kBook + QStringLiteral("第1章.txt"), gbk(QStringLiteral("正文\r\n")));
    folder.write(kData + QStringLiteral("细纲/第1章.txt"), gbk(QStringLiteral("状态：待写\r\n")));
    BookOutline outline(folder.app(), QStringLiteral("书"), countedFigure());
    loadAll(outline);
    const QList<BookOutline::Disagreement> found = outline.disagreements();
    QCOMPARE(found.size(), 1);
    // Another program rewrote the 细纲 meanwhile, without the 状态 line.
    const QByteArray other = gbk(QStringLiteral("概要\r\n"));
    folder.write(kData + QStringLiteral("细纲/第1章.txt"), other);
    QString error;
    QVERIFY(!outline.fix(found.first(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(folder.read(kData + QStringLiteral("细纲/第1章.txt")), other);
    // An orphan whose place is taken meanwhile is not moved over the 细纲 there.
    QString why;
    // moveOutline refuses when the target exists, and both files keep their bytes.
    folder.write(QStringLiteral("a.txt"), "a");
    folder.write(QStringLiteral("b.txt"), "b");
    QVERIFY(!Outline::moveOutline(folder.path(QStringLiteral("a.txt")), folder.path(QStringLiteral("b.txt")), &why));
    QCOMPARE(folder.read(QStringLiteral("b.txt")), QByteArray("b"));
    QCOMPARE(folder.read(QStringLiteral("a.txt")), QByteArray("a"));
}

void TestBookOutline::savedChapterUpdatesItsRow()
{
    TestFolder folder;
    QHash<QString, qint64> figures;
    for (int i = 1; i <= 5; ++i) {
        folder.write(kBook + QStringLiteral("第%1章.txt").arg(i), QByteArray());
        figures.insert(folder.path(kBook + QStringLiteral("第%1章.txt").arg(i)), 0);
    }
    BookOutline outline(folder.app(), QStringLiteral("书"),
                        [&figures](const QString& path) { return std::optional<qint64>(figures.value(path)); });
    loadAll(outline);
    // The spy is made after load, so only the signals from chapterWritten are counted.
    QSignalSpy changed(&outline, &BookOutline::rowsChanged);
    const QString third = folder.path(kBook + QStringLiteral("第3章.txt"));
    figures[third] = 1200;
    outline.chapterWritten(third);
    QCOMPARE(changed.size(), 1);
    // The first and last changed row are both 2, the index of 第3章.
    QCOMPARE(changed.first(), (QVariantList{2, 2}));
    QCOMPARE(outline.rows()[2].written, std::optional<qint64>(1200));
    // A save that left the figure as it was changes no row.
    outline.chapterWritten(third);
    QCOMPARE(changed.size(), 1);
}

QTEST_GUILESS_MAIN(TestBookOutline)
#include "test_bookoutline.moc"
