// Finding, replacing and typesetting across a book in the real main window: the panel opened with
// its shortcut, queries typed with real keys, matches opened with a click, previews ticked and
// applied, the open chapter changed through the text box with its pending text, and chapters on a
// full disk or behind a read-only file left whole.
#include "book/searchpanel.h"
#include "editor/manuscript.h"
#include "shell/mainwindow.h"
#include "support/scratchmount.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTest>
#include <QTreeWidget>

namespace {
// Set once in main, before QApplication exists; REQUIRE_MOUNTS skips the disk-fault tests when it
// is false instead of failing them.
bool g_privateMounts = false;

// The shared fixture plus helpers for the book search panel and a record of kept versions. The
// optional root is passed straight on, so a test can put the whole setup on a scratch mount.
struct Window : WindowFixture {
    explicit Window(const QString& root = QString()) : WindowFixture(root) {}
    // Every version kept before a change: chapter path and the text it had.
    QList<std::pair<QString, QString>> kept;

    void start()
    {
        WindowFixture::start();
        // The window is shown and focused before anything else, because the helpers below drive it
        // with real key and mouse events. The keep-version hook is installed next, so every
        // version kept by later actions lands in kept in call order; tests then compare kept.at(0)
        // and kept.at(2) against chapters in that order.
        QVERIFY(WindowDriver::showFocused(*w));
        panel()->setKeepVersion([this](const QString& p, const QString& text) {
            // Kept before the chapter changes: its file still holds the old text.
            kept.append({p, text});
        });
    }
    // Each helper looks its widget up again by type on every call, so no pointer is held across
    // actions that may rebuild rows. The tests assume each lookup finds exactly one widget.
    BookSearchPanel* panel() const { return w->findChild<BookSearchPanel*>(); }
    QTreeWidget* results() const { return panel()->results(); }
    Manuscript* manuscript() const { return w->findChild<Manuscript*>(); }

    // Ctrl+Shift+F, then the text typed into the find field and Enter, as the author searches.
    void search(const QString& what)
    {
        // Sent to the window rather than the panel, so the window-level shortcut itself is
        // exercised on every search, even when the panel is already open.
        QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(panel()->isVisible());
        QLineEdit* find = panel()->findChild<QLineEdit*>(QStringLiteral("findText"));
        QTRY_VERIFY(find->hasFocus());
        // Ctrl+A then Delete empties the field first, so a second search replaces the earlier
        // query instead of appending to it.
        QTest::keyClick(find, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(find, Qt::Key_Delete);
        // Key_unknown with a text delivers the whole string as one key event, so Han characters
        // and regex syntax go in without any keycodes.
        QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, what, Qt::NoModifier);
        // The spy exists before Return is pressed, so a search that ends inside the key click is
        // still counted. A fresh spy per call means exactly one finish is expected. The 20-second
        // timeout leaves room for slow patterns.
        QSignalSpy done(panel(), &BookSearchPanel::searchFinished);
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    }
    // The regular-expression box clicked on or off, as the author does.
    void useRegex(bool on)
    {
        auto* box = panel()->findChild<QCheckBox*>(QStringLiteral("regexBox"));
        // Clicked at x=4, halfway down, to land on the check indicator. It is only clicked when
        // the state differs, so calling useRegex twice with the same value changes nothing.
        if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QCOMPARE(box->isChecked(), on);
    }
    // The replacement typed and Enter in its field: the preview.
    void preview(const QString& with)
    {
        QLineEdit* field = panel()->findChild<QLineEdit*>(QStringLiteral("replaceText"));
        // Focus is moved by hand, because after a search it rests in the find field.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, with, Qt::NoModifier);
        QSignalSpy done(panel(), &BookSearchPanel::searchFinished);
        // Return here runs a search too, and that search is the replacement preview; callers then
        // check Mode::Replace and the rows' third column.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    }
    void pressApply()
    {
        auto* apply = panel()->findChild<QPushButton*>(QStringLiteral("applyButton"));
        // The click is counted at once, with no wait, so the whole apply, writes included, must
        // finish inside the click.
        QVERIFY(apply->isEnabled());
        QSignalSpy done(panel(), &BookSearchPanel::applied);
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(done.count(), 1);
    }
    // A chapter row is found by its title followed by the full-width parenthesis that opens the
    // count. For example, "书\第1章（54 处）" matches "书\第1章" but not "书\第10章（3 处）". Returns null when
    // no row matches.
    QTreeWidgetItem* chapterRow(const QString& title) const
    {
        for (int i = 0; i < results()->topLevelItemCount(); ++i)
            if (results()->topLevelItem(i)->text(0).startsWith(title + QStringLiteral("（")))
                return results()->topLevelItem(i);
        return nullptr;
    }
    void clickRow(QTreeWidgetItem* item)
    {
        // scrollToItem comes first because visualItemRect is only usable for a row that is
        // scrolled into view; the click goes to that rect's centre in viewport coordinates.
        results()->scrollToItem(item);
        QTest::mouseClick(results()->viewport(), Qt::LeftButton, {}, results()->visualItemRect(item).center());
    }
    // Space on the row, as the author unticks it.
    void untick(QTreeWidgetItem* item)
    {
        // Space toggles the check of the current row, so the row is made current first. The check
        // for Unchecked afterwards assumes preview rows start ticked.
        results()->setFocus();
        results()->setCurrentItem(item);
        QTest::keyClick(results(), Qt::Key_Space);
        QCOMPARE(item->checkState(0), Qt::Unchecked);
    }
    // Entries left in a folder, to see that no temporary file stayed behind.
    QStringList entries(const QString& relative) const
    {
        // Walks the folder and its subfolders, hidden files included, and keeps bare file names in
        // sorted order. A temporary file left by a failed or finished write shows up as an extra
        // name.
        QStringList out;
        QDirIterator it(path(relative), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QFileInfo(it.next()).fileName();
        out.sort();
        return out;
    }
};

// CRLF is folded to LF before encoding, so UTF-8 chapters carry LF breaks while the GBK chapters
// keep CRLF, and both break styles are searched.
QByteArray utf8Lf(const QString& text)
{
    QString lf = text;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lf.toUtf8();
}

// The count the test makes itself: each file decoded by Qt's own converters, the name counted.
int countIn(const QByteArray& bytes, bool utf8, const QString& what)
{
    // The expected count comes from decoding each file independently with Qt's UTF-8 or GB18030
    // decoder. A misread file in the panel then shows up as a different count.
    QStringDecoder decoder = utf8 ? QStringDecoder(QStringDecoder::Utf8) : QStringDecoder("GB18030");
    const QString text = decoder.decode(bytes);
    return int(text.count(what));
}

// A skip, not a failure, when main could not enter a private mount namespace.
#define REQUIRE_MOUNTS()                                                                                               \
    if (!g_privateMounts) QSKIP("needs the right to mount file systems (run as root with CAP_SYS_ADMIN)")
// Skips with the mount object's own reason when the mount could not be made.
#define REQUIRE_OK(m)                                                                                                  \
    if (!(m).ok()) QSKIP(qPrintable((m).why()))
} // namespace

// Each test builds its own Window and files, so tests share no state other than g_privateMounts.
class TestBookSearch : public QObject {
    Q_OBJECT
private slots:
    void shortcutFindsEveryPlaceInTheBook();
    void wholeShelfScope();
    void clickOpensChapterAfterSavingPendingText();
    void clickSelectsPlaceBeyondLongLine();
    void replaceAcrossBookWithOpenChapterPending();
    void replaceSkipsChapterChangedSincePreview();
    void replaceCoversPlacesNotListed();
    void clickOnPlaceOfChapterGoneMakesNoFile();
    void failedWritesLeaveChaptersWhole_data();
    void failedWritesLeaveChaptersWhole();
    void typesetOpenChapterIsOneUndoStep();
    void typesetBookFromTreePopup();
    void stopDuringSlowPatternAnswersAtOnce();
    void summaryNamesChaptersNotSearched_data();
    void summaryNamesChaptersNotSearched();
    void typesetNamesChaptersLeftOut();
    void regexReplacementTakesGroupsAndBreaks();
    void replaceBeyondGbkAsksFirst_data();
    void replaceBeyondGbkAsksFirst();
};

void TestBookSearch::shortcutFindsEveryPlaceInTheBook()
{
    Window t;
    struct Chapter {
        QString relative;
        QByteArray bytes;
        bool utf8;
    };
    QList<Chapter> chapters;
    QString body;
    // The name appears once per sentence (40 times), plus an extra "林风\r\n" whenever i % 3 is 0,
    // that is i = 0, 3, …, 39 (14 times). That gives 54 in chapter 1; chapter 2 adds 2, for an
    // expected total of 56.
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("林风抬头看了看天。") + (i % 3 ? QString() : QStringLiteral("林风\r\n"));
    chapters.append({QStringLiteral("Book/书/第1章.txt"), gbk(body + QStringLiteral("\r\n")), false});
    chapters.append(
        {QStringLiteral("Book/书/卷一/第2章.txt"), utf8Lf(QStringLiteral("他说：“林风𠀀林风”\r\n没有\r\n")), true});
    chapters.append({QStringLiteral("Book/书/卷一/第3章.txt"), gbk(QStringLiteral("这里没有那个名字\r\n")), false});
    chapters.append({QStringLiteral("Book/别的书/第1章.txt"), gbk(QStringLiteral("林风在别的书里\r\n")), false});
    for (const Chapter& c : chapters) t.write(c.relative, c.bytes);
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    t.search(QStringLiteral("林风"));

    int expected = 0;
    // Only the three chapters of 书 are counted, because the search scope is the open chapter's
    // book and 别的书 lies outside it.
    for (const Chapter& c : chapters.mid(0, 3)) expected += countIn(c.bytes, c.utf8, QStringLiteral("林风"));
    QVERIFY(expected > 40);
    // Two rows: 第3章 has no match and 别的书 is outside the scope.
    QCOMPARE(t.results()->topLevelItemCount(), 2);
    QTreeWidgetItem* first = t.chapterRow(QStringLiteral("书\\第1章"));
    QVERIFY(first);
    QCOMPARE(first->text(0),
             QStringLiteral("书\\第1章（%1 处）").arg(countIn(chapters[0].bytes, false, QStringLiteral("林风"))));
    QCOMPARE(first->childCount(), countIn(chapters[0].bytes, false, QStringLiteral("林风")));
    QTreeWidgetItem* second = t.chapterRow(QStringLiteral("书\\卷一\\第2章"));
    QVERIFY(second);
    QCOMPARE(second->childCount(), 2);
    // Both matches in chapter 2 are on the file's first line, so each match gets its own row even
    // when they share a line, and lines are numbered from 1.
    QCOMPARE(second->child(1)->text(0), QStringLiteral("第 1 行"));
    // The line is shown whole, with the supplementary character between the two names kept intact.
    QCOMPARE(second->child(1)->text(1), QStringLiteral("他说：“林风𠀀林风”"));
    const QString status = t.panel()->status()->text();
    QVERIFY2(status.startsWith(QStringLiteral("共 %1 处，在 2 个章节中（查了 3 个章节").arg(expected)),
             qPrintable(status));
    // A plain search must not raise any question.
    QVERIFY(t.prompts.asked.isEmpty());
}

void TestBookSearch::wholeShelfScope()
{
    Window t;
    t.write(QStringLiteral("Book/甲书/章.txt"), gbk(QStringLiteral("林风")));
    t.write(QStringLiteral("Book/乙书/章.txt"), gbk(QStringLiteral("林风林风")));
    t.write(QStringLiteral("Data/资料/章.txt"), gbk(QStringLiteral("林风")));
    t.start();
    t.click(QStringLiteral("甲书\\章"));
    QComboBox* scope = t.panel()->findChild<QComboBox*>(QStringLiteral("scopeBox"));
    t.search(QStringLiteral("林风"));
    QCOMPARE(t.results()->topLevelItemCount(), 1);
    scope->setFocus();
    // Down on the focused, closed combo box moves to the next scope without opening its popup.
    QTest::keyClick(scope, Qt::Key_Down);
    QCOMPARE(scope->currentText(), QStringLiteral("整个书架"));
    t.search(QStringLiteral("林风"));
    // The shelf shown, not the other shelves.
    QCOMPARE(t.results()->topLevelItemCount(), 2);
    QVERIFY(t.panel()->status()->text().startsWith(QStringLiteral("共 3 处，在 2 个章节中")));
}

void TestBookSearch::clickOpensChapterAfterSavingPendingText()
{
    Window t;
    t.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲的开头\r\n")));
    t.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("第一行\r\n前面的字林风后面的字\r\n")));
    t.start();
    t.click(QStringLiteral("书\\甲"));
    t.search(QStringLiteral("林风"));
    t.text1()->setFocus();
    // Text typed into the open chapter 甲 stays pending until something saves it.
    t.type(QStringLiteral("，又写了一句"));
    QVERIFY(t.manuscript()->isPending());
    QTreeWidgetItem* row = t.chapterRow(QStringLiteral("书\\乙"));
    QVERIFY(row);
    t.clickRow(row->child(0));
    // Clicking a place in another chapter first writes 甲's pending text, in GBK and with CRLF, and
    // only then opens 乙.
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲的开头，又写了一句\r\n")));
    QCOMPARE(t.manuscript()->path(), t.path(QStringLiteral("Book/书/乙.txt")));
    QCOMPARE(Node::fullPath(t.tree()->currentItem()), QStringLiteral("书\\乙"));
    QCOMPARE(t.box().selText(), QStringLiteral("林风"));
    // The offset counts CRLF as two characters: 3 for 第一行, 2 for the break and 4 for 前面的字 give 9.
    QCOMPARE(t.box().selStart(), qint64(QStringLiteral("第一行\r\n前面的字").size()));
    QVERIFY(t.text1()->hasFocus());
}

// A line far longer than a screen shows in several pieces; places are still found by the file's lines.
void TestBookSearch::clickSelectsPlaceBeyondLongLine()
{
    Window t;
    // The line is 20000 + 2 + 100 = 20102 characters long.
    const QString longLine = QString(20000, QChar(u'字')) + QStringLiteral("林风") + QString(100, QChar(u'字'));
    t.write(QStringLiteral("Book/书/长.txt"), gbk(longLine + QStringLiteral("\r\n第二行林风\r\n")));
    t.start();
    t.search(QStringLiteral("林风"));
    QTreeWidgetItem* row = t.chapterRow(QStringLiteral("书\\长"));
    QVERIFY(row);
    QCOMPARE(row->childCount(), 2);
    t.clickRow(row->child(0));
    QCOMPARE(t.box().selText(), QStringLiteral("林风"));
    QCOMPARE(t.box().selStart(), qint64(20000));
    t.clickRow(row->child(1));
    QCOMPARE(t.box().selText(), QStringLiteral("林风"));
    // The second place sits at 20102 + 2 (CRLF) + 3 (第二行) = 20107, so positions follow the file's
    // lines, not the pieces the long line is shown in.
    QCOMPARE(t.box().selStart(), qint64(longLine.size() + 2 + 3));
}

void TestBookSearch::replaceAcrossBookWithOpenChapterPending()
{
    Window t;
    const QString gbkText = QStringLiteral("林风走了。\r\n林风又回来了。\r\n");
    const QString utfText = QStringLiteral("林风说：好。\n她看着林风。\n");
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(gbkText));
    t.write(QStringLiteral("Book/书/第2章.txt"), utfText.toUtf8());
    t.write(QStringLiteral("Book/书/第3章.txt"), gbk(QStringLiteral("开头林风\r\n")));
    t.write(QStringLiteral("Book/书/第4章.txt"), gbk(QStringLiteral("无关")));
    t.start();
    t.click(QStringLiteral("书\\第3章"));
    t.text1()->setFocus();
    t.type(QStringLiteral("，林风笑了"));
    // The preview reads the chapters once pending text is in its file.
    t.search(QStringLiteral("林风"));
    // The search itself wrote the pending text, with the file's CRLF added back at the end.
    QCOMPARE(t.file(QStringLiteral("Book/书/第3章.txt")), gbk(QStringLiteral("开头林风，林风笑了\r\n")));
    t.preview(QStringLiteral("林枫"));
    QCOMPARE(t.panel()->mode(), BookSearchPanel::Mode::Replace);
    QTreeWidgetItem* second = t.chapterRow(QStringLiteral("书\\第2章"));
    QVERIFY(second);
    // The third column shows the line as it will read after the replacement.
    QCOMPARE(second->child(1)->text(2), QStringLiteral("她看着林枫。"));
    t.untick(second->child(1));
    // More text typed after the preview stays, and the box changes in one step.
    t.text1()->setFocus();
    t.type(QStringLiteral("。"));
    const QString before = t.text();
    t.pressApply();

    QCOMPARE(t.file(QStringLiteral("Book/书/第1章.txt")), gbk(QStringLiteral("林枫走了。\r\n林枫又回来了。\r\n")));
    // Chapter 2's second line keeps 林风 because its row was unticked; its LF breaks and UTF-8 are
    // kept.
    QCOMPARE(t.file(QStringLiteral("Book/书/第2章.txt")), QStringLiteral("林枫说：好。\n她看着林风。\n").toUtf8());
    QCOMPARE(t.file(QStringLiteral("Book/书/第4章.txt")), gbk(QStringLiteral("无关")));
    // The open chapter is changed through the box, so the "。" typed after the preview survives.
    QCOMPARE(t.text(), QStringLiteral("开头林枫，林枫笑了。"));
    QCOMPARE(t.prompts.messages().size(), 1);
    QCOMPARE(t.prompts.messages().constFirst().text, QStringLiteral("已替换 5 处，涉及 3 个章节。"));
    // A version of each chapter before it changed; the open one as the box held it.
    QCOMPARE(t.kept.size(), 3);
    QCOMPARE(t.kept.at(0), std::make_pair(t.path(QStringLiteral("Book/书/第1章.txt")),
                                          QStringLiteral("林风走了。\r\n林风又回来了。")));
    QCOMPARE(t.kept.at(2), std::make_pair(t.path(QStringLiteral("Book/书/第3章.txt")), before));
    // The open chapter saves as ever; one undo brings back the text before the replace.
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/第3章.txt")), gbk(QStringLiteral("开头林枫，林枫笑了。\r\n")));
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), before);
    // Four chapter files and nothing else, so no temporary file was left behind.
    QCOMPARE(t.entries(QStringLiteral("Book")).size(), 4);
}

void TestBookSearch::replaceSkipsChapterChangedSincePreview()
{
    Window t;
    t.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("林风\r\n")));
    t.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("林风\r\n")));
    t.start();
    t.click(QStringLiteral("书\\甲"));
    t.search(QStringLiteral("林风"));
    t.preview(QStringLiteral("林枫"));
    // Another program writes the chapter meanwhile.
    t.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("新的一行\r\n林风\r\n")));
    t.pressApply();
    QCOMPARE(t.file(QStringLiteral("Book/书/乙.txt")), gbk(QStringLiteral("新的一行\r\n林风\r\n")));
    QCOMPARE(t.text(), QStringLiteral("林枫"));
    const QString told = t.prompts.messages().constFirst().text;
    // The message reports the one replacement made in 甲 and names the skipped chapter.
    QVERIFY2(told.contains(QStringLiteral("已替换 1 处，涉及 1 个章节。")) && told.contains(QStringLiteral("书\\乙")),
             qPrintable(told));
}

void TestBookSearch::replaceCoversPlacesNotListed()
{
    Window t;
    // 500 more places than the panel lists for one chapter, so the row shows only
    // kMaxShownPerChapter children and says the other 500 are not listed.
    const int many = kMaxShownPerChapter + 500;
    t.write(QStringLiteral("Book/书/长.txt"), gbk(QStringLiteral("林风，").repeated(many) + QStringLiteral("\r\n")));
    t.start();
    // The book node is clicked rather than a chapter.
    t.click(QStringLiteral("书"));
    t.search(QStringLiteral("林风"));
    t.preview(QStringLiteral("林枫"));
    QTreeWidgetItem* row = t.chapterRow(QStringLiteral("书\\长"));
    QVERIFY(row);
    QCOMPARE(row->childCount(), kMaxShownPerChapter);
    QVERIFY(row->text(1).contains(QStringLiteral("另有 500 处没有列出")));
    // Only the first listed place is unticked; the 500 unlisted places are replaced anyway, so
    // many − 1 replacements are made.
    t.untick(row->child(0));
    t.pressApply();
    QCOMPARE(t.file(QStringLiteral("Book/书/长.txt")),
             gbk(QStringLiteral("林风，") + QStringLiteral("林枫，").repeated(many - 1) + QStringLiteral("\r\n")));
    QCOMPARE(t.prompts.messages().constFirst().text, QStringLiteral("已替换 %1 处，涉及 1 个章节。").arg(many - 1));
}

void TestBookSearch::clickOnPlaceOfChapterGoneMakesNoFile()
{
    Window t;
    t.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("林风")));
    t.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("别的")));
    t.start();
    t.click(QStringLiteral("书\\乙"));
    t.search(QStringLiteral("林风"));
    // The chapter is renamed after the search, so its rows point at a path that no longer exists.
    QVERIFY(QFile::rename(t.path(QStringLiteral("Book/书/甲.txt")), t.path(QStringLiteral("Book/书/丙.txt"))));
    t.clickRow(t.chapterRow(QStringLiteral("书\\甲"))->child(0));
    // Clicking the stale row must not create the old file again, and the open chapter 乙 stays
    // open.
    QVERIFY(!QFile::exists(t.path(QStringLiteral("Book/书/甲.txt"))));
    QCOMPARE(t.manuscript()->path(), t.path(QStringLiteral("Book/书/乙.txt")));
    QVERIFY(t.w->statusBar()->currentMessage().contains(QStringLiteral("已不在原处")));
}

void TestBookSearch::failedWritesLeaveChaptersWhole_data()
{
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("full disk") << false;
    QTest::newRow("read-only chapter") << true;
}

void TestBookSearch::failedWritesLeaveChaptersWhole()
{
    QFETCH(bool, readOnlyFile);
    REQUIRE_MOUNTS();
    TestFolder outer;
    // A 256 KiB file system, small enough for the ballast to fill.
    ScratchMount disk(outer.path(QStringLiteral("app")), 256 * 1024);
    REQUIRE_OK(disk);
    Window t(disk.path());
    QString longText;
    // 2000 copies of a 12-character sentence give 24,000 characters, with one match per copy.
    // Replacing 林风 by 林风风 adds 2000 characters, so the write needs more room than the old file.
    for (int i = 0; i < 2000; ++i) longText += QStringLiteral("林风推开门，雪落了一地。");
    const QByteArray first = gbk(longText + QStringLiteral("\r\n"));
    const QByteArray second = gbk(QStringLiteral("林风\r\n"));
    t.write(QStringLiteral("Book/书/第1章.txt"), first);
    t.write(QStringLiteral("Book/书/第2章.txt"), second);
    t.start();
    t.click(QStringLiteral("书\\第2章"));
    t.search(QStringLiteral("林风"));
    t.preview(QStringLiteral("林风风"));
    // Kept in an optional so the read-only bind lasts until the end of the test, through the
    // apply.
    std::optional<ScratchMount> bind;
    if (readOnlyFile) {
        bind.emplace(ScratchMount::readOnlyBind(t.path(QStringLiteral("Book/书/第1章.txt"))));
        REQUIRE_OK(*bind);
    } else {
        // The ballast takes up the remaining space before apply, so writing the longer chapter
        // fails.
        QVERIFY(fillUp(t.path(QStringLiteral("ballast"))) > 0);
    }
    t.pressApply();
    // Chapter 1 is byte for byte as before, and only the two chapter names remain in Book.
    QCOMPARE(t.file(QStringLiteral("Book/书/第1章.txt")), first);
    QCOMPARE(t.entries(QStringLiteral("Book")),
             QStringList({QStringLiteral("第1章.txt"), QStringLiteral("第2章.txt")}));
    const QString told = t.prompts.messages().constFirst().text;
    QVERIFY2(told.contains(QStringLiteral("无法读取或写入")) && told.contains(QStringLiteral("书\\第1章")),
             qPrintable(told));
    // The open chapter changed in the box; its text waits there for room to be saved.
    QCOMPARE(t.text(), QStringLiteral("林风风"));
    QVERIFY(t.manuscript()->isPending());
}

void TestBookSearch::typesetOpenChapterIsOneUndoStep()
{
    Window t;
    t.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("他说:\"走吧...\"  \r\n\r\n\r\n她--笑了.")));
    t.start();
    t.click(QStringLiteral("书\\章"));
    const QString before = t.text();
    t.w->action(QStringLiteral("mTypeIdeo"))->trigger();
    // Runs with ideographic indentation chosen and the ASCII-space option off, so the indent is
    // two full-width spaces.
    QVERIFY(!t.w->action(QStringLiteral("mTypeSpace"))->isChecked());
    t.w->action(QStringLiteral("mType"))->trigger();
    QCOMPARE(t.text(), QStringLiteral("　　他说：“走吧……”\r\n\r\n　　她——笑了。"));
    QCOMPARE(t.prompts.messages().constFirst().text, QStringLiteral("排版完成，共改动 10 处。"));
    // One Ctrl+Z undoes the whole typeset at once.
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), before);
    // Text in shape already is left alone.
    t.w->action(QStringLiteral("mTypeSpace"))->trigger();
    t.w->action(QStringLiteral("mTypeJoin"))->trigger();
    t.w->action(QStringLiteral("mType"))->trigger();
    // The second typeset run finds nothing to change and reports so; the last message belongs to
    // it.
    t.w->action(QStringLiteral("mType"))->trigger();
    QCOMPARE(t.text(), QStringLiteral("    他说：“走吧……”\r\n    她——笑了。"));
    QCOMPARE(t.prompts.messages().last().text, QStringLiteral("文字已经排好，没有需要改动的地方。"));
}

void TestBookSearch::typesetBookFromTreePopup()
{
    Window t;
    t.write(QStringLiteral("Book/书/卷/第1章.txt"), gbk(QStringLiteral("第一段,好.\r\n第二段\r\n")));
    t.write(QStringLiteral("Book/书/第2章.txt"), QStringLiteral("甲\n\n\n乙\n").toUtf8());
    t.write(QStringLiteral("Book/书/第3章.txt"), gbk(QStringLiteral("    排好了")));
    t.write(QStringLiteral("Book/别书/章.txt"), gbk(QStringLiteral("不动,这里")));
    t.start();
    // Chosen on a chapter inside a volume, the popup's command takes the chapter's whole book.
    t.click(QStringLiteral("书\\卷\\第1章"));
    // Join is turned on before the book typeset, so blank lines between paragraphs go.
    t.w->action(QStringLiteral("mTypeJoin"))->trigger();
    QMenu* popup = t.menu(QStringLiteral("mNewc"));
    QVERIFY(popup->actions().contains(t.w->action(QStringLiteral("nType"))));
    t.w->action(QStringLiteral("nType"))->trigger();
    QVERIFY(t.panel()->isVisible());
    QCOMPARE(t.panel()->mode(), BookSearchPanel::Mode::Typeset);
    // Two rows: 卷\第1章 and 第2章. 第3章 already matches the settings, and 别书 is another book.
    QCOMPARE(t.results()->topLevelItemCount(), 2);
    QVERIFY(t.chapterRow(QStringLiteral("书\\第2章")));
    t.pressApply();
    QCOMPARE(t.file(QStringLiteral("Book/书/第2章.txt")), QStringLiteral("    甲\n    乙\n").toUtf8());
    QCOMPARE(t.file(QStringLiteral("Book/书/第3章.txt")), gbk(QStringLiteral("    排好了")));
    QCOMPARE(t.file(QStringLiteral("Book/别书/章.txt")), gbk(QStringLiteral("不动,这里")));
    // The open chapter through the box, its file at the next save, in its own encoding and breaks.
    QCOMPARE(t.text(), QStringLiteral("    第一段，好。\r\n    第二段"));
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/卷/第1章.txt")), gbk(QStringLiteral("    第一段，好。\r\n    第二段\r\n")));
    // A version was kept for each of the two changed chapters.
    QCOMPARE(t.kept.size(), 2);
    QCOMPARE(t.prompts.messages().constFirst().text, QStringLiteral("已排版 8 处，涉及 2 个章节。"));
}

namespace {
// A chapter whose file name is still the code page 936 bytes of "第一章" (a rename declined).
void writeGbkNamedChapter(const Window& t, const QString& folder, const QByteArray& bytes)
{
    QDir().mkpath(t.path(folder));
    // The folder part goes through QFile::encodeName, while the file name bytes are appended raw.
    const QByteArray name = QFile::encodeName(t.path(folder)) + "/\xb5\xda\xd2\xbb\xd5\xc2.txt";
    // std::fopen takes the byte string as it is, so the name reaches the file system without any
    // conversion from Unicode.
    FILE* f = std::fopen(name.constData(), "wb");
    QVERIFY(f);
    // The whole buffer must be written; a short write fails the test.
    QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f), size_t(bytes.size()));
    std::fclose(f);
}
} // namespace

void TestBookSearch::stopDuringSlowPatternAnswersAtOnce()
{
    // 1,800 lines on which the engine tries every way of splitting a run of characters.
    Window t;
    QString line;
    // Each line has 21 Han characters, then "a！". The pattern below never matches, because 'a'
    // stands between the Han run and the full-width mark, and the nested + can split a
    // 21-character run in 2^20 ways before giving up.
    for (int i = 0; i < 21; ++i) line += QChar(0x4E00 + i);
    line += QStringLiteral("a！\r\n");
    t.write(QStringLiteral("Book/书/慢.txt"), gbk(line.repeated(1800)));
    t.start();
    t.click(QStringLiteral("书\\慢"));
    // The panel is opened first so its regex box is there to click.
    QTest::keyClick(t.w.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    t.useRegex(true);
    QLineEdit* find = t.panel()->findChild<QLineEdit*>(QStringLiteral("findText"));
    find->setFocus();
    QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, QStringLiteral("(\\p{Han}+)+！"), Qt::NoModifier);
    QSignalSpy done(t.panel(), &BookSearchPanel::searchFinished);
    QTest::keyClick(find, Qt::Key_Return);
    auto* stop = t.panel()->findChild<QPushButton*>(QStringLiteral("stopButton"));
    // Still searching right after Return, so the search runs beyond the key press and Stop has
    // something to stop.
    QVERIFY(t.panel()->isSearching());
    QVERIFY(stop->isEnabled());
    // A short wait lets the search get well into its work before Stop is pressed.
    QTest::qWait(100);
    QTest::mouseClick(stop, Qt::LeftButton);
    // Answered by the click itself: the window is the author's again.
    QCOMPARE(done.count(), 1);
    QVERIFY(!t.panel()->isSearching());
    QVERIFY(!stop->isEnabled());
    const QString status = t.panel()->status()->text();
    QVERIFY2(status.startsWith(QStringLiteral("已停止。")), qPrintable(status));
    // The next search runs at once and nothing of the stopped one turns up in it.
    t.useRegex(false);
    // The plain text "a！" occurs once per line: 1800 places in one chapter.
    t.search(QStringLiteral("a！"));
    QCOMPARE(done.count(), 2);
    QVERIFY(t.panel()->status()->text().startsWith(QStringLiteral("共 1800 处，在 1 个章节中")));
}

void TestBookSearch::summaryNamesChaptersNotSearched_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("row");
    // One case has a regex that gives up on a very long line; the other has a chapter whose file
    // name cannot be searched.
    QTest::newRow("engine gives up on a long paragraph")
        << QStringLiteral("paragraph") << QStringLiteral("(\\p{Han}|，)+")
        << QStringLiteral("，1 个章节没有查完（表达式太复杂") << QStringLiteral("有 1 行没有查完（从第 2 行起）");
    QTest::newRow("name still in code page 936")
        << QStringLiteral("name") << QStringLiteral("好，") << QStringLiteral("（查了 1 个章节，用时")
        << QStringLiteral("没有查找：名称（或所在文件夹的名称）是 GBK 编码");
}

void TestBookSearch::summaryNamesChaptersNotSearched()
{
    QFETCH(QString, fault);
    QFETCH(QString, pattern);
    QFETCH(QString, said);
    QFETCH(QString, row);
    Window t;
    t.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("好，\r\n")));
    QString title = QStringLiteral("书\\乙");
    if (fault == QLatin1String("name")) {
        writeGbkNamedChapter(t, QStringLiteral("Book/书"), gbk(QStringLiteral("好，")));
        title = QStringLiteral("书\\第一章");
    } else {
        QString paragraph;
        for (int i = 0; i < 20000; ++i) paragraph += i % 40 == 39 ? QChar(u'，') : QChar(0x4E00 + i % 3000);
        t.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("好，\r\n") + paragraph + QStringLiteral("\r\n")));
    }
    t.start();
    t.click(QStringLiteral("书\\甲"));
    // Opened first so the regex box exists before useRegex clicks it.
    QTest::keyClick(t.w.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    t.useRegex(true);
    t.search(pattern);
    const QString status = t.panel()->status()->text();
    QVERIFY2(status.contains(said), qPrintable(status));
    // Both chapters count as searched when only a line went unfinished; the GBK-named one counts
    // as not searched at all.
    if (fault != QLatin1String("name")) QVERIFY2(status.contains(QStringLiteral("查了 2 个章节")), qPrintable(status));
    else
        QVERIFY2(status.contains(QStringLiteral("，1 个章节没有查找（名称是 GBK 编码，需先改名）")),
                 qPrintable(status));
    // Matched by prefix only, unlike chapterRow, which also needs the full-width parenthesis after
    // the title; when several rows match, the last one wins.
    QTreeWidgetItem* named = nullptr;
    for (int i = 0; i < t.results()->topLevelItemCount(); ++i)
        if (t.results()->topLevelItem(i)->text(0).startsWith(title)) named = t.results()->topLevelItem(i);
    QVERIFY(named);
    QVERIFY2(named->text(1).startsWith(row), qPrintable(named->text(1)));
}

void TestBookSearch::typesetNamesChaptersLeftOut()
{
    Window t;
    t.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("第一段,好.\r\n")));
    writeGbkNamedChapter(t, QStringLiteral("Book/书"), gbk(QStringLiteral("第二段,好.\r\n")));
    t.start();
    t.click(QStringLiteral("书\\甲"));
    // The book typeset is started directly by its action, without the tree popup.
    t.w->action(QStringLiteral("nType"))->trigger();
    const QString status = t.panel()->status()->text();
    QVERIFY2(status.contains(QStringLiteral("（共 2 个章节）"))
                 && status.contains(QStringLiteral("，1 个章节没有排版（名称是 GBK 编码，需先改名）")),
             qPrintable(status));
}

void TestBookSearch::regexReplacementTakesGroupsAndBreaks()
{
    Window t;
    t.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("第1章 林风\r\n第2章 林风\r\n")));
    t.write(QStringLiteral("Book/书/乙.txt"), QStringLiteral("第3章 林风\n").toUtf8());
    t.write(QStringLiteral("Book/书/丙.txt"), gbk(QStringLiteral("开头")));
    t.start();
    t.click(QStringLiteral("书\\丙"));
    QTest::keyClick(t.w.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    auto* hint = t.panel()->findChild<QLabel*>(QStringLiteral("replaceHint"));
    // The hint is hidden while a plain search is in use.
    QVERIFY(!hint->isVisible());
    t.useRegex(true);
    // The rules are in front of the author while a regular expression is in use.
    QVERIFY(hint->isVisible());
    for (const QString& rule :
         {QStringLiteral("\\1"), QStringLiteral("$1"), QStringLiteral("\\n"), QStringLiteral("^ 和 $ 是行首和行尾")})
        QVERIFY2(hint->text().contains(rule), qPrintable(rule));
    // And they are the ones the README gives, word for word.
    QFile readme(QFINDTESTDATA("../../README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    // The hint must appear in the README exactly, between backticks.
    QVERIFY(QString::fromUtf8(readme.readAll()).contains(QLatin1Char('`') + hint->text() + QLatin1Char('`')));
    // $ anchors at each line end, so both lines of 甲 match; the replacement uses $1, \2 and \n
    // together.
    t.search(QStringLiteral("第(\\d)章 (\\p{Han}+)$"));
    t.preview(QStringLiteral("第$1章\\n\\2"));
    QTreeWidgetItem* first = t.chapterRow(QStringLiteral("书\\甲"));
    QVERIFY(first);
    // The preview shows the new break as ↵ so the row stays one line.
    QCOMPARE(first->child(0)->text(2), QStringLiteral("第1章↵林风"));
    t.pressApply();
    // The inserted break takes each file's own style: CRLF in the GBK chapter, LF in the UTF-8
    // one.
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("第1章\r\n林风\r\n第2章\r\n林风\r\n")));
    QCOMPARE(t.file(QStringLiteral("Book/书/乙.txt")), QStringLiteral("第3章\n林风\n").toUtf8());
    QVERIFY(t.prompts.questions().isEmpty());
}

void TestBookSearch::replaceBeyondGbkAsksFirst_data()
{
    // Index of the choice the scripted prompt gives: write anyway, skip the GBK chapters, or
    // cancel.
    QTest::addColumn<int>("answer");
    QTest::newRow("write them anyway") << 0;
    QTest::newRow("leave those chapters") << 1;
    QTest::newRow("cancel") << 2;
}

void TestBookSearch::replaceBeyondGbkAsksFirst()
{
    QFETCH(int, answer);
    Window t;
    const QByteArray gbkBefore = gbk(QStringLiteral("林风来了\r\n"));
    const QByteArray utfBefore = QStringLiteral("林风来了\n").toUtf8();
    t.write(QStringLiteral("Book/书/甲.txt"), gbkBefore);
    t.write(QStringLiteral("Book/书/乙.txt"), utfBefore);
    t.write(QStringLiteral("Book/书/丙.txt"), gbk(QStringLiteral("开头")));
    t.start();
    t.click(QStringLiteral("书\\丙"));
    t.search(QStringLiteral("林风"));
    // 𠀀 is outside GBK, so only the GBK chapter is affected; the UTF-8 chapter can hold it.
    t.preview(QStringLiteral("林𠀀"));
    // Marked in the preview where the chapter is GBK, and said in the summary.
    QTreeWidgetItem* gbkRow = t.chapterRow(QStringLiteral("书\\甲"));
    QTreeWidgetItem* utfRow = t.chapterRow(QStringLiteral("书\\乙"));
    QVERIFY(gbkRow && utfRow);
    QVERIFY(gbkRow->child(0)->text(0).contains(QStringLiteral("⚠")));
    QVERIFY(!utfRow->child(0)->text(0).contains(QStringLiteral("⚠")));
    QVERIFY(t.panel()->status()->text().contains(QStringLiteral("有 1 处替换后含 GBK 编码没有的字")));
    // Set before the click so the scripted prompt answers the question that apply raises.
    t.prompts.choiceAnswers = {answer};
    auto* apply = t.panel()->findChild<QPushButton*>(QStringLiteral("applyButton"));
    // Clicked directly rather than through pressApply, so no count of the applied signal is
    // required for any of the three answers.
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(t.prompts.asked.first().kind, QStringLiteral("choose"));
    QVERIFY(t.prompts.asked.first().text.contains(QStringLiteral("𠀀")));
    QVERIFY(t.prompts.asked.first().text.contains(QStringLiteral("GB18030")));
    const QByteArray gbkFile = t.file(QStringLiteral("Book/书/甲.txt"));
    const QByteArray utfFile = t.file(QStringLiteral("Book/书/乙.txt"));
    if (answer == 0) {
        // With "write anyway", the GBK chapter gets the bytes Codec::encodeGbk produces for the
        // new text, and the question names GB18030.
        QCOMPARE(gbkFile, Codec::encodeGbk(QStringLiteral("林𠀀来了\r\n")));
        QCOMPARE(utfFile, QStringLiteral("林𠀀来了\n").toUtf8());
    } else if (answer == 1) {
        QCOMPARE(gbkFile, gbkBefore);
        QCOMPARE(utfFile, QStringLiteral("林𠀀来了\n").toUtf8());
    } else {
        QCOMPARE(gbkFile, gbkBefore);
        QCOMPARE(utfFile, utfBefore);
        // The preview stays, to be applied after all or changed.
        QVERIFY(apply->isEnabled());
    }
}

// A custom main instead of QTEST_MAIN, so the private mount namespace is entered before
// QApplication can start any thread.
int main(int argc, char** argv)
{
    // Before Qt starts any thread: a mount namespace of our own.
    g_privateMounts = enterPrivateMounts();
    QApplication app(argc, argv);
    TestBookSearch test;
    // Sets the source path that QFINDTESTDATA uses to find the README relative to this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_book_search.moc"
