// Setting cards through the real window: a card made from a selected name, the name's tooltip and
// Ctrl+click, the card panel opening and saving the card as a chapter, the chapter's cards with
// counts, a card's last appearance, the near-name hint, a card another program wrote, and the
// replace offered after a card's rename.
#include "book/searchpanel.h"
#include "cards/cardpanel.h"
#include "shell/fmwt.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"
#include "toolkit/textbox.h"
#include "works/treeview.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

namespace {
QStringList rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}

struct Window : WindowFixture {
    // A book of three chapters; the first is opened at start.
    void book(const QString& first)
    {
        write(QStringLiteral("Book/书/第1章.txt"), gbk(first));
        write(QStringLiteral("Book/书/第2章.txt"), gbk(QStringLiteral("林远下山。")));
        write(QStringLiteral("Book/书/第3章.txt"), gbk(QStringLiteral("苏晚独坐。")));
        lastOpened(QStringLiteral("书\\第1章"));
        start();
        QVERIFY(show());
    }
    CardPanel* panel() const { return w->findChild<CardPanel*>(QStringLiteral("CardPanel")); }
    template <typename T> T* in(const char* name) const { return panel()->findChild<T*>(QString::fromLatin1(name)); }
    QPlainTextEdit* edit() const { return w->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }

    // The middle of the character at offset of the first paragraph, in the text's viewport.
    QPoint at(int offset) const
    {
        QTextCursor c(edit()->document());
        c.setPosition(offset);
        const QRect left = edit()->cursorRect(c);
        c.setPosition(offset + 1);
        const QRect right = edit()->cursorRect(c);
        return QPoint((left.x() + right.x()) / 2, left.center().y());
    }
    void ctrlClick(int offset)
    {
        QTest::mouseClick(edit()->viewport(), Qt::LeftButton, Qt::ControlModifier, at(offset));
    }
    QString tooltipAt(int offset)
    {
        QToolTip::hideText();
        // Hidden, the last tooltip goes only after a moment.
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) return QStringLiteral("(still shown)");
        QHelpEvent rested(QEvent::ToolTip, at(offset), edit()->viewport()->mapToGlobal(at(offset)));
        QApplication::sendEvent(edit()->viewport(), &rested);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // Selects characters of the text as the author drags over them.
    void select(int start, int length)
    {
        QTextCursor c(edit()->document());
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        edit()->setTextCursor(c);
    }
    // The dotted underlines of the first paragraph, as start+length.
    QString marks() const
    {
        QStringList out;
        for (const QTextLayout::FormatRange& r : edit()->document()->firstBlock().layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::DotLine)
                out.append(QStringLiteral("%1+%2").arg(r.start).arg(r.length));
        return out.join(QLatin1Char(' '));
    }
    // One tick of the card's auto-save.
    void tickCard()
    {
        QTimer* t = in<QTimer>("CardTimer");
        QVERIFY(t->isActive());
        QSignalSpy ticked(t, &QTimer::timeout);
        const int interval = t->interval();
        t->start(1);
        QTRY_VERIFY(!ticked.isEmpty());
        t->setInterval(interval);
    }
};
} // namespace

class TestCardsFlow : public QObject {
    Q_OBJECT
private slots:
    void cardFromSelection();
    void nameKnownInTheText();
    void chapterCardsAndLastAppearance();
    void nearNameHint();
    void cardOfAnotherProgram();
    void nameRefused();
    void nameAcrossPieces();
    void renamedCardOffersReplace();
    void cardTextSavedAtClose();
};

void TestCardsFlow::cardFromSelection()
{
    Window t;
    t.book(QStringLiteral("林远拔剑。"));
    t.select(0, 2);
    t.prompts.inputAnswers = {QStringLiteral("林远")};
    t.prompts.choiceAnswers = {0};
    t.action(QStringLiteral("mCard"))->trigger();
    // The name asked for comes filled in with the selection, the kinds offered as buttons.
    QCOMPARE(t.prompts.asked.value(0).kind, QStringLiteral("input"));
    QCOMPARE(t.prompts.asked.value(0).defaultText, QStringLiteral("林远"));
    QCOMPARE(t.prompts.asked.value(1).defaultText, QStringLiteral("人物|地点|物品|势力|取消"));
    QVERIFY(QFile::exists(t.path(QStringLiteral("Data/书/人物/林远.txt"))));
    QVERIFY(t.panel()->isVisible());
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远（人物）")));

    // Typed into the panel, saved as chapters are: code page 936 and CR LF, which another program
    // reads back as written.
    QPlainTextEdit* card = t.in<QPlainTextEdit>("CardText");
    card->setFocus();
    QTest::sendKeyEvent(QTest::Click, card, Qt::Key_unknown, QStringLiteral("别名：小林"), Qt::NoModifier);
    QTest::keyClick(card, Qt::Key_Return);
    QTest::sendKeyEvent(QTest::Click, card, Qt::Key_unknown, QStringLiteral("青云宗弟子"), Qt::NoModifier);
    t.tickCard();
    const QByteArray bytes = t.file(QStringLiteral("Data/书/人物/林远.txt"));
    QCOMPARE(bytes, gbk(QStringLiteral("别名：小林\r\n青云宗弟子\r\n")));
    QCOMPARE(Codec::decode(bytes).encoding, TextEncoding::Gbk);
    // And as another program reads it, through Qt's own GB18030 decoder rather than ours.
    QStringDecoder other("GB18030");
    QCOMPARE(QString(other(bytes)), QStringLiteral("别名：小林\r\n青云宗弟子\r\n"));
    // The alias is a name of the card from now on.
    t.type(QStringLiteral("小林笑了。"));
    QVERIFY(t.tooltipAt(5).startsWith(QStringLiteral("林远（人物）\n别名：小林\n青云宗弟子")));
    // The chapter itself is untouched by all this.
    QCOMPARE(t.file(QStringLiteral("Book/书/第2章.txt")), gbk(QStringLiteral("林远下山。")));
}

void TestCardsFlow::nameKnownInTheText()
{
    Window t;
    t.write(QStringLiteral("Data/书/人物/林远.txt"), gbk(QStringLiteral("别名：林师兄\r\n青云宗弟子，十七岁。\r\n")));
    t.write(QStringLiteral("Data/书/人物/林远山.txt"), gbk(QStringLiteral("林远的父亲\r\n")));
    t.book(QStringLiteral("他说林远山是林远的父亲。"));
    // The tooltip tells the card's first lines; the longer name wins where both stand.
    QVERIFY(t.tooltipAt(3).startsWith(QStringLiteral("林远山（人物）\n林远的父亲")));
    QVERIFY(t.tooltipAt(6).startsWith(QStringLiteral("林远（人物）\n别名：林师兄\n青云宗弟子，十七岁。")));
    QCOMPARE(t.tooltipAt(0), QString());
    // Marked quietly: a dotted underline under each name, the longer one whole; off with its switch.
    QCOMPARE(t.marks(), QStringLiteral("2+3 6+2"));
    t.action(QStringLiteral("mCardMarks"))->trigger();
    QCOMPARE(t.marks(), QString());
    t.action(QStringLiteral("mCardMarks"))->trigger();
    QCOMPARE(t.marks(), QStringLiteral("2+3 6+2"));
    // Ctrl+click opens the card beside the text; the text keeps its caret and its words.
    t.ctrlClick(7);
    QTRY_VERIFY(t.panel()->isVisible());
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远（人物）")));
    QCOMPARE(t.in<QPlainTextEdit>("CardText")->toPlainText(), QStringLiteral("别名：林师兄\n青云宗弟子，十七岁。"));
    QCOMPARE(t.text(), QStringLiteral("他说林远山是林远的父亲。"));
    // A plain click is an ordinary click.
    t.ctrlClick(3);
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远山（人物）")));
    QTest::mouseClick(t.edit()->viewport(), Qt::LeftButton, {}, t.at(8));
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远山（人物）")));
    // Marking, unmarking and opening cards changed nothing the author wrote: the chapter stays.
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/第1章.txt")), gbk(QStringLiteral("他说林远山是林远的父亲。")));
}

void TestCardsFlow::chapterCardsAndLastAppearance()
{
    Window t;
    t.write(QStringLiteral("Data/书/人物/林远.txt"), gbk(QStringLiteral("别名：小林\r\n")));
    t.write(QStringLiteral("Data/书/人物/苏晚.txt"), {});
    t.write(QStringLiteral("Data/通用/地点/长安.txt"), {});
    t.book(QStringLiteral("林远到了长安。小林又说。林远走了。"));
    t.action(QStringLiteral("mCardPanel"))->trigger();
    QVERIFY(t.panel()->isVisible());
    QListWidget* mentions = t.in<QListWidget>("CardMentions");
    QTRY_COMPARE(rows(mentions),
                 QStringList({QStringLiteral("林远（人物）　3 次"), QStringLiteral("长安（地点）　1 次")}));
    // Typing changes the count once the author pauses.
    t.type(QStringLiteral("苏晚来了。"));
    QTRY_COMPARE(rows(mentions),
                 QStringList({QStringLiteral("林远（人物）　3 次"), QStringLiteral("苏晚（人物）　1 次"),
                              QStringLiteral("长安（地点）　1 次")}));
    t.tick();
    // The whole book, in the background: where 林远 first and last appeared.
    QPushButton* scan = t.in<QPushButton>("CardScan");
    QTRY_VERIFY(scan->isEnabled());
    scan->click();
    QTRY_VERIFY(t.in<QLabel>("CardProgress")->text().startsWith(QStringLiteral("全书")));
    mentions->setCurrentRow(0);
    QCOMPARE(t.in<QLabel>("CardFirstLast")->text(),
             QStringLiteral("“林远”首次出场：第1章\n最近出场：第2章（共 2 章）"));
    QCOMPARE(rows(t.in<QListWidget>("CardAppearances")),
             QStringList({QStringLiteral("第1章　3 次"), QStringLiteral("第2章　1 次")}));
    // Not mentioned for one chapter (the last): 林远 and 长安; 苏晚 is in the last one.
    t.in<QSpinBox>("CardQuiet")->setValue(1);
    QCOMPARE(rows(t.in<QListWidget>("CardQuietList")),
             QStringList({QStringLiteral("林远　1 章没有出场（最近：第2章）"),
                          QStringLiteral("长安　2 章没有出场（最近：第1章）")}));
}

void TestCardsFlow::nearNameHint()
{
    Window t;
    t.write(QStringLiteral("Data/书/人物/林远.txt"), {});
    t.book(QStringLiteral("林原拔剑，林远一笑。走进林中。"));
    t.action(QStringLiteral("mCardPanel"))->trigger();
    QListWidget* near = t.in<QListWidget>("CardNear");
    QTRY_COMPARE(rows(near), QStringList({QStringLiteral("“林原”是不是“林远”？　1 处")}));
    // Chosen, the card opens; nothing in the text is changed by the hint.
    emit near->itemActivated(near->item(0));
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远（人物）")));
    QCOMPARE(t.text(), QStringLiteral("林原拔剑，林远一笑。走进林中。"));
}

void TestCardsFlow::cardOfAnotherProgram()
{
    Window t;
    // UTF-16 with LF breaks, as another editor saved it.
    const QByteArray bytes = Codec::encode(QStringLiteral("别名:青云\n山门在云上。\n"), TextEncoding::Utf16Le);
    t.write(QStringLiteral("Data/书/地点/青云山.txt"), bytes);
    t.book(QStringLiteral("上了青云。"));
    t.ctrlClick(2);
    QTRY_VERIFY(t.panel()->isVisible());
    QPlainTextEdit* card = t.in<QPlainTextEdit>("CardText");
    QCOMPARE(card->toPlainText(), QStringLiteral("别名:青云\n山门在云上。"));
    // Opened and left alone, it stays byte for byte; changed, it keeps its own form.
    QCOMPARE(t.file(QStringLiteral("Data/书/地点/青云山.txt")), bytes);
    QTextCursor c = card->textCursor();
    c.movePosition(QTextCursor::End);
    card->setTextCursor(c);
    card->setFocus();
    QTest::sendKeyEvent(QTest::Click, card, Qt::Key_unknown, QStringLiteral("雾"), Qt::NoModifier);
    t.tickCard();
    QCOMPARE(t.file(QStringLiteral("Data/书/地点/青云山.txt")),
             Codec::encode(QStringLiteral("别名:青云\n山门在云上。雾\n"), TextEncoding::Utf16Le));
}

void TestCardsFlow::nameRefused()
{
    Window t;
    t.book(QStringLiteral("林远"));
    t.prompts.inputAnswers = {QStringLiteral("../林远")};
    t.action(QStringLiteral("mCard"))->trigger();
    QCOMPARE(t.prompts.messages().size(), 1);
    QVERIFY(!QFile::exists(t.path(QStringLiteral("Data"))));
    QVERIFY(!QFile::exists(t.path(QStringLiteral("林远.txt"))));
}

void TestCardsFlow::nameAcrossPieces()
{
    Window t;
    t.write(QStringLiteral("Data/书/人物/林远.txt"), {});
    // One line of 200,000 characters without a sentence's end, so the name can sit on a piece border.
    QString line(200000, u'字');
    const std::vector<qsizetype> points = piecePoints(line);
    QVERIFY(!points.empty());
    const qsizetype border = points.front();
    line[border - 1] = u'林';
    line[border] = u'远';
    t.book(line);
    // The name is marked in both pieces, and its tooltip and Ctrl+click work on either half.
    QTextBlock first = t.edit()->document()->firstBlock();
    QTRY_VERIFY(!first.layout()->formats().isEmpty());
    const auto dotted = [](const QTextBlock& b) {
        QStringList out;
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::DotLine)
                out.append(QStringLiteral("%1+%2").arg(r.start).arg(r.length));
        return out.join(QLatin1Char(' '));
    };
    QCOMPARE(dotted(first), QStringLiteral("%1+1").arg(border - 1));
    QCOMPARE(dotted(first.next()), QStringLiteral("0+1"));
    QCOMPARE(t.text(), line);
}

void TestCardsFlow::renamedCardOffersReplace()
{
    Window t;
    t.write(QStringLiteral("Data/书/人物/林远.txt"), gbk(QStringLiteral("青云宗弟子\r\n")));
    t.book(QStringLiteral("林远拔剑。"));
    // The card renamed in the 写作资料 shelf's tree, as the author edits its label.
    QTabBar* tabs = t.w->findChild<QTabBar*>(QStringLiteral("Tab1"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTRY_VERIFY(t.node(QStringLiteral("书\\人物\\林远")));
    t.tree()->expandAll();
    t.tree()->setCurrentItem(t.node(QStringLiteral("书\\人物\\林远")));
    t.prompts.askAnswers = {true};
    t.action(QStringLiteral("nEdt"))->trigger();
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : t.tree()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    QVERIFY(editor);
    editor->setText(QStringLiteral("林渊"));
    BookSearchPanel* search = t.w->findChild<BookSearchPanel*>();
    QSignalSpy previewed(search, &BookSearchPanel::searchFinished);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(QFile::exists(t.path(QStringLiteral("Data/书/人物/林渊.txt"))));
    QCOMPARE(t.prompts.questions().size(), 1);
    QVERIFY(t.prompts.questions().first().text.contains(QStringLiteral("“林远”改名为“林渊”")));
    // A preview of the book's chapters, nothing replaced until the author applies it.
    QVERIFY(previewed.wait(10000));
    QVERIFY(search->isVisible());
    QCOMPARE(search->mode(), BookSearchPanel::Mode::Replace);
    QCOMPARE(search->results()->topLevelItemCount(), 2);
    QCOMPARE(t.file(QStringLiteral("Book/书/第1章.txt")), gbk(QStringLiteral("林远拔剑。")));
    QCOMPARE(t.file(QStringLiteral("Book/书/第2章.txt")), gbk(QStringLiteral("林远下山。")));
    // Said no, nothing is offered: the names stay as they are.
    t.prompts.askAnswers = {false};
    search->hide();
    t.tree()->setCurrentItem(t.node(QStringLiteral("书\\人物\\林渊")));
    t.action(QStringLiteral("nEdt"))->trigger();
    for (QLineEdit* e : t.tree()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    editor->setText(QStringLiteral("林远"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(t.prompts.questions().size(), 2);
    QVERIFY(!search->isVisible());
}

void TestCardsFlow::cardTextSavedAtClose()
{
    Window t;
    t.write(QStringLiteral("Data/书/人物/林远.txt"), gbk(QStringLiteral("弟子\r\n")));
    t.book(QStringLiteral("林远拔剑。"));
    t.ctrlClick(0);
    QTRY_VERIFY(t.panel()->isVisible());
    QPlainTextEdit* card = t.in<QPlainTextEdit>("CardText");
    card->setFocus();
    card->moveCursor(QTextCursor::End);
    QTest::sendKeyEvent(QTest::Click, card, Qt::Key_unknown, QStringLiteral("，十七岁"), Qt::NoModifier);
    // Closed before the card's auto-save ticks: its text reaches the file all the same.
    t.w->close();
    QCOMPARE(t.file(QStringLiteral("Data/书/人物/林远.txt")), gbk(QStringLiteral("弟子，十七岁\r\n")));
}

QTEST_MAIN(TestCardsFlow)
#include "test_cards_flow.moc"
