// Setting cards through the real window: a card made from a selected name, the name's tooltip and
// Ctrl+click, the card panel opening and saving the card as a chapter, the chapter's cards with
// counts, a card's last appearance, the near-name hint, a card another program wrote, and the
// replace offered after a card's rename.
#include "book/searchpanel.h"
#include "cards/cardpanel.h"
#include "editor/recovery.h"
#include "shell/mainwindow.h"
#include "support/scratchmount.h"
#include "support/windowfixture.h"
#include "textbox/textbox.h"
#include "toolkit/codec.h"
#include "works/treeview.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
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

#include <cstdio>

namespace {
bool g_privateMounts = false;

QStringList rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}

struct Window : WindowFixture {
    using WindowFixture::WindowFixture;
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
    // Renames a card in the 写作资料 shelf's tree, as the author edits its label.
    void renameCard(const QString& fullPath, const QString& name)
    {
        QTabBar* tabs = w->findChild<QTabBar*>(QStringLiteral("Tab1"));
        if (tabs->currentIndex() != 1) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTRY_VERIFY(node(fullPath));
        tree()->expandAll();
        tree()->setCurrentItem(node(fullPath));
        action(QStringLiteral("nEdt"))->trigger();
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : tree()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        QVERIFY(editor);
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Switches the tree to a shelf (0 the works, 1 写作资料) as the author clicks its tab.
    void shelf(int index)
    {
        QTabBar* bar = w->findChild<QTabBar*>(QStringLiteral("Tab1"));
        if (bar->currentIndex() != index) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QTRY_COMPARE(bar->currentIndex(), index);
    }
    // Types into the card panel's own box, at its end.
    void typeInCard(const QString& text)
    {
        QPlainTextEdit* card = in<QPlainTextEdit>("CardText");
        QVERIFY(card->isVisible());
        card->setFocus();
        card->moveCursor(QTextCursor::End);
        QTest::sendKeyEvent(QTest::Click, card, Qt::Key_unknown, text, Qt::NoModifier);
    }
    // Every file below a folder of the application folder with its bytes.
    QMap<QString, QByteArray> files(const QString& relative) const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(path(relative), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile f(p);
            if (f.open(QIODevice::ReadOnly)) out.insert(p, f.readAll());
        }
        return out;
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
    void namesakeAsksFirst();
    void nameKnownInTheText();
    void chapterCardsAndLastAppearance();
    void nearNameHint();
    void cardOfAnotherProgram();
    void nameRefused();
    void nameAcrossPieces();
    void renamedCardOffersReplace();
    void renameReplacesOnlyTheCardsPlaces();
    void cardTextSavedAtClose();
    void cardOpenInBothPlaces();
    void cardRecoveredAfterAKill();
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

void TestCardsFlow::namesakeAsksFirst()
{
    Window t;
    t.write(QStringLiteral("Data/书/人物/林远.txt"), gbk(QStringLiteral("青云宗弟子\r\n")));
    t.book(QStringLiteral("林远拔剑。"));
    // A name the marks read as 林远 (a full-width space between), and 林远 itself under another
    // kind: each is asked about first, and Enter (the default) makes nothing.
    for (const QString& name : {QStringLiteral("林　远"), QStringLiteral("林远")}) {
        t.prompts.clear();
        t.select(0, 2);
        t.prompts.inputAnswers = {name};
        t.prompts.choiceAnswers = {};
        t.action(QStringLiteral("mCard"))->trigger();
        QCOMPARE(t.prompts.asked.size(), 2);
        QCOMPARE(t.prompts.asked[1].kind, QStringLiteral("choose"));
        QVERIFY2(t.prompts.asked[1].text.contains(QStringLiteral("已有设定卡“人物/林远”")),
                 qPrintable(t.prompts.asked[1].text));
        QCOMPARE(t.prompts.asked[1].defaultText, QStringLiteral("仍然新建|取消"));
        QCOMPARE(QDir(t.path(QStringLiteral("Data/书"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("人物")});
        QCOMPARE(QDir(t.path(QStringLiteral("Data/书/人物"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("林远.txt")});
    }
    // Made all the same under 地点: the text's 林远 stays the first card's, and both say so.
    t.prompts.clear();
    t.prompts.inputAnswers = {QStringLiteral("林　远")};
    t.prompts.choiceAnswers = {0, 1};
    t.action(QStringLiteral("mCard"))->trigger();
    QVERIFY(QFile::exists(t.path(QStringLiteral("Data/书/地点/林　远.txt"))));
    QTRY_VERIFY(t.panel()->isVisible());
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林　远（地点）")));
    QCOMPARE(t.in<QLabel>("CardNote")->text(),
             QStringLiteral("⚠ “林　远”与设定卡“人物/林远”同名，正文里的“林　远”归“人物/林远”"));
    QVERIFY(t.in<QLabel>("CardNote")->isVisible());
    const QString tip = t.tooltipAt(0);
    QVERIFY2(tip.startsWith(QStringLiteral("林远（人物）\n⚠ “林远”与设定卡“地点/林　远”同名，正文里的“林远”归本卡")),
             qPrintable(tip));
    t.ctrlClick(1);
    QTRY_VERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远（人物）")));
    QVERIFY(t.in<QLabel>("CardNote")->text().contains(QStringLiteral("归本卡")));
    // A third one another program wrote meanwhile is told of once the cards are read again.
    t.write(QStringLiteral("Data/书/物品/林遠.txt"), gbk(QStringLiteral("一把剑\r\n")));
    t.typeInCard(QStringLiteral("。"));
    t.tickCard();
    QCOMPARE(t.in<QLabel>("CardNote")->text(),
             QStringLiteral("⚠ “林远”与设定卡“地点/林　远”“物品/林遠”同名，正文里的“林远”归本卡"));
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
    QTRY_COMPARE(previewed.size(), 1);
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

void TestCardsFlow::renameReplacesOnlyTheCardsPlaces()
{
    Window t;
    const QString make = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (make.isEmpty() || !QFileInfo::exists(make)) QSKIP("the book of real manuscripts is not beside the source");
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {make, t.root}), 0);
    // The card's old name put into chapters of every form the book has, as text (the text before
    // the file's own bytes, or after them); what each must become.
    QMap<QString, QByteArray> becomes;
    const auto put = [&](const QString& chapter, const QByteArray& add, const QByteArray& after, bool atEnd = false) {
        const QString relative = QStringLiteral("Book/真实书稿/") + chapter;
        const QByteArray old = t.file(relative);
        QVERIFY(!old.isEmpty());
        t.write(relative, atEnd ? old + add : add + old);
        becomes.insert(t.path(relative), atEnd ? old + after : after + old);
    };
    put(QStringLiteral("卷一/04 换行混杂.txt"), gbk(QStringLiteral("林远山见林远，林 远。\r")),
        gbk(QStringLiteral("林远山见林近，林近。\r")));
    put(QStringLiteral("卷一/05 末尾没有换行.txt"), gbk(QStringLiteral("\r\n林遠")), gbk(QStringLiteral("\r\n林近")),
        true);
    put(QStringLiteral("卷一/06 含无法解码的字节.txt"), gbk(QStringLiteral("林远：")), gbk(QStringLiteral("林近：")));
    put(QStringLiteral("卷二/14 二十万字一行.txt"), gbk(QStringLiteral("林 远")), gbk(QStringLiteral("林近")));
    {
        // UTF-16 after its byte-order mark: the rest of the file, its 😀 included, unit for unit.
        const QString relative = QStringLiteral("Book/真实书稿/卷一/07 UTF-16LE.txt");
        const QByteArray old = t.file(relative);
        QVERIFY(old.startsWith("\xff\xfe"));
        QByteArray with = old.left(2), after = old.left(2);
        Codec::encodeInto(QStringLiteral("林远山和林远\r\n"), TextEncoding::Utf16Le, with);
        Codec::encodeInto(QStringLiteral("林远山和林近\r\n"), TextEncoding::Utf16Le, after);
        t.write(relative, with + old.mid(2));
        becomes.insert(t.path(relative), after + old.mid(2));
    }
    t.write(QStringLiteral("Data/真实书稿/人物/林远.txt"), gbk(QStringLiteral("青云宗弟子\r\n")));
    t.write(QStringLiteral("Data/真实书稿/人物/林远山.txt"), gbk(QStringLiteral("林远的父亲\r\n")));
    t.lastOpened(QStringLiteral("真实书稿\\卷一\\01 普通章节"));
    t.start();
    QVERIFY(t.show());
    // The open chapter holds the name too; its place is changed in the text box, as one step.
    const QString opened = t.path(QStringLiteral("Book/真实书稿/卷一/01 普通章节.txt"));
    const QByteArray reference = t.file(QStringLiteral("Book/真实书稿/卷一/01 普通章节.txt"));
    QVERIFY(reference.endsWith("\r\n"));
    t.type(QStringLiteral("林远走了"));
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/真实书稿/卷一/01 普通章节.txt")),
             reference.chopped(2) + gbk(QStringLiteral("林远走了\r\n")));
    becomes.insert(opened, reference.chopped(2) + gbk(QStringLiteral("林近走了。\r\n")));
    const QMap<QString, QByteArray> before = t.files(QStringLiteral("Book"));

    BookSearchPanel* search = t.w->findChild<BookSearchPanel*>();
    QSignalSpy previewed(search, &BookSearchPanel::searchFinished);
    t.prompts.askAnswers = {true};
    t.renameCard(QStringLiteral("真实书稿\\人物\\林远"), QStringLiteral("林近"));
    QTRY_COMPARE(previewed.size(), 1);
    QVERIFY(search->isVisible());
    // The places the marks gave to 林远, in every form; those inside 林远山 unticked with the reason.
    QMap<QString, QStringList> shown;
    QTreeWidget* results = search->results();
    for (int i = 0; i < results->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* chapter = results->topLevelItem(i);
        if (chapter->childCount() == 0) continue;
        QStringList places;
        for (int c = 0; c < chapter->childCount(); ++c) {
            const QTreeWidgetItem* place = chapter->child(c);
            places.append((place->checkState(0) == Qt::Checked ? QStringLiteral("+") : QStringLiteral("-"))
                          + place->text(0));
        }
        shown.insert(chapter->text(0), places);
    }
    const QString inside = QStringLiteral("-第 1 行（在“林远山”里，那是设定卡“人物/林远山”的名字）");
    QMap<QString, QStringList> expected;
    expected.insert(QStringLiteral("真实书稿\\卷一\\01 普通章节（1 处）"), {QStringLiteral("+第 2 行")});
    expected.insert(QStringLiteral("真实书稿\\卷一\\04 换行混杂（3 处）"),
                    {inside, QStringLiteral("+第 1 行"), QStringLiteral("+第 1 行（写作“林 远”）")});
    expected.insert(QStringLiteral("真实书稿\\卷一\\05 末尾没有换行（1 处）"),
                    {QStringLiteral("+第 2 行（写作“林遠”）")});
    expected.insert(QStringLiteral("真实书稿\\卷一\\06 含无法解码的字节（1 处）"), {QStringLiteral("+第 1 行")});
    expected.insert(QStringLiteral("真实书稿\\卷一\\07 UTF-16LE（2 处）"), {inside, QStringLiteral("+第 1 行")});
    expected.insert(QStringLiteral("真实书稿\\卷二\\14 二十万字一行（1 处）"),
                    {QStringLiteral("+第 1 行（写作“林 远”）")});
    QCOMPARE(shown, expected);
    QVERIFY(search->status()->text().contains(QStringLiteral("2 处没有勾选")));
    // Nothing changes until the author applies it; then each chapter only where it was ticked.
    QCOMPARE(t.files(QStringLiteral("Book")), before);
    // Back in the book, the chapter open again with words typed since the preview.
    t.shelf(0);
    t.click(QStringLiteral("真实书稿\\卷一\\01 普通章节"));
    QVERIFY(t.text().endsWith(QStringLiteral("林远走了")));
    t.type(QStringLiteral("。"));
    QPushButton* apply = search->findChild<QPushButton*>(QStringLiteral("applyButton"));
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(t.text().endsWith(QStringLiteral("林近走了。")));
    t.tick();
    const QMap<QString, QByteArray> after = t.files(QStringLiteral("Book"));
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == becomes.value(it.key(), it.value()), qPrintable(it.key()));
    // Both changes of the open chapter were this program's: no question about another program.
    for (const ScriptedPrompts::Asked& asked : t.prompts.asked)
        QVERIFY2(!asked.text.contains(QStringLiteral("改动过")), qPrintable(asked.text));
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

void TestCardsFlow::cardOpenInBothPlaces()
{
    Window t;
    const QString cardFile = QStringLiteral("Data/书/人物/林远.txt");
    t.write(cardFile, gbk(QStringLiteral("青云宗弟子\r\n")));
    t.book(QStringLiteral("林远拔剑。"));
    t.ctrlClick(0);
    QTRY_VERIFY(t.panel()->isVisible());
    t.typeInCard(QStringLiteral("，十七岁"));
    // The card opened in the main text too, before the panel's save: the main text has the words
    // typed in the panel, and the panel follows the main text instead of keeping a text of its own.
    t.shelf(1);
    t.tree()->expandAll();
    t.click(QStringLiteral("书\\人物\\林远"));
    QCOMPARE(t.text(), QStringLiteral("青云宗弟子，十七岁"));
    QTRY_VERIFY(t.in<QPlainTextEdit>("CardMirror")->isVisible());
    QVERIFY(!t.in<QPlainTextEdit>("CardText")->isVisible());
    QVERIFY(t.in<QPlainTextEdit>("CardMirror")->isReadOnly());
    t.type(QStringLiteral("，使剑"));
    QTRY_COMPARE(t.in<QPlainTextEdit>("CardMirror")->toPlainText(), QStringLiteral("青云宗弟子，十七岁，使剑"));
    t.tick();
    t.leaveAndReturn();
    t.type(QStringLiteral("。"));
    t.tick();
    QCOMPARE(t.file(cardFile), gbk(QStringLiteral("青云宗弟子，十七岁，使剑。\r\n")));
    // Back to the chapter: the panel edits the card again, from the words the main text saved.
    t.shelf(0);
    t.click(QStringLiteral("书\\第1章"));
    QCOMPARE(t.text(), QStringLiteral("林远拔剑。"));
    QTRY_VERIFY(t.in<QPlainTextEdit>("CardText")->isVisible());
    QVERIFY(!t.in<QPlainTextEdit>("CardMirror")->isVisible());
    QCOMPARE(t.in<QPlainTextEdit>("CardText")->toPlainText(), QStringLiteral("青云宗弟子，十七岁，使剑。"));
    t.typeInCard(QStringLiteral("左撇子"));
    t.tickCard();
    t.leaveAndReturn();
    QCOMPARE(t.file(cardFile), gbk(QStringLiteral("青云宗弟子，十七岁，使剑。左撇子\r\n")));
    // Nothing was asked and no copy was put beside the card: both places are this program.
    QCOMPARE(t.prompts.asked.size(), 0);
    QCOMPARE(QDir(t.path(QStringLiteral("Data/书/人物"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("林远.txt")});
}

void TestCardsFlow::cardRecoveredAfterAKill()
{
    if (!g_privateMounts) QSKIP("needs the right to mount file systems (run as root with CAP_SYS_ADMIN)");
    const QString cardFile = QStringLiteral("Data/书/人物/林远.txt");
    Window t;
    t.write(cardFile, gbk(QStringLiteral("青云宗弟子\r\n")));
    t.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("林远拔剑。")));
    t.lastOpened(QStringLiteral("书\\第1章"));
    // The program, typing into the card panel while its saves fail, killed once the copy is kept.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--card-child"), t.root, QStringLiteral("，十七岁")});
    child.start();
    QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
    QVERIFY2(child.waitForReadyRead(20000), "the child did not start its window");
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    const RecoveryCopy copy(t.app(), QStringLiteral(".recovery-card"));
    QTRY_VERIFY_WITH_TIMEOUT(copy.read().has_value(), 15000);
    child.kill();
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(copy.read()->text, QStringLiteral("青云宗弟子，十七岁"));
    QCOMPARE(t.file(cardFile), gbk(QStringLiteral("青云宗弟子\r\n")));
    // The next start offers it, as the main text's copy is offered; taken, it is the card's file.
    t.start();
    QVERIFY(t.show());
    QCOMPARE(t.prompts.asked.size(), 2);
    QVERIFY2(t.prompts.asked[0].text.contains(QStringLiteral("“林远”在")), qPrintable(t.prompts.asked[0].text));
    QCOMPARE(t.prompts.asked[1].kind, QStringLiteral("compare"));
    QCOMPARE(t.file(cardFile), gbk(QStringLiteral("青云宗弟子，十七岁\r\n")));
    QVERIFY(t.panel()->isVisible());
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远（人物）")));
    QCOMPARE(t.in<QPlainTextEdit>("CardText")->toPlainText(), QStringLiteral("青云宗弟子，十七岁"));
    QVERIFY(!QFile::exists(t.path(QStringLiteral(".recovery-card"))));
}

namespace {
// The child: the real window on the folder, its card folder mounted read-only so the card's saves
// fail, the card opened by Ctrl+click on the name at the text's start and text typed into it.
int cardChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    const QString root = QString::fromLocal8Bit(argv[2]);
    ScratchMount readOnly = ScratchMount::readOnlyBind(root + QStringLiteral("/Data/书/人物"));
    if (!readOnly.ok()) return 5;
    ScriptedPrompts prompts;
    MainWindow window{AppFolder(root), prompts};
    window.load();
    window.show();
    if (!WindowDriver::showFocused(window)) return 3;
    QPlainTextEdit* edit = WindowDriver::text1(window);
    QTextCursor c(edit->document());
    const QRect left = edit->cursorRect(c);
    c.setPosition(1);
    const QRect right = edit->cursorRect(c);
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint((left.x() + right.x()) / 2, left.center().y()));
    auto* card = window.findChild<QPlainTextEdit*>(QStringLiteral("CardText"));
    if (!card || !card->isVisible()) return 4;
    card->setFocus();
    card->moveCursor(QTextCursor::End);
    QTest::sendKeyEvent(QTest::Click, card, Qt::Key_unknown, QString::fromUtf8(argv[3]), Qt::NoModifier);
    std::printf("ready\n");
    std::fflush(stdout);
    // A parent that died must not leave us running.
    QTimer::singleShot(30000, &app, [&app] { app.exit(9); });
    return app.exec();
}
} // namespace

int main(int argc, char** argv)
{
    // Before Qt starts any thread: a mount namespace of our own.
    g_privateMounts = enterPrivateMounts();
    if (argc > 1 && qstrcmp(argv[1], "--card-child") == 0) return cardChild(argc, argv);
    QApplication app(argc, argv);
    TestCardsFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_cards_flow.moc"
