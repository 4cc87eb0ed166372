// The setting cards at work beside a plain text box and its manuscript, without the main window:
// the open book's names marked and opened by Ctrl+click, the chapter's cards once the author
// pauses, a book's appearances leading to a chapter, a new card from the selection, and the
// card's own text saved as a chapter is, also at the program's end.
#include "book/searchpanel.h"
#include "cards/carddesk.h"
#include "cards/cardpanel.h"
#include "cards/settingcards.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

namespace {

QStringList rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}

// The main text with its manuscript and mark layer in a window, and the cards lent what the main
// window lends them.
struct Beside {
    TestFolder f;
    ScriptedPrompts prompts;
    QWidget window;
    QPlainTextEdit* edit = new QPlainTextEdit(&window);
    QTimer* saveTimer = new QTimer(&window);
    Manuscript* main = new Manuscript(edit, saveTimer, prompts, f.app(), &window, &window);
    MarkLayer* marks = new MarkLayer(edit->document());
    BookSearchPanel* search = new BookSearchPanel(&window);
    bool marksOn = true;
    SettingCards* cards = nullptr;

    // A book of two chapters with one card of two names.
    Beside()
    {
        f.write(QStringLiteral("Data/书/人物/林远.txt"), gbk(QStringLiteral("别名：小林\r\n青云宗弟子。\r\n")));
        f.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("林远拔剑，小林笑了。")));
        f.write(QStringLiteral("Book/书/第2章.txt"), gbk(QStringLiteral("山下无人。")));
        window.resize(500, 400);
        edit->setGeometry(0, 0, 300, 400);
        search->hide();
    }
    void start()
    {
        cards = new SettingCards(
            f.app(), prompts, main, edit, marks, search, [this] { return marksOn; }, &window, &window);
        // As the window wires them: the panel hidden until asked for, the main text's chapter.
        cards->panel()->setGeometry(300, 0, 200, 400);
        cards->panel()->hide();
        QObject::connect(main, &Manuscript::chapterLoaded, cards, &SettingCards::chapterLoaded);
        QObject::connect(edit, &QPlainTextEdit::textChanged, cards, &SettingCards::textChanged);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(main->openChapter(f.path(QStringLiteral("Book/书/第1章.txt"))));
    }
    template <typename T> T* in(const char* name) const
    {
        return cards->panel()->findChild<T*>(QString::fromLatin1(name));
    }
    // The dotted underlines of the first paragraph, as start+length.
    QString underlined() const
    {
        QStringList out;
        for (const QTextLayout::FormatRange& r : edit->document()->firstBlock().layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::DotLine)
                out.append(QStringLiteral("%1+%2").arg(r.start).arg(r.length));
        return out.join(QLatin1Char(' '));
    }
    // The middle of the character at offset of the first paragraph.
    QPoint at(int offset) const
    {
        QTextCursor c(edit->document());
        c.setPosition(offset);
        const QRect left = edit->cursorRect(c);
        c.setPosition(offset + 1);
        return QPoint((left.x() + edit->cursorRect(c).x()) / 2, left.center().y());
    }
};

} // namespace

class TestSettingCards : public QObject {
    Q_OBJECT
private slots:
    void namesMarkedAndOpened();
    void chapterCardsFollowTheText();
    void appearancesLeadToAChapter();
    void newCardFromTheSelection();
    void cardTextSavedAsAChapter();
};

void TestSettingCards::namesMarkedAndOpened()
{
    Beside t;
    t.start();
    QVERIFY(!t.cards->desk()->book().isEmpty());
    QCOMPARE(t.underlined(), QStringLiteral("0+2 5+2"));
    QCOMPARE(t.marks->marksAt(6).value(0).tip.section(u'\n', 0, 0), QStringLiteral("林远（人物）"));
    // Off with their switch.
    t.marksOn = false;
    t.cards->refreshMarks();
    QCOMPARE(t.underlined(), QString());
    t.marksOn = true;
    t.cards->refreshMarks();
    QCOMPARE(t.underlined(), QStringLiteral("0+2 5+2"));

    // A plain click is an ordinary click; Ctrl+click on the alias opens the card beside the text.
    QTest::mouseClick(t.edit->viewport(), Qt::LeftButton, {}, t.at(6));
    QVERIFY(!t.cards->panel()->isVisible());
    QTest::mouseClick(t.edit->viewport(), Qt::LeftButton, Qt::ControlModifier, t.at(6));
    QTRY_VERIFY(t.cards->panel()->isVisible());
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("林远（人物）")));
    QCOMPARE(t.in<QPlainTextEdit>("CardText")->toPlainText(), QStringLiteral("别名：小林\n青云宗弟子。"));
    QCOMPARE(t.edit->toPlainText(), QStringLiteral("林远拔剑，小林笑了。"));
    QVERIFY(t.prompts.asked.isEmpty());
}

void TestSettingCards::chapterCardsFollowTheText()
{
    Beside t;
    t.start();
    t.cards->panel()->show();
    QListWidget* mentions = t.in<QListWidget>("CardMentions");
    QTRY_COMPARE(rows(mentions), QStringList{QStringLiteral("林远（人物）　2 次")});
    // Typed: counted again once the author pauses.
    QTextCursor end(t.edit->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("林远走了。"));
    QCOMPARE(rows(mentions), QStringList{QStringLiteral("林远（人物）　2 次")});
    QTRY_COMPARE(rows(mentions), QStringList{QStringLiteral("林远（人物）　3 次")});
}

void TestSettingCards::appearancesLeadToAChapter()
{
    Beside t;
    t.start();
    // Shown with a book open, the panel counts the book's appearances.
    t.cards->panel()->show();
    QTRY_COMPARE_WITH_TIMEOUT(t.in<QLabel>("CardProgress")->text(), QStringLiteral("全书 2 章"), 20000);
    t.cards->openCard(0);
    QListWidget* appearances = t.in<QListWidget>("CardAppearances");
    QCOMPARE(rows(appearances), QStringList{QStringLiteral("第1章　2 次")});
    QSignalSpy chosen(t.cards, &SettingCards::chapterChosen);
    emit appearances->itemActivated(appearances->item(0));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen[0][0].toString(), t.f.path(QStringLiteral("Book/书/第1章.txt")));
}

void TestSettingCards::newCardFromTheSelection()
{
    Beside t;
    t.start();
    QTextCursor c(t.edit->document());
    c.setPosition(2);
    c.setPosition(4, QTextCursor::KeepAnchor);
    t.edit->setTextCursor(c);
    t.prompts.inputAnswers = {QStringLiteral("拔剑")};
    t.prompts.choiceAnswers = {2};
    t.cards->newCard();
    QCOMPARE(t.prompts.asked.value(0).defaultText, QStringLiteral("拔剑"));
    QVERIFY(t.f.exists(QStringLiteral("Data/书/物品/拔剑.txt")));
    QVERIFY(t.cards->panel()->isVisible());
    QVERIFY(t.in<QLabel>("CardTitle")->text().startsWith(QStringLiteral("拔剑（物品）")));
    // The author goes on writing in the new card.
    QTRY_VERIFY(t.in<QPlainTextEdit>("CardText")->hasFocus());
    // Its name is a card's from now on.
    QTRY_COMPARE(t.underlined(), QStringLiteral("0+2 2+2 5+2"));
}

void TestSettingCards::cardTextSavedAsAChapter()
{
    Beside t;
    t.start();
    t.cards->openCard(0);
    QPlainTextEdit* card = t.in<QPlainTextEdit>("CardText");
    card->moveCursor(QTextCursor::End);
    card->insertPlainText(QStringLiteral("\n别名之外：林师兄"));
    QVERIFY(t.in<QTimer>("CardTimer")->isActive());
    // The program ends: the card's pending text reaches its file in its own encoding and breaks.
    QVERIFY(t.cards->flushForExit());
    QCOMPARE(t.f.read(QStringLiteral("Data/书/人物/林远.txt")),
             gbk(QStringLiteral("别名：小林\r\n青云宗弟子。\r\n别名之外：林师兄\r\n")));
    // The main text's chapter is untouched.
    QCOMPARE(t.f.read(QStringLiteral("Book/书/第1章.txt")), gbk(QStringLiteral("林远拔剑，小林笑了。")));
}

QTEST_MAIN(TestSettingCards)
#include "test_settingcards.moc"
