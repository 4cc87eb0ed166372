// 全书大纲 through the real window: it opens on the book of the open chapter with its chapters
// grouped by volume, figures as the tree counts them, sorts by a column, opens a chapter on a double
// click, fixes what disagrees byte for byte (a 状态 set, an orphan relinked after another program
// renamed its chapter), and an overdue 伏笔 is marked on its card in the card panel.
#include "cards/cardpanel.h"
#include "editor/wordcount.h"
#include "outline/outlinewindow.h"
#include "shell/mainwindow.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

namespace {
struct Window : WindowFixture {
    using WindowFixture::WindowFixture;

    OutlineWindow* outlineWindow() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* o = qobject_cast<OutlineWindow*>(top); o && o->isVisible()) return o;
        return nullptr;
    }
    // 工具 → 全书大纲, and the background read let finish.
    OutlineWindow* openOutline()
    {
        action(QStringLiteral("mBookOutline"))->trigger();
        OutlineWindow* o = outlineWindow();
        if (!o) return nullptr;
        if (!QTest::qWaitFor([o] { return !o->outline()->isReading(); }, 10000)) return nullptr;
        QTest::qWait(0);
        return o;
    }
    static QTreeWidget* chapters(OutlineWindow* o)
    {
        return o->findChild<QTreeWidget*>(QStringLiteral("OutlineChapters"));
    }
    static QStringList names(QTreeWidgetItem* group)
    {
        QStringList out;
        for (int i = 0; i < group->childCount(); ++i) out << group->child(i)->text(0);
        return out;
    }
    static QTreeWidgetItem* row(OutlineWindow* o, const QString& name)
    {
        const QList<QTreeWidgetItem*> found = chapters(o)->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The fix buttons of the disagreements' tab, shown as the author clicks its tab.
    static QList<QPushButton*> fixes(OutlineWindow* o)
    {
        auto* tabs = o->findChild<QTabWidget*>(QStringLiteral("OutlineTabs"));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        auto* list = o->findChild<QTreeWidget*>(QStringLiteral("OutlineDisagreements"));
        QList<QPushButton*> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << qobject_cast<QPushButton*>(list->itemWidget(list->topLevelItem(i), 1));
        return out;
    }
    static QStringList problems(OutlineWindow* o)
    {
        auto* list = o->findChild<QTreeWidget*>(QStringLiteral("OutlineDisagreements"));
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
        return out;
    }
};

constexpr int kPlanned = 2;
constexpr int kWritten = 3;
} // namespace

class TestBookOutlineFlow : public QObject {
    Q_OBJECT
private slots:
    void opensGroupsSortsAndOpens();
    void fixesThroughTheWindow();
    void overdueForeshadowOnItsCard();
};

void TestBookOutlineFlow::opensGroupsSortsAndOpens()
{
    Window t;
    const QString first = QStringLiteral("林远下山，一路向北。");
    t.write(QStringLiteral("Book/书/第一卷/第1章.txt"), gbk(first + QStringLiteral("\r\n")));
    t.write(QStringLiteral("Book/书/第一卷/第2章.txt"), gbk(QStringLiteral("短\r\n")));
    t.write(QStringLiteral("Book/书/第二卷/第3章.txt"), gbk(QStringLiteral("苏晚独坐窗前。\r\n")));
    t.write(QStringLiteral("Data/书/细纲/第一卷/第1章.txt"),
            gbk(QStringLiteral("计划字数：3000\r\n状态：已写\r\n下山\r\n")));
    t.write(QStringLiteral("Data/书/细纲/第一卷/第2章.txt"),
            gbk(QStringLiteral("计划字数：1000\r\n状态：待写\r\n相遇\r\n")));
    t.write(QStringLiteral("Data/书/细纲/第二卷/第3章.txt"),
            gbk(QStringLiteral("计划字数：四千\r\n状态：修改中\r\n独坐\r\n")));
    t.lastOpened(QStringLiteral("书\\第一卷\\第1章"));
    t.start();
    QVERIFY(t.show());

    OutlineWindow* o = t.openOutline();
    QVERIFY(o);
    QTreeWidget* list = Window::chapters(o);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("第一卷"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("第二卷"));
    QCOMPARE(Window::names(list->topLevelItem(0)), (QStringList{QStringLiteral("第1章"), QStringLiteral("第2章")}));
    QTreeWidgetItem* one = Window::row(o, QStringLiteral("第1章"));
    QCOMPARE(one->text(1), QStringLiteral("下山"));
    QCOMPARE(one->text(kPlanned), QStringLiteral("3,000"));
    // Written 字数 is the figure the statistics count.
    QTRY_COMPARE(one->text(kWritten), QString::number(countZi(first)));
    QCOMPARE(Window::row(o, QStringLiteral("第3章"))->text(kPlanned), QStringLiteral("4,000"));
    QCOMPARE(Window::row(o, QStringLiteral("第3章"))->text(5), QStringLiteral("修改中"));
    // A volume collapses and opens again.
    QVERIFY(list->topLevelItem(0)->isExpanded());
    list->collapseItem(list->topLevelItem(0));
    QVERIFY(!list->topLevelItem(0)->isExpanded());
    list->expandItem(list->topLevelItem(0));

    // A click on 计划字数's heading sorts by it, within each volume; another turns it round.
    QHeaderView* header = list->header();
    const QPoint plannedHeading(header->sectionViewportPosition(kPlanned) + header->sectionSize(kPlanned) / 2,
                                header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, plannedHeading);
    QCOMPARE(list->sortColumn(), kPlanned);
    const Qt::SortOrder firstOrder = header->sortIndicatorOrder();
    const QStringList firstSorted = Window::names(list->topLevelItem(0));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, plannedHeading);
    QVERIFY(header->sortIndicatorOrder() != firstOrder);
    const QStringList secondSorted = Window::names(list->topLevelItem(0));
    const QStringList smallFirst{QStringLiteral("第2章"), QStringLiteral("第1章")};
    QCOMPARE(firstOrder == Qt::AscendingOrder ? firstSorted : secondSorted, smallFirst);
    QCOMPARE(firstOrder == Qt::AscendingOrder ? secondSorted : firstSorted,
             (QStringList{smallFirst[1], smallFirst[0]}));

    // A double click on 第3章 opens it in the text, the tree following.
    QTreeWidgetItem* three = Window::row(o, QStringLiteral("第3章"));
    list->scrollToItem(three);
    // A double click as the platform delivers it: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(three).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(three).center());
    QTRY_COMPARE(t.text(), QStringLiteral("苏晚独坐窗前。"));
    QCOMPARE(Node::fullPath(t.tree()->currentItem()), QStringLiteral("书\\第二卷\\第3章"));
}

void TestBookOutlineFlow::fixesThroughTheWindow()
{
    Window t;
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("开篇。\r\n")));
    t.write(QStringLiteral("Book/书/第2章 重逢.txt"), gbk(QStringLiteral("重逢。\r\n")));
    // 状态 still 待写 though written, in UTF-8 with LF as another editor saved it.
    const QByteArray todo = QStringLiteral("计划字数：2000\n状态：待写\n开篇\n").toUtf8();
    t.write(QStringLiteral("Data/书/细纲/第1章.txt"), todo);
    const QByteArray plan = Codec::encode(QStringLiteral("计划字数：3000\r\n重逢\r\n"), TextEncoding::Utf16Le);
    t.write(QStringLiteral("Data/书/细纲/第2章 重逢.txt"), plan);
    t.lastOpened(QStringLiteral("书\\第1章"));
    t.start();
    QVERIFY(t.show());

    OutlineWindow* o = t.openOutline();
    QVERIFY(o);
    QCOMPARE(Window::problems(o), QStringList{QStringLiteral("“第1章”已有正文，细纲状态仍是“待写”")});
    QList<QPushButton*> buttons = Window::fixes(o);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons[0]->text(), QStringLiteral("改为“已写”"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCOMPARE(t.file(QStringLiteral("Data/书/细纲/第1章.txt")),
             QStringLiteral("计划字数：2000\n状态：已写\n开篇\n").toUtf8());
    QTRY_VERIFY(Window::problems(o).isEmpty());
    QCOMPARE(Window::row(o, QStringLiteral("第1章"))->text(5), QStringLiteral("已写"));

    // Another program renames the second chapter: its 细纲 is left without a chapter, and the
    // chapter under its new name has none.
    QVERIFY(QDir().rename(t.path(QStringLiteral("Book/书/第2章 重逢.txt")),
                          t.path(QStringLiteral("Book/书/第2章 久别重逢.txt"))));
    QTest::mouseClick(o->findChild<QPushButton*>(QStringLiteral("OutlineReload")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([o] { return !o->outline()->isReading(); }, 10000));
    QTRY_COMPARE(Window::problems(o), (QStringList{QStringLiteral("细纲“第2章 重逢”的章节已不在"),
                                                   QStringLiteral("“第2章 久别重逢”没有细纲")}));
    buttons = Window::fixes(o);
    QCOMPARE(buttons[0]->text(), QStringLiteral("接到“第2章 久别重逢”"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCOMPARE(t.file(QStringLiteral("Data/书/细纲/第2章 久别重逢.txt")), plan);
    QVERIFY(!QFile::exists(t.path(QStringLiteral("Data/书/细纲/第2章 重逢.txt"))));
    QTRY_VERIFY(Window::problems(o).isEmpty());
    QCOMPARE(Window::row(o, QStringLiteral("第2章 久别重逢"))->text(kPlanned), QStringLiteral("3,000"));
    // Renamed in the tree, the chapter takes its 细纲 along and the outline follows: nothing disagrees.
    t.w->activateWindow();
    t.select(QStringLiteral("书\\第1章"));
    t.action(QStringLiteral("nEdt"))->trigger();
    t.typeLabel(QStringLiteral("第1章 开篇"));
    QVERIFY(QTest::qWaitFor([o] { return !o->outline()->isReading(); }, 10000));
    QTRY_VERIFY(Window::row(o, QStringLiteral("第1章 开篇")));
    QCOMPARE(Window::row(o, QStringLiteral("第1章 开篇"))->text(5), QStringLiteral("已写"));
    QTRY_VERIFY(Window::problems(o).isEmpty());
    // The chapters themselves are untouched.
    QCOMPARE(t.file(QStringLiteral("Book/书/第1章 开篇.txt")), gbk(QStringLiteral("开篇。\r\n")));
    QCOMPARE(t.file(QStringLiteral("Book/书/第2章 久别重逢.txt")), gbk(QStringLiteral("重逢。\r\n")));
}

void TestBookOutlineFlow::overdueForeshadowOnItsCard()
{
    Window t;
    for (int i = 1; i <= 5; ++i)
        t.write(QStringLiteral("Book/书/第%1章.txt").arg(i), gbk(QStringLiteral("玉佩在此。\r\n")));
    t.write(QStringLiteral("Data/书/伏笔/玉佩.txt"), gbk(QStringLiteral("埋：第1章\r\n计划回收：第2-3章\r\n")));
    t.write(QStringLiteral("Data/书/伏笔/血书.txt"), gbk(QStringLiteral("埋：第3章\r\n")));
    t.lastOpened(QStringLiteral("书\\第5章"));
    t.start();
    QVERIFY(t.show());

    OutlineWindow* o = t.openOutline();
    QVERIFY(o);
    auto* list = o->findChild<QTreeWidget*>(QStringLiteral("OutlineForeshadows"));
    QCOMPARE(list->topLevelItemCount(), 2);
    QTreeWidgetItem* jade = list->findItems(QStringLiteral("玉佩"), Qt::MatchExactly).value(0);
    QTreeWidgetItem* letter = list->findItems(QStringLiteral("血书"), Qt::MatchExactly).value(0);
    QVERIFY(jade && letter);
    QCOMPARE(jade->text(1), QStringLiteral("已埋"));
    QCOMPARE(jade->text(6), QStringLiteral("⚠计划在第2章到第3章回收，已写到第5章，仍未回收"));
    QCOMPARE(letter->text(6), QString());
    QVERIFY(Window::row(o, QStringLiteral("第1章"))->text(7).contains(QStringLiteral("⚠伏笔“玉佩”未回收")));

    // The card of the 伏笔, opened in the panel with Ctrl+click on its name, says so too.
    QPlainTextEdit* edit = t.text1();
    QTextCursor c(edit->document());
    c.setPosition(0);
    const QRect left = edit->cursorRect(c);
    c.setPosition(1);
    const QPoint at((left.x() + edit->cursorRect(c).x()) / 2, left.center().y());
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    auto* panel = t.w->findChild<CardPanel*>(QStringLiteral("CardPanel"));
    QTRY_VERIFY(panel->isVisible());
    auto* flag = panel->findChild<QLabel*>(QStringLiteral("CardFlag"));
    QTRY_VERIFY(
        panel->findChild<QLabel*>(QStringLiteral("CardTitle"))->text().startsWith(QStringLiteral("玉佩（伏笔）")));
    QVERIFY(flag->isVisible());
    QCOMPARE(flag->text(), QStringLiteral("⚠计划在第2章到第3章回收，已写到第5章，仍未回收"));

    // N set lower in the outline, kept in config.ini: 血书, planted two chapters before the last one
    // written, is flagged too.
    auto* quiet = o->findChild<QSpinBox*>(QStringLiteral("ForeshadowQuiet"));
    QCOMPARE(quiet->value(), 50);
    quiet->setFocus();
    quiet->selectAll();
    QTest::keyClicks(quiet, QStringLiteral("1"));
    QCOMPARE(Config(t.app()).readIn(QStringLiteral("大纲"), QStringLiteral("伏笔提醒章数")), QStringLiteral("1"));
    letter = list->findItems(QStringLiteral("血书"), Qt::MatchExactly).value(0);
    QVERIFY(letter);
    QCOMPARE(letter->text(6), QStringLiteral("⚠第3章埋下，已过2章，既未推进也未回收"));
}

QTEST_MAIN(TestBookOutlineFlow)
#include "test_bookoutline_flow.moc"
