// Checks in the real main window: marks appear while the author types, the text box's menu
// replaces a 错别字 with its right form as one undo step or ignores a word in the book for good,
// the book check streams places and hands one 错别字 to the book-wide replace (preview, versions,
// undo), real manuscripts stay byte for byte, and an export asks first about 禁止 places.
#include "book/exportcommand.h"
#include "book/searchpanel.h"
#include "checks/checkdesk.h"
#include "checks/checkpanel.h"
#include "shell/mainwindow.h"
#include "support/windowfixture.h"
#include "works/node.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeWidget>

namespace {

struct Window : WindowFixture {
    QList<std::pair<QString, QString>> kept;

    Window()
    {
        write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("# 测试\r\n林远山\t禁止\r\n苏晴\r\n")));
        write(QStringLiteral("checks/错别字.txt"), gbk(QStringLiteral("再接再励\t再接再厉\r\n迫不急待\t迫不及待\r\n")));
    }
    ~Window()
    {
        if (w) w->hide();
    }
    void start()
    {
        WindowFixture::start();
        QVERIFY(WindowDriver::showFocused(*w));
        // The lists are read in the background; these tests begin once they are ready.
        QTRY_VERIFY_WITH_TIMEOUT(!desk()->isLoading(), 20000);
        w->findChild<BookSearchPanel*>()->setKeepVersion([this](const QString& p, const QString& text) {
            kept.append({p, text});
        });
    }
    QPlainTextEdit* edit() const { return w->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
    CheckDesk* desk() const { return w->findChild<CheckDesk*>(QStringLiteral("checkDesk")); }
    CheckPanel* checkPanel() const { return w->findChild<CheckPanel*>(QStringLiteral("checkPanel")); }
    BookSearchPanel* searchPanel() const { return w->findChild<BookSearchPanel*>(); }

    // Types text one character at a time, as an input method commits it.
    void typeEach(const QString& s)
    {
        for (const QChar c : s) type(QString(c));
    }
    // Wave-underlined ranges of a block as "start+length".
    QStringList marked(int block) const
    {
        QStringList out;
        const QTextBlock b = edit()->document()->findBlockByNumber(block);
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline)
                out.append(QStringLiteral("%1+%2").arg(r.start).arg(r.length));
        return out;
    }
    // A right click on the character at document position; then a left click on the item of the
    // text box's menu with this object name.
    void chooseFromTextMenu(int position, const QString& item)
    {
        QTextCursor c(edit()->document());
        c.setPosition(position);
        const QPoint at = edit()->cursorRect(c).center() + QPoint(4, 0);
        QTimer::singleShot(0, this->w.get(), [item] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(popup);
            QAction* a = popup->findChild<QAction*>(item);
            QVERIFY2(a, qPrintable(item));
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(a).center());
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(edit()->viewport(), &event);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // 工具 by Alt+T, then 检查全书 by its letter C; waits for the check to end.
    void checkBook()
    {
        QVERIFY(WindowDriver::showFocused(*w));
        QTest::keyClick(edit(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QSignalSpy done(checkPanel(), &CheckPanel::finished);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    }
    // A click on a chapter of a long tree, once scrolling has brought it into view.
    void open(const QString& fullPath)
    {
        QTreeWidgetItem* item = node(fullPath);
        QVERIFY2(item, qPrintable(fullPath));
        QTreeWidget* tree = WindowFixture::tree();
        tree->scrollToItem(item);
        // A very long name in the book makes rows wider than the tree: click near the name's start.
        const auto at = [&] { return tree->visualItemRect(item).topLeft() + QPoint(8, 8); };
        QTRY_VERIFY(tree->viewport()->rect().contains(at()));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at());
        QCOMPARE(tree->currentItem(), item);
    }
    // 工具 → 检查清单 opened, and the list whose entry begins with name clicked; *shown gets the
    // entry's text.
    void clickList(const QString& name, QString* shown = nullptr)
    {
        QMenu* lists = menu(QStringLiteral("mCheckLists"));
        lists->popup(w->mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(lists->isVisible());
        QAction* entry = nullptr;
        for (QAction* a : lists->actions())
            if (a->text().startsWith(name)) entry = a;
        QVERIFY2(entry, qPrintable(name));
        if (shown) *shown = entry->text();
        QTest::mouseClick(lists, Qt::LeftButton, {}, lists->actionGeometry(entry).center());
        QTRY_VERIFY(!lists->isVisible());
    }
    // Whether the list's entry in 工具 → 检查清单 carries a tick.
    bool listTicked(const QString& name)
    {
        QMenu* lists = menu(QStringLiteral("mCheckLists"));
        emit lists->aboutToShow();
        for (QAction* a : lists->actions())
            if (a->text().startsWith(name)) return a->isChecked();
        return false;
    }
    // Renames an entry of the tree through its popup's 修改条目, typing the new name and Enter.
    void rename(const QString& fullPath, const QString& name)
    {
        select(fullPath);
        action(QStringLiteral("nEdt"))->trigger();
        QTRY_VERIFY(labelEditor());
        typeLabel(name);
    }
    QTreeWidget* checkResults() const { return w->findChild<QTreeWidget*>(QStringLiteral("checkResults")); }
    void clickRow(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    // Every file of a folder with its bytes.
    QMap<QString, QByteArray> files(const QString& relative) const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(path(relative), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile f(p);
            if (f.open(QIODevice::ReadOnly)) out.insert(p, f.readAll());
        }
        return out;
    }
};

} // namespace

class TestChecksFlow : public QObject {
    Q_OBJECT
private slots:
    void marksAppearWhileTyping();
    void markingIsNoChangeOfTheText_data();
    void markingIsNoChangeOfTheText();
    void menuFixIsOneUndoStep_data();
    void menuFixIsOneUndoStep();
    void cardNameOffersNoListEntry();
    void ignoredWordStaysIgnoredAfterRestart();
    void bookCheckFixAllThroughPreview();
    void windowClosesWhileBookCheckRuns();
    void exportAsksAboutForbiddenPlaces_data();
    void exportAsksAboutForbiddenPlaces();
    void ignoredWordsFollowTheRenamedBook();
    void listOfAnyNameSwitchedOffFromTheMenu();
    void largeListLoadsBesideTheWindow();
    void exportCheckStopsOnEsc();
};

void TestChecksFlow::marksAppearWhileTyping()
{
    Window t;
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("开头\r\n")));
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    t.typeEach(QStringLiteral("他说再接再"));
    QCOMPARE(t.marked(0), QStringList());
    t.typeEach(QStringLiteral("励，林 远 山来了"));
    QCOMPARE(t.text(), QStringLiteral("开头他说再接再励，林 远 山来了"));
    QCOMPARE(t.marked(0), (QStringList{"4+4", "9+5"}));
    // The mouse resting on a mark shows the list and the right form.
    QTextCursor c(t.edit()->document());
    c.setPosition(5);
    const QPoint at = t.edit()->cursorRect(c).center() + QPoint(3, 0);
    QHelpEvent help(QEvent::ToolTip, at, t.edit()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(t.edit()->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("错别字：应为“再接再厉”（错别字.txt）"));
    c.setPosition(11);
    const QPoint on = t.edit()->cursorRect(c).center() + QPoint(3, 0);
    QHelpEvent help2(QEvent::ToolTip, on, t.edit()->viewport()->mapToGlobal(on));
    QApplication::sendEvent(t.edit()->viewport(), &help2);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("敏感词（禁止）：敏感词.txt"));
    // Switched off from the menu, the marks go; on again, they come back.
    QAction* whileTyping = t.w->findChild<QAction*>(QStringLiteral("mCheckType"));
    whileTyping->trigger();
    QCOMPARE(t.marked(0), QStringList());
    whileTyping->trigger();
    QCOMPARE(t.marked(0).size(), 2);
}

void TestChecksFlow::markingIsNoChangeOfTheText_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("short") << 0;
    // A line shown in pieces: marks across its piece breaks are set afresh after each change.
    QTest::newRow("long line") << 30000;
}

void TestChecksFlow::markingIsNoChangeOfTheText()
{
    QFETCH(int, length);
    Window t;
    // Written elsewhere: LF breaks, no break at the end, which a save would add.
    QString line;
    while (line.size() < length) line += QStringLiteral("他说再接再励，林远山笑了。");
    const QByteArray bytes = (QStringLiteral("再接再励\n") + line + QStringLiteral("迫不急待")).toUtf8();
    t.write(QStringLiteral("Book/书/第1章.txt"), bytes);
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    QAction* whileTyping = t.w->findChild<QAction*>(QStringLiteral("mCheckType"));
    whileTyping->trigger();
    whileTyping->trigger();
    QTest::qWait(50);
    // The auto-save's tick finds nothing to write.
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/第1章.txt")), bytes);
    QCOMPARE(t.marked(0), QStringList{"0+4"});
}

void TestChecksFlow::cardNameOffersNoListEntry()
{
    Window t;
    // A card of the book: the marks of its name number cards, not words of the lists.
    t.write(QStringLiteral("Data/书/人物/苏晚.txt"), gbk(QStringLiteral("青云宗弟子\r\n")));
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("苏晚笑了。")));
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    bool dotted = false;
    for (const QTextLayout::FormatRange& r : t.edit()->document()->firstBlock().layout()->formats())
        dotted = dotted || (r.start == 0 && r.length == 2 && r.format.underlineStyle() == QTextCharFormat::DotLine);
    QVERIFY(dotted);
    // The text box's menu on the name offers the edit menu's commands and nothing of the lists.
    QStringList shown;
    QTextCursor c(t.edit()->document());
    c.setPosition(1);
    const QPoint at = t.edit()->cursorRect(c).center() + QPoint(4, 0);
    QTimer::singleShot(0, t.w.get(), [&shown] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        for (const QAction* a : popup->actions())
            if (!a->isSeparator()) shown.append(a->objectName().isEmpty() ? a->text() : a->objectName());
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, t.edit()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(t.edit()->viewport(), &event);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(shown, (QStringList{QStringLiteral("mRev"), QStringLiteral("mRed"), QStringLiteral("mCut"),
                                 QStringLiteral("mCopy"), QStringLiteral("mPau"), QStringLiteral("mCard")}));
}

void TestChecksFlow::menuFixIsOneUndoStep_data()
{
    QTest::addColumn<bool>("multiLevel");
    QTest::newRow("single level") << false;
    QTest::newRow("多级撤消") << true;
}

void TestChecksFlow::menuFixIsOneUndoStep()
{
    QFETCH(bool, multiLevel);
    Window t;
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("第一行\r\n要再接再励啊\r\n")));
    t.start();
    if (multiLevel) t.action(QStringLiteral("mMultiUndo"))->trigger();
    t.click(QStringLiteral("书\\第1章"));
    QCOMPARE(t.marked(1), QStringList{"1+4"});
    const int at = t.edit()->document()->findBlockByNumber(1).position() + 2;
    t.chooseFromTextMenu(at, QStringLiteral("markFix"));
    QCOMPARE(t.text(), QStringLiteral("第一行\r\n要再接再厉啊"));
    QCOMPARE(t.marked(1), QStringList());
    if (multiLevel) {
        // The author types on right after the fix: a step of the author's, taken back first.
        t.edit()->setFocus();
        QTest::keyClick(t.edit(), Qt::Key_X);
        QCOMPARE(t.text(), QStringLiteral("第一行\r\n要再接再厉x啊"));
        QTest::keyClick(t.edit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(t.text(), QStringLiteral("第一行\r\n要再接再厉啊"));
    }
    // One Ctrl+Z brings the wrong form back whole.
    QTest::keyClick(t.edit(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("第一行\r\n要再接再励啊"));
    QCOMPARE(t.marked(1), QStringList{"1+4"});
}

void TestChecksFlow::ignoredWordStaysIgnoredAfterRestart()
{
    Window t;
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("苏晴笑了，苏晴\r\n")));
    t.write(QStringLiteral("Book/别的书/第1章.txt"), gbk(QStringLiteral("苏晴\r\n")));
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    QCOMPARE(t.marked(0), (QStringList{"0+2", "5+2"}));
    t.chooseFromTextMenu(1, QStringLiteral("markIgnore"));
    QCOMPARE(t.marked(0), QStringList());
    QCOMPARE(t.text(), QStringLiteral("苏晴笑了，苏晴"));
    // Only in this book.
    t.click(QStringLiteral("别的书\\第1章"));
    QCOMPARE(t.marked(0), QStringList{"0+2"});
    // And after a restart.
    t.w.reset();
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    QCOMPARE(t.text(), QStringLiteral("苏晴笑了，苏晴"));
    QCOMPARE(t.marked(0), QStringList());
}

void TestChecksFlow::bookCheckFixAllThroughPreview()
{
    Window t;
    // The real manuscripts, and chapters with a 错别字 beside them.
    const QString make = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (!make.isEmpty() && QFileInfo::exists(make))
        QCOMPARE(QProcess::execute(QStringLiteral("python3"), {make, t.root}), 0);
    t.write(QStringLiteral("Book/真实书稿/卷一/错字一.txt"), gbk(QStringLiteral("再接再励！\r\n又一次再接再励。\r\n")));
    t.write(QStringLiteral("Book/真实书稿/错字二.txt"), QStringLiteral("开头\n迫不急待地再接再励\n").toUtf8());
    const QMap<QString, QByteArray> before = t.files(QStringLiteral("Book"));
    t.start();
    t.open(QStringLiteral("真实书稿\\错字二"));
    t.type(QStringLiteral("，再接再励"));
    QCOMPARE(t.text(), QStringLiteral("开头\r\n迫不急待地再接再励，再接再励"));

    t.checkBook();
    QTreeWidget* results = t.checkResults();
    QVERIFY(results->topLevelItemCount() >= 2);
    // Places in tree order, with line, level and context.
    QTreeWidgetItem* chapter = nullptr;
    for (int i = 0; i < results->topLevelItemCount(); ++i)
        if (results->topLevelItem(i)->text(0) == QStringLiteral("真实书稿\\卷一\\错字一"))
            chapter = results->topLevelItem(i);
    QVERIFY(chapter);
    QCOMPARE(chapter->childCount(), 2);
    QCOMPARE(chapter->child(1)->text(0), QStringLiteral("第 2 行"));
    QCOMPARE(chapter->child(1)->text(1), QStringLiteral("错别字"));
    QCOMPARE(chapter->child(1)->text(2), QStringLiteral("再接再励→再接再厉"));
    QCOMPARE(chapter->child(1)->text(3), QStringLiteral("又一次再接再励。"));
    // 复制报告 puts the list on the clipboard, one place a line.
    QTest::mouseClick(t.checkPanel()->findChild<QPushButton*>(QStringLiteral("checkCopy")), Qt::LeftButton);
    QVERIFY(QApplication::clipboard()->text().contains(
        QStringLiteral("真实书稿\\卷一\\错字一\t第 2 行\t错别字\t再接再励→再接再厉\t又一次再接再励。")));

    // A click opens the place.
    t.clickRow(results, chapter->child(1));
    QCOMPARE(t.box().selText(), QStringLiteral("再接再励"));

    // Fix all of this one through the replace's preview, then apply.
    auto* fixAll = t.checkPanel()->findChild<QPushButton*>(QStringLiteral("checkFixAll"));
    QTRY_VERIFY(fixAll->isEnabled());
    QSignalSpy previewed(t.searchPanel(), &BookSearchPanel::searchFinished);
    QTest::mouseClick(fixAll, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(previewed.count(), 1, 20000);
    QVERIFY(t.searchPanel()->isVisible());
    auto* apply = t.searchPanel()->findChild<QPushButton*>(QStringLiteral("applyButton"));
    QVERIFY(apply->isEnabled());
    QSignalSpy applied(t.searchPanel(), &BookSearchPanel::applied);
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(applied.count(), 1);

    // The chapter open (the place clicked) changed in the box; the one left with pending text was
    // saved before the check read it, and changed on disk in its own encoding and line ends.
    QCOMPARE(t.text(), QStringLiteral("再接再厉！\r\n又一次再接再厉。"));
    QCOMPARE(t.file(QStringLiteral("Book/真实书稿/错字二.txt")),
             QStringLiteral("开头\n迫不急待地再接再厉，再接再厉\n").toUtf8());
    // A version of the chapter on disk was kept before it changed.
    bool keptFirst = false;
    for (const auto& [p, text] : t.kept)
        keptFirst =
            keptFirst || (p.endsWith(QStringLiteral("错字二.txt")) && text.contains(QStringLiteral("再接再励")));
    QVERIFY(keptFirst);
    // Every other chapter is byte for byte what it was.
    const QMap<QString, QByteArray> after = t.files(QStringLiteral("Book"));
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key().contains(QStringLiteral("错字"))) continue;
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    // One Ctrl+Z in the open chapter brings back both places.
    QTest::keyClick(t.edit(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("再接再励！\r\n又一次再接再励。"));
}

void TestChecksFlow::windowClosesWhileBookCheckRuns()
{
    Window t;
    const QByteArray chapter = gbk(QStringLiteral("苏晴走了。\r\n").repeated(2000));
    for (int i = 0; i < 300; ++i) t.write(QStringLiteral("Book/长书/第%1章.txt").arg(i), chapter);
    t.start();
    t.open(QStringLiteral("长书\\第0章"));
    QTest::keyClick(t.edit(), Qt::Key_T, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
    // Closed and gone mid-check: the window does not wait for the book, and nothing reaches it after.
    QVERIFY(t.checkPanel()->isRunning());
    QVERIFY(t.w->close());
    t.w.reset();
    QTest::qWait(300);
}

void TestChecksFlow::exportAsksAboutForbiddenPlaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("answer"); // to the question about 禁止 places; -1: none is asked
    QTest::addColumn<bool>("exported");
    QTest::addColumn<QString>("ignored"); // in the book
    QTest::newRow("none") << QStringLiteral("苏晴来了") << -1 << true << QString();
    QTest::newRow("two, go on") << QStringLiteral("林远山和林 远 山") << 0 << true << QString();
    QTest::newRow("two, cancel") << QStringLiteral("林远山和林 远 山") << 1 << false << QString();
    QTest::newRow("ignored in the book") << QStringLiteral("林远山和林 远 山") << -1 << true
                                         << QStringLiteral("林远山");
}

void TestChecksFlow::exportAsksAboutForbiddenPlaces()
{
    QFETCH(QString, text);
    QFETCH(int, answer);
    QFETCH(bool, exported);
    QFETCH(QString, ignored);
    Window t;
    if (!ignored.isEmpty()) t.write(QStringLiteral("checks/忽略词.txt"), gbk(QStringLiteral("Book\\长河\t") + ignored));
    t.write(QStringLiteral("Book/长河/第一章.txt"), gbk(text + QStringLiteral("\r\n")));
    t.write(QStringLiteral("Book/长河/第二章.txt"), gbk(QStringLiteral("平常\r\n")));
    QDir().mkpath(t.path(QStringLiteral("out")));
    t.start();
    WindowDriver::click(*t.w, QStringLiteral("长河"));
    // Scope: the book; then the question, if asked; then TXT and its two choices.
    t.prompts.choiceAnswers = {0};
    if (answer >= 0) t.prompts.choiceAnswers << answer;
    t.prompts.choiceAnswers << 0 << 0 << 0;
    t.prompts.fileAnswers = {t.path(QStringLiteral("out/长河.txt"))};
    t.w->findChild<QAction*>(QStringLiteral("mExport"))->trigger();
    QStringList questions;
    for (const auto& a : t.prompts.asked)
        if (a.kind == QStringLiteral("choose") && a.text.contains(QStringLiteral("禁止"))) questions << a.text;
    QCOMPARE(questions.size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) QVERIFY(questions[0].contains(QStringLiteral("有 2 处")));
    QCOMPARE(QFileInfo::exists(t.path(QStringLiteral("out/长河.txt"))), exported);
}

void TestChecksFlow::ignoredWordsFollowTheRenamedBook()
{
    Window t;
    t.write(QStringLiteral("Book/真实书稿/第1章.txt"), gbk(QStringLiteral("苏晴笑了，林远山来了\r\n")));
    t.start();
    t.click(QStringLiteral("真实书稿\\第1章"));
    QCOMPARE(t.marked(0), (QStringList{"0+2", "5+3"}));
    t.chooseFromTextMenu(1, QStringLiteral("markIgnore"));
    QCOMPARE(t.marked(0), QStringList{"5+3"});
    // The book renamed while its chapter is open: the word stays ignored, and a word ignored now is
    // kept for the book under its new name.
    t.rename(QStringLiteral("真实书稿"), QStringLiteral("长河"));
    QVERIFY(t.node(QStringLiteral("长河\\第1章")));
    QCOMPARE(t.marked(0), QStringList{"5+3"});
    t.chooseFromTextMenu(6, QStringLiteral("markIgnore"));
    QCOMPARE(t.marked(0), QStringList());
    QCOMPARE(t.file(QStringLiteral("checks/忽略词.txt")),
             gbk(QStringLiteral("Book\\长河\t苏晴\r\nBook\\长河\t林远山\r\n")));
    // And after a restart.
    t.w.reset();
    t.start();
    t.click(QStringLiteral("长河\\第1章"));
    QCOMPARE(t.text(), QStringLiteral("苏晴笑了，林远山来了"));
    QCOMPARE(t.marked(0), QStringList());
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestChecksFlow::listOfAnyNameSwitchedOffFromTheMenu()
{
    Window t;
    t.write(QStringLiteral("checks/敏感词=某站.txt"), gbk(QStringLiteral("苏晴\r\n\t禁止\r\n\u3000\t禁止\r\n")));
    t.write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("林远山\t禁止\r\n")));
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("苏晴说禁止林远山\r\n")));
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    QCOMPARE(t.marked(0), (QStringList{"0+2", "5+3"}));
    // The lines without a word are counted in the list's entry, and its tick goes off and stays off.
    QString shown;
    t.clickList(QStringLiteral("敏感词=某站.txt"), &shown);
    QCOMPARE(shown, QStringLiteral("敏感词=某站.txt（1 条，跳过 2 行）"));
    QTRY_COMPARE(t.marked(0), QStringList{"5+3"});
    QVERIFY(!t.listTicked(QStringLiteral("敏感词=某站.txt")));
    QVERIFY(t.listTicked(QStringLiteral("敏感词.txt")));
    t.w.reset();
    t.start();
    t.click(QStringLiteral("书\\第1章"));
    QCOMPARE(t.marked(0), QStringList{"5+3"});
    QVERIFY(!t.listTicked(QStringLiteral("敏感词=某站.txt")));
    // On again.
    t.clickList(QStringLiteral("敏感词=某站.txt"));
    QTRY_COMPARE(t.marked(0), (QStringList{"0+2", "5+3"}));
    QVERIFY(t.listTicked(QStringLiteral("敏感词=某站.txt")));
    QVERIFY(t.prompts.messages().isEmpty());
}

namespace {
// A list of many words of four to twelve characters, with word at its end.
QByteArray bigList(int words, const QString& word)
{
    QString text;
    QRandomGenerator random(5);
    for (int i = 0; i < words; ++i) {
        const int length = 4 + int(random.bounded(9));
        for (int k = 0; k < length; ++k) text += QChar(0x4e00 + int(random.bounded(0x5000)));
        text += QStringLiteral("\t禁止\r\n");
    }
    return gbk(text + word + QStringLiteral("\t禁止\r\n"));
}
} // namespace

void TestChecksFlow::largeListLoadsBesideTheWindow()
{
    Window t;
    t.write(QStringLiteral("checks/敏感词-大.txt"), bigList(300000, QStringLiteral("苏晴")));
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("苏晴来了\r\n")));
    t.lastOpened(QStringLiteral("书\\第1章"));
    WindowDriver::start(t.w, t.app(), t.prompts);
    // The window is there and the chapter open while the list is still being read; the marks come
    // when it is ready.
    QVERIFY(t.desk()->isLoading());
    QCOMPARE(t.text(), QStringLiteral("苏晴来了"));
    QCOMPARE(t.marked(0), QStringList());
    // 检查全书 asked meanwhile waits in its panel for the lists, then checks.
    t.checkBook();
    QCOMPARE(t.checkPanel()->places(), 1);
    QVERIFY(!t.desk()->isLoading());
    QTRY_COMPARE(t.marked(0), QStringList{"0+2"});
    // Read once: the next check takes the same lists at once.
    const SharedCheckLists lists = t.desk()->lists();
    QSignalSpy done(t.checkPanel(), &CheckPanel::finished);
    t.action(QStringLiteral("mCheckBook"))->trigger();
    QVERIFY(!t.desk()->isLoading());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(t.desk()->lists(), lists);
    QCOMPARE(t.checkPanel()->places(), 1);
}

void TestChecksFlow::exportCheckStopsOnEsc()
{
    Window t;
    t.write(QStringLiteral("checks/敏感词-大.txt"), bigList(300000, QStringLiteral("苏晴")));
    t.write(QStringLiteral("Book/长河/第一章.txt"), gbk(QStringLiteral("苏晴来了\r\n")));
    QDir().mkpath(t.path(QStringLiteral("out")));
    WindowDriver::start(t.w, t.app(), t.prompts);
    QVERIFY(WindowDriver::showFocused(*t.w));
    QVERIFY(t.desk()->isLoading());
    WindowDriver::click(*t.w, QStringLiteral("长河"));
    // The 禁止 check waits for the list behind the export's progress window, which hears Esc.
    t.w->findChild<ExportCommand*>()->setProgressDelay(0);
    t.prompts.choiceAnswers = {0, 0, 0, 0, 0};
    t.prompts.fileAnswers = {t.path(QStringLiteral("out/长河.txt"))};
    bool shownWhileLoading = false;
    QTimer esc;
    connect(&esc, &QTimer::timeout, &esc, [&] {
        auto* progress = t.w->findChild<QProgressDialog*>(QStringLiteral("prgExport"));
        if (!progress || !progress->isVisible()) return;
        shownWhileLoading = t.desk()->isLoading();
        QTest::keyClick(progress, Qt::Key_Escape);
        esc.stop();
    });
    esc.start(10);
    t.w->findChild<QAction*>(QStringLiteral("mExport"))->trigger();
    QVERIFY(shownWhileLoading);
    // Only the scope was asked; nothing was written.
    QCOMPARE(t.prompts.asked.size(), 1);
    QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("out/长河.txt"))));
    QCOMPARE(t.w->statusBar()->currentMessage(), QStringLiteral("导出已取消，没有写入文件"));
}

QTEST_MAIN(TestChecksFlow)
#include "test_checks_flow.moc"
