// The special-character picker: both tables to the character, their survival through a save in
// code page 936, and the window's list, tabs and picking by mouse and by keys.
#include "editor/picker.h"
#include "textbox/textbox.h"
#include "toolkit/codec.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QtTest>

// No test shares an object with another. Each one reads the tables afresh or builds its own
// QPlainTextEdit, TextBox and Picker, so the tests can run in any order.
class TestPicker : public QObject {
    Q_OBJECT
private slots:
    void tablesHoldTheirCharacters();
    void everyCharacterSurvivesASave_data();
    void everyCharacterSurvivesASave();
    void windowStartsOnTheFirstTable();
    void tabsSwitchTables();
    void clickReplacesTheSelectionAndCloses();
    void keysPickLikeAClick();
    void focusAloneInsertsNothing();
};

void TestPicker::tablesHoldTheirCharacters()
{
    // Both tables are plain QStrings of UTF-16 units. The surrogate check further down proves each
    // unit is a whole character, so 387 units means 387 characters, and so 387 list items in the
    // window tests.
    const QString symbols = SpecialCharacters::symbols();
    const QString phonetics = SpecialCharacters::phonetics();
    QCOMPARE(symbols.size(), 387);
    QCOMPARE(phonetics.size(), 387);
    // 1-based positions as the rows count them.
    auto at = [](const QString& t, int pos) { return t.at(pos - 1).unicode(); };
    QCOMPARE(at(symbols, 1), u'⊙');
    // The tables keep repeats. The window test compares list item i with symbols.at(i), so
    // removing a duplicate would shift every later item out of step with its table position.
    QCOMPARE(at(symbols, 7), u'⊙'); // the same character twice, two items
    QCOMPARE(at(symbols, 111), u'{');
    QCOMPARE(at(symbols, 112), u'}');
    QCOMPARE(at(symbols, 113), u'~');
    QCOMPARE(at(symbols, 118), u'$');
    QCOMPARE(at(symbols, 144), 0xE7E7);
    QCOMPARE(at(symbols, 145), 0xE7F3);
    const char16_t row14End[] = {0xE81C, 0xE81D, 0xE815, 0xE816, 0xE817, 0xE818, 0xE819, 0xE81E};
    // i runs 0..7, so positions 273..280 are checked, which are indexes 272..279.
    for (int i = 0; i < 8; ++i) QCOMPARE(at(symbols, 273 + i), row14End[i]);
    const char16_t row15Start[] = {0xE822, 0xE823, 0xE82B, 0xE82C, 0xE830, 0xE831, 0xE832, 0xE833, 0xE836,
                                   0xE838, 0xE839, 0xE83A, 0xE83B, 0xE83E, 0xE848, 0xE81A, 0xE81B};
    // Positions 281..297 follow straight on from the eight above, so 25 consecutive private-use
    // characters are pinned here.
    for (int i = 0; i < 17; ++i) QCOMPARE(at(symbols, 281 + i), row15Start[i]);
    // mid() takes a 0-based index, so mid(297, 3) is positions 298..300: the three characters
    // right after the seventeen checked above.
    QCOMPARE(symbols.mid(297, 3), QStringLiteral("兦亼亽"));
    QCOMPARE(symbols.right(7), QStringLiteral("團圙圚圛圜圝圞"));
    QCOMPARE(symbols.left(20), QStringLiteral("⊙●○⊕◎Θ⊙¤㈱㊣★☆♀♂◆◇◣◢◥▲"));
    QCOMPARE(phonetics.left(20), QStringLiteral("①②③④⑤⑥⑦⑧⑨⑩⑴⑵⑶⑷⑸⑹⑺⑻⑼⑽"));
    // mid(280, 20) covers 1-based positions 281..300 of the second table.
    QCOMPARE(phonetics.mid(280, 20), QStringLiteral("ゆょよらりるれろゎわゐゑをん゛゜ゝゞァア"));
    QCOMPARE(phonetics.right(7), QStringLiteral("ンヴヵヶーヽヾ"));
    int privateUse = 0;
    for (const QChar c : symbols) {
        QVERIFY(!c.isSurrogate());
        privateUse += c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
    }
    // 27 is the 2 at positions 144–145, plus the 8 at 273–280, plus the 17 at 281–297. Any further
    // private-use character anywhere in the table breaks this count.
    QCOMPARE(privateUse, 2 + 8 + 17);
}

void TestPicker::everyCharacterSurvivesASave_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("特殊字符") << SpecialCharacters::symbols();
    QTest::newRow("音标符号") << SpecialCharacters::phonetics();
}

// Each character is inserted on its own through setSelText, as a pick would do it. The whole text
// must then encode to code page 936, be detected as that encoding again, and decode unchanged. The
// last loop also round-trips every character alone, so a character that only survives in company
// is caught too.
void TestPicker::everyCharacterSurvivesASave()
{
    QFETCH(QString, table);
    // Inserted one by one as picks would, saved in code page 936 and read back.
    QPlainTextEdit edit;
    TextBox box(&edit);
    // The comparison after this loop holds only if each insertion lands after the one before, in
    // table order.
    for (const QChar c : table) box.setSelText(QString(c));
    QCOMPARE(box.text(), table);
    const QByteArray saved = Codec::encodeGbk(box.text());
    const DecodedText read = Codec::decode(saved);
    QCOMPARE(read.encoding, TextEncoding::Gbk);
    QCOMPARE(read.text, table);
    for (const QChar c : table) QCOMPARE(Codec::decodeGbk(Codec::encodeGbk(QString(c))), QString(c));
}

void TestPicker::windowStartsOnTheFirstTable()
{
    QPlainTextEdit edit;
    Picker picker(TextBox(&edit), nullptr);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QCOMPARE(picker.objectName(), QStringLiteral("code"));
    QCOMPARE(picker.windowTitle(), QStringLiteral("特殊字符"));
    QVERIFY(picker.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!picker.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!picker.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(picker.minimumSize(), picker.maximumSize());
    QTabBar* ts = picker.findChild<QTabBar*>(QStringLiteral("TS"));
    QListWidget* lst = picker.findChild<QListWidget*>(QStringLiteral("Lst"));
    // findChild returns null if an object name differs, so this check stops the test before either
    // pointer is used.
    QVERIFY(ts && lst);
    QCOMPARE(ts->count(), 2);
    QCOMPARE(ts->tabText(0), QStringLiteral("特殊字符"));
    QCOMPARE(ts->tabText(1), QStringLiteral("音标符号"));
    QCOMPARE(ts->currentIndex(), 0);
    QCOMPARE(lst->count(), 387);
    const QString symbols = SpecialCharacters::symbols();
    // One item per code unit, in table order. With sorting off, item index and table index stay
    // equal.
    for (int i = 0; i < lst->count(); ++i) QCOMPARE(lst->item(i)->text(), QString(symbols.at(i)));
    QVERIFY(lst->selectedItems().isEmpty());
    QVERIFY(!lst->isSortingEnabled());
    // Down the first column, then the next, twenty columns across.
    QCOMPARE(lst->flow(), QListView::TopToBottom);
    QVERIFY(lst->isWrapping());
    // The difference must be under 20, so a cell may be off from a twentieth of the viewport by
    // less than one pixel. With a 400-pixel viewport only a 20-pixel cell passes: 19 or 21 misses
    // by exactly 20.
    QVERIFY(qAbs(lst->gridSize().width() * 20 - lst->viewport()->width()) < 20);
    QCOMPARE(lst->font().pointSizeF(), 14.25);
    QCOMPARE(lst->font().families().value(0), QStringLiteral("宋体"));
}

void TestPicker::tabsSwitchTables()
{
    QPlainTextEdit edit;
    Picker picker(TextBox(&edit), nullptr);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QTabBar* ts = picker.findChild<QTabBar*>(QStringLiteral("TS"));
    QListWidget* lst = picker.findChild<QListWidget*>(QStringLiteral("Lst"));
    QTest::mouseClick(ts, Qt::LeftButton, {}, ts->tabRect(1).center());
    QCOMPARE(ts->currentIndex(), 1);
    QCOMPARE(lst->count(), 387);
    QCOMPARE(lst->item(0)->text(), QStringLiteral("①"));
    QCOMPARE(lst->item(386)->text(), QStringLiteral("ヾ"));
    // Items flow down and wrap into columns to the right, so reaching the last item scrolls
    // horizontally. The check after the tab switch expects that scroll back at 0.
    lst->scrollToItem(lst->item(386));
    QTest::mouseClick(ts, Qt::LeftButton, {}, ts->tabRect(0).center());
    QCOMPARE(lst->item(0)->text(), QStringLiteral("⊙"));
    QCOMPARE(lst->count(), 387);
    QVERIFY(lst->selectedItems().isEmpty());
    QCOMPARE(lst->horizontalScrollBar()->value(), 0); // from its first character again
    QVERIFY(lst->viewport()->rect().contains(lst->visualItemRect(lst->item(0))));
    QVERIFY(picker.isVisible());
    QCOMPARE(edit.toPlainText(), QString());
}

void TestPicker::clickReplacesTheSelectionAndCloses()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(QStringLiteral("甲乙丙丁"));
    // The result compared below shows that the two characters at offsets 1 and 2 (乙丙) are the ones
    // replaced.
    box.select(1, 2);
    Picker picker(box, nullptr);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QListWidget* lst = picker.findChild<QListWidget*>(QStringLiteral("Lst"));
    // Index 10 is the eleventh symbol, matching ★ in the table's first twenty checked earlier.
    QListWidgetItem* star = lst->item(10); // ★
    QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, lst->visualItemRect(star).center());
    QCOMPARE(box.text(), QStringLiteral("甲★丁"));
    // 1 plus the one inserted character: the caret ends up right after the pick.
    QCOMPARE(box.selStart(), 2);
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QVERIFY(!picker.isVisible());
}

void TestPicker::keysPickLikeAClick()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(QStringLiteral("ab"));
    box.setSelStart(1);
    Picker picker(box, nullptr);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QListWidget* lst = picker.findChild<QListWidget*>(QStringLiteral("Lst"));
    QTabBar* ts = picker.findChild<QTabBar*>(QStringLiteral("TS"));
    QTest::mouseClick(ts, Qt::LeftButton, {}, ts->tabRect(1).center());
    lst->setFocus();
    // A single Down key, with no Return, is expected to insert whatever item becomes current and
    // to accept the dialog. The test only requires that item to come from the second table.
    QTest::keyClick(lst, Qt::Key_Down);
    QVERIFY(lst->currentItem());
    const QString picked = lst->currentItem()->text();
    QVERIFY(SpecialCharacters::phonetics().contains(picked));
    QCOMPARE(box.text(), QStringLiteral("a") + picked + QStringLiteral("b"));
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QVERIFY(!picker.isVisible());
}

void TestPicker::focusAloneInsertsNothing()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    Picker picker(box, nullptr);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QListWidget* lst = picker.findChild<QListWidget*>(QStringLiteral("Lst"));
    // Tab focus alone must not count as a pick. processEvents lets any focus handling run before
    // the dialog is rejected.
    lst->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    picker.reject(); // the close box
    QCOMPARE(box.text(), QString());
    QCOMPARE(picker.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestPicker)
#include "test_picker.moc"
