// The word count box and the special-character picker, opened from the real main window.
#include "editor/picker.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The picker is modal, so trigger() or the F5 key does not return until it closes. pickWith
// therefore queues its checks on a zero timer, which fires inside the dialog's own event loop.
struct Window : WindowFixture {
    Window() { make(); }
    // Opens the picker from its menu item and acts on it while it is shown modally.
    void pickWith(const std::function<void(QDialog*, QTabBar*, QListWidget*)>& act, bool byKey = false)
    {
        bool acted = false;
        // acted is set only after the checks on the dialog pass. If a check fails, the lambda
        // returns early and acted stays false for the check after the modal loop.
        QTimer::singleShot(0, w.get(), [&] {
            auto* code = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(code);
            QCOMPARE(code->objectName(), QStringLiteral("code"));
            QVERIFY(QTest::qWaitForWindowExposed(code));
            acted = true;
            act(code, code->findChild<QTabBar*>(QStringLiteral("TS")),
                code->findChild<QListWidget*>(QStringLiteral("Lst")));
            // Whatever happened, the modal loop must end for the test to go on.
            if (code->isVisible()) code->reject();
        });
        // F5 goes to the text box, the same path as the author opening the picker from the text.
        if (byKey) QTest::keyClick(text1(), Qt::Key_F5); // F5 pressed and released in the text
        else action(QStringLiteral("mSign"))->trigger();
        // Once the modal loop is over, the picker must have run the lambda and no modal widget may
        // remain.
        QVERIFY(acted);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

void clickItem(QListWidget* lst, int row)
{
    // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on that
    // item.
    lst->scrollToItem(lst->item(row));
    QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, lst->visualItemRect(lst->item(row)).center());
}

} // namespace

class TestEditingTools : public QObject {
    Q_OBJECT
private slots:
    void wordCount_data();
    void wordCount();
    void pickReplacesTheSelection();
    void pickAtTheCaret();
    void pickByKeys();
    void opensReadyForTheKeys();
    void tabsSwitchAndComeBack();
    void closeWithoutPick();
};

void TestEditingTools::wordCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("report");
    // The total is the sum of the four counts below it.
    QTest::newRow("empty")
        << ""
        << "本文共有：0字\r\n汉字字数:0个(含全角标点)\r\n英文字符:0个(不含半角标点)\r\n数字:0个 符号:0个";
    QTest::newRow("letters, digit, comma, space")
        << "ab1， "
        << "本文共有：5字\r\n汉字字数:1个(含全角标点)\r\n英文字符:2个(不含半角标点)\r\n数字:1个 符号:1个";
    QTest::newRow("two lines")
        << "一二三\r\n四五六"
        << "本文共有：8字\r\n汉字字数:6个(含全角标点)\r\n英文字符:0个(不含半角标点)\r\n数字:0个 符号:2个";
    QTest::newRow("full-width digits")
        << "１２３4"
        << "本文共有：4字\r\n汉字字数:3个(含全角标点)\r\n英文字符:0个(不含半角标点)\r\n数字:1个 符号:0个";
    QTest::newRow("mixed")
        << "第1章 Hello，世界！\r\n\r\nＡＢＣ 123\t“引号”。"
        << "本文共有：30字\r\n汉字字数:14个(含全角标点)\r\n英文字符:5个(不含半角标点)\r\n数字:4个 符号:7个";
    QTest::newRow("emoji")
        << "好😀"
        << "本文共有：2字\r\n汉字字数:2个(含全角标点)\r\n英文字符:0个(不含半角标点)\r\n数字:0个 符号:0个";
}

void TestEditingTools::wordCount()
{
    QFETCH(QString, text);
    QFETCH(QString, report);
    Window t;
    t.box().setText(text);
    // Confirms the box keeps the text as set, so the report is computed on exactly this string.
    QCOMPARE(t.box().text(), text);
    t.w->action(QStringLiteral("mStat"))->trigger();
    QCOMPARE(t.prompts.messages().size(), 1);
    const auto m = t.prompts.messages().constFirst();
    QCOMPARE(m.text, report);
    QCOMPARE(m.title, QStringLiteral("字数统计"));
    QCOMPARE(m.icon, MsgIcon::Information);
    // Counting leaves the text untouched.
    QCOMPARE(t.box().text(), text);
}

void TestEditingTools::pickReplacesTheSelection()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("他说：\r\n[星]"));
    // Selects "星": start 6, after "他说：" (3), "\r\n" (2) and "[" (1), with length 1.
    t.box().select(6, 1);
    t.pickWith([](QDialog*, QTabBar* ts, QListWidget* lst) {
        QCOMPARE(ts->currentIndex(), 0);
        // The first tab holds 387 entries, so row 386 is its last.
        QCOMPARE(lst->count(), 387);
        clickItem(lst, 10); // ★
    });
    QCOMPARE(t.box().text(), QStringLiteral("他说：\r\n[★]"));
    // The pick replaces the selection and leaves the caret just after the inserted character, with
    // nothing selected.
    QCOMPARE(t.box().selStart(), 7);
    QCOMPARE(t.box().selLength(), 0);
    // An ordinary change: the caret status follows.
    QCOMPARE(t.panel(3), QStringLiteral("总长度：8"));
}

void TestEditingTools::pickAtTheCaret()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("ab"));
    t.box().setSelStart(1);
    t.pickWith([](QDialog*, QTabBar*, QListWidget* lst) { clickItem(lst, 300); });
    // List row i on the first tab holds the i-th character of SpecialCharacters::symbols().
    const QString inserted = SpecialCharacters::symbols().mid(300, 1);
    QCOMPARE(t.box().text(), QStringLiteral("a") + inserted + QStringLiteral("b"));
    // Inserted at the caret, between "a" and "b", with the caret moving past it to 2.
    QCOMPARE(t.box().selStart(), 2);
}

void TestEditingTools::pickByKeys()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("x"));
    t.box().setSelStart(1);
    QString expected;
    t.pickWith([&](QDialog*, QTabBar*, QListWidget* lst) {
        lst->setFocus();
        // NoUpdate makes row 4 current without selecting it, so no pick happens here.
        lst->setCurrentRow(4, QItemSelectionModel::NoUpdate); // where the keyboard focus stands
        // Down moves to row 5, and that keyboard move is what picks and inserts it.
        QTest::keyClick(lst, Qt::Key_Down);
        QVERIFY(lst->currentItem());
        // The item's text is read right after the key, from the list the dialog still owns.
        expected = lst->currentItem()->text();
    });
    QCOMPARE(expected, SpecialCharacters::symbols().mid(5, 1));
    QCOMPARE(t.box().text(), QStringLiteral("x") + expected);
}

void TestEditingTools::opensReadyForTheKeys()
{
    Window t;
    QVERIFY(t.show());
    t.text1()->setFocus();
    t.box().setText(QStringLiteral("甲"));
    t.box().setSelStart(1);
    t.pickWith(
        [](QDialog*, QTabBar*, QListWidget* lst) {
            // The keys go to the list at once, and nothing is current yet.
            QCOMPARE(QApplication::focusWidget(), lst);
            // Nothing is current or selected on opening, so the first arrow key cannot skip a row.
            QVERIFY(!lst->currentItem());
            QVERIFY(lst->selectedItems().isEmpty());
            // The whole first table is in view, no scrolling, each row as tall as the glyphs allow.
            QVERIFY(!lst->horizontalScrollBar()->isVisible());
            QCOMPARE(lst->horizontalScrollBar()->maximum(), 0);
            const QRect view = lst->viewport()->rect();
            for (int i = 0; i < lst->count(); ++i)
                QVERIFY2(view.contains(lst->visualItemRect(lst->item(i))), qPrintable(QString::number(i)));
            const int em = QFontInfo(lst->font()).pixelSize();
            // The row height must be at least the font's pixel size, unless that would not fit
            // twenty rows in the view.
            QVERIFY(lst->visualItemRect(lst->item(0)).height() >= qMin(em, view.height() / 20));
            QCOMPARE(lst->textElideMode(), Qt::ElideNone);
            // The first arrow picks the first character.
            QTest::keyClick(lst, Qt::Key_Down);
        },
        true);
    // The first Down picks row 0, "⊙", inserted after "甲" at the caret.
    QCOMPARE(t.box().text(), QStringLiteral("甲⊙"));
}

void TestEditingTools::tabsSwitchAndComeBack()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("[]"));
    t.box().setSelStart(1);
    t.pickWith([](QDialog*, QTabBar* ts, QListWidget* lst) {
        QTest::mouseClick(ts, Qt::LeftButton, {}, ts->tabRect(1).center());
        // Switching tabs refills the list: the second tab starts with "①".
        QCOMPARE(lst->item(0)->text(), QStringLiteral("①"));
        QTest::mouseClick(ts, Qt::LeftButton, {}, ts->tabRect(0).center());
        QCOMPARE(lst->item(0)->text(), QStringLiteral("⊙"));
        QTest::mouseClick(ts, Qt::LeftButton, {}, ts->tabRect(1).center());
        // Row 386 of the second tab, inserted at the caret between the brackets.
        clickItem(lst, 386);
    });
    QCOMPARE(t.box().text(), QStringLiteral("[ヾ]"));
}

void TestEditingTools::closeWithoutPick()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("原文"));
    t.box().select(0, 1);
    int changes = 0;
    // Counts every change signal, so even a replace with identical text would show up.
    connect(t.text1(), &QPlainTextEdit::textChanged, this, [&] { ++changes; });
    t.pickWith([](QDialog* code, QTabBar* ts, QListWidget*) {
        QTest::mouseClick(ts, Qt::LeftButton, {}, ts->tabRect(1).center());
        // Closing without picking must neither insert nor replace the selected "原".
        code->close(); // the close box
    });
    QCOMPARE(t.box().text(), QStringLiteral("原文"));
    QCOMPARE(changes, 0);
    // The next opening starts afresh on the first tab.
    t.pickWith([](QDialog*, QTabBar* ts, QListWidget* lst) {
        // A new opening resets the tab and selection left by the previous one. This lambda picks
        // nothing, so pickWith rejects the dialog.
        QCOMPARE(ts->currentIndex(), 0);
        QCOMPARE(lst->item(0)->text(), QStringLiteral("⊙"));
        QVERIFY(lst->selectedItems().isEmpty());
    });
    QCOMPARE(t.box().text(), QStringLiteral("原文"));
}

QTEST_MAIN(TestEditingTools)
#include "test_editing_tools.moc"
