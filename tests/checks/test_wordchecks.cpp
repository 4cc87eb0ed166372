// The word lists at work beside a plain text box, without the main window: marks that follow the
// switch and the words ignored in the book, the mark's menu entries (fix, ignore) and none for
// another source's marks, the lists menu, the book check over the selected book or the whole
// shelf after the open chapter's pending text is saved, and the export's question about 禁止 places.
#include "checks/checkdesk.h"
#include "checks/checkpanel.h"
#include "checks/wordchecks.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "works/entry.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A text box with its mark layer in a window, and the checks lent what the main window lends.
struct Checks {
    TestFolder f;
    ScriptedPrompts prompts;
    QWidget window;
    QPlainTextEdit* edit = new QPlainTextEdit(&window);
    QTimer* saveTimer = new QTimer(&window);
    Manuscript* main = new Manuscript(edit, saveTimer, prompts, f.app(), &window, &window);
    MarkLayer* marks = new MarkLayer(edit->document());
    bool whileTyping = true;
    std::unique_ptr<Works::PlainEntry> shelf = Works::PlainEntry::shelf(f.path(QStringLiteral("Book")));
    const Works::Entry* selected = nullptr;
    WordChecks* checks = nullptr;

    // Lists of one 禁止 word and one 错别字, unless told otherwise.
    explicit Checks(bool lists = true)
    {
        if (lists) {
            f.write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("林远\t禁止\r\n")));
            f.write(QStringLiteral("checks/错别字.txt"), gbk(QStringLiteral("再接再励\t再接再厉\r\n")));
        }
        window.resize(400, 300);
        edit->resize(400, 300);
        // As the window's change steps do: a change arms the save.
        QObject::connect(edit, &QPlainTextEdit::textChanged, main, &Manuscript::changed);
    }
    void start()
    {
        WordChecks::Hooks hooks;
        hooks.markWhileTyping = [this] { return whileTyping; };
        hooks.selected = [this] { return selected; };
        hooks.shelf = [this] { return shelf.get(); };
        checks = new WordChecks(f.app(), prompts, main, edit, marks, std::move(hooks), &window, &window);
        // The window docks the panel and hides it until a check.
        checks->panel()->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!checks->desk()->isLoading(), 20000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // A book of the shelf with chapters of these texts (第1章, 第2章…), written in code page 936.
    Works::PlainEntry& book(const QString& name, const QStringList& texts)
    {
        Works::PlainEntry& b = shelf->add(Works::Kind::Book, name);
        for (int i = 0; i < texts.size(); ++i) {
            const QString chapter = QStringLiteral("第%1章").arg(i + 1);
            f.write(QStringLiteral("Book/%1/%2.txt").arg(name, chapter), gbk(texts[i]));
            b.add(Works::Kind::Chapter, chapter);
        }
        return b;
    }
    // The tips of the marks at a position of the text.
    QStringList tipsAt(int position) const
    {
        QStringList out;
        for (const TextMark& m : marks->marksAt(position)) out.append(m.tip);
        return out;
    }
    // The text box's menu for the character at position, as its entries' captions (object names
    // of the ones that act in brackets).
    QStringList menuAt(int position, QMenu& popup) const
    {
        QTextCursor c(edit->document());
        c.setPosition(position);
        checks->addMarkActions(popup, edit->cursorRect(c).center());
        QStringList out;
        for (const QAction* a : popup.actions())
            out.append(
                a->isSeparator()
                    ? QStringLiteral("-")
                    : a->text()
                          + (a->objectName().isEmpty() ? QString() : QStringLiteral(" [%1]").arg(a->objectName())));
        return out;
    }
    QAction* item(QMenu& popup, const QString& name) const { return popup.findChild<QAction*>(name); }
    // Runs the book check and waits for its end.
    bool checkBook()
    {
        QSignalSpy done(checks->panel(), &CheckPanel::finished);
        checks->checkBook();
        return done.count() == 1 || done.wait(20000);
    }
};

} // namespace

class TestWordChecks : public QObject {
    Q_OBJECT
private slots:
    void marksFollowTheirSwitchAndTheBook();
    void typoFixedOnlyWhereItStands();
    void otherSourcesMarksOfferNothing();
    void listsMenuSwitchesEachList();
    void listsMenuWithoutLists();
    void bookCheckOverBookOrShelf_data();
    void bookCheckOverBookOrShelf();
    void bookCheckWithoutListsTells();
    void exportAsksAboutForbiddenPlaces();
};

void TestWordChecks::marksFollowTheirSwitchAndTheBook()
{
    Checks t;
    t.book(QStringLiteral("书"), {QStringLiteral("林远说。")});
    t.start();
    t.edit->setPlainText(QStringLiteral("林远说再接再励。"));
    QCOMPARE(t.tipsAt(1), QStringList{QStringLiteral("敏感词（禁止）：敏感词.txt")});
    QCOMPARE(t.tipsAt(4), QStringList{QStringLiteral("错别字：应为“再接再厉”（错别字.txt）")});
    // Off while typing: no marks, and none in the menu.
    t.whileTyping = false;
    t.checks->refreshMarks();
    QCOMPARE(t.tipsAt(1), QStringList());
    QMenu off;
    QCOMPARE(t.menuAt(1, off), QStringList());
    t.whileTyping = true;
    t.checks->refreshMarks();

    // Untitled text lies in no book: nothing to ignore it in.
    QMenu untitled;
    QCOMPARE(t.menuAt(1, untitled), (QStringList{QStringLiteral("敏感词（禁止）：敏感词.txt"), QStringLiteral("-")}));
    // In a book's chapter the word may be ignored there, for good.
    t.checks->chapterOpened(t.f.path(QStringLiteral("Book/书/第1章.txt")));
    QMenu popup;
    QCOMPARE(t.menuAt(1, popup), (QStringList{QStringLiteral("敏感词（禁止）：敏感词.txt"),
                                              QStringLiteral("在本书中忽略“林远” [markIgnore]"), QStringLiteral("-")}));
    t.item(popup, QStringLiteral("markIgnore"))->trigger();
    QCOMPARE(t.tipsAt(1), QStringList());
    QCOMPARE(t.tipsAt(4).size(), 1);
    QCOMPARE(t.f.read(QStringLiteral("checks/忽略词.txt")), gbk(QStringLiteral("Book\\书\t林远\r\n")));
    QVERIFY(t.prompts.asked.isEmpty());
}

void TestWordChecks::typoFixedOnlyWhereItStands()
{
    Checks t;
    t.start();
    t.edit->setPlainText(QStringLiteral("他再接再励。"));
    QMenu popup;
    QCOMPARE(t.menuAt(2, popup), (QStringList{QStringLiteral("错别字：应为“再接再厉”（错别字.txt）"),
                                              QStringLiteral("改为“再接再厉” [markFix]"), QStringLiteral("-")}));
    t.item(popup, QStringLiteral("markFix"))->trigger();
    QCOMPARE(t.edit->toPlainText(), QStringLiteral("他再接再厉。"));
    QCOMPARE(t.tipsAt(2), QStringList());

    // The text changed under a menu still open: the place no longer holds the wrong form.
    t.edit->setPlainText(QStringLiteral("他再接再励。"));
    QMenu stale;
    t.menuAt(2, stale);
    QTextCursor c(t.edit->document());
    c.setPosition(1);
    c.insertText(QStringLiteral("们"));
    t.item(stale, QStringLiteral("markFix"))->trigger();
    QCOMPARE(t.edit->toPlainText(), QStringLiteral("他们再接再励。"));
}

void TestWordChecks::otherSourcesMarksOfferNothing()
{
    Checks t;
    t.start();
    // Another source (the cards) numbers its marks its own way: its 0 is no word of the lists.
    t.marks->addSource([](QStringView text) {
        QList<TextMark> out;
        if (const qsizetype at = text.indexOf(u"苏晴"); at >= 0)
            out.append({at, 2, {}, QStringLiteral("苏晴（人物）"), 0});
        return out;
    });
    t.edit->setPlainText(QStringLiteral("苏晴和林远。"));
    QCOMPARE(t.tipsAt(1), QStringList{QStringLiteral("苏晴（人物）")});
    QMenu popup;
    QCOMPARE(t.menuAt(1, popup), QStringList());
    QMenu listed;
    QCOMPARE(t.menuAt(4, listed), (QStringList{QStringLiteral("敏感词（禁止）：敏感词.txt"), QStringLiteral("-")}));
}

void TestWordChecks::listsMenuSwitchesEachList()
{
    Checks t;
    t.start();
    t.edit->setPlainText(QStringLiteral("林远再接再励"));
    QMenu menu;
    QAction* reload = menu.addAction(QStringLiteral("重新读取清单"));
    QAction* separator = menu.addSeparator();
    const auto after = [&] {
        QStringList out;
        bool past = false;
        for (QAction* a : menu.actions()) {
            if (past)
                out.append(QStringLiteral("%1%2").arg(a->isChecked() ? QStringLiteral("✓") : QString(), a->text()));
            past = past || a == separator;
        }
        return out;
    };
    t.checks->fillListsMenu(&menu, separator);
    const QStringList shown = after();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].startsWith(QStringLiteral("✓敏感词.txt")), qPrintable(shown.join(u'|')));
    QVERIFY2(shown[1].startsWith(QStringLiteral("✓错别字.txt")), qPrintable(shown.join(u'|')));
    // Switched off: kept in config.ini, the lists read again without it, its marks gone.
    QSignalSpy read(t.checks->desk(), &CheckDesk::listsChanged);
    menu.actions().at(2)->trigger();
    QVERIFY(read.count() == 1 || read.wait(20000));
    QVERIFY(!CheckLists::isEnabled(t.f.app(), QStringLiteral("敏感词.txt")));
    QCOMPARE(t.tipsAt(1), QStringList());
    QCOMPARE(t.tipsAt(3).size(), 1);
    // Opened again, the menu shows the lists as they are now, once each.
    t.checks->fillListsMenu(&menu, separator);
    QTRY_COMPARE(menu.actions().size(), 4);
    QVERIFY(after().at(0).startsWith(QStringLiteral("敏感词.txt")));
    QVERIFY(after().at(1).startsWith(QStringLiteral("✓错别字.txt")));
    QCOMPARE(menu.actions().at(0), reload);
}

void TestWordChecks::listsMenuWithoutLists()
{
    Checks t(false);
    t.start();
    QMenu menu;
    QAction* separator = menu.addSeparator();
    t.checks->fillListsMenu(&menu, separator);
    QCOMPARE(menu.actions().size(), 2);
    QCOMPARE(menu.actions().at(1)->text(), QStringLiteral("（checks 文件夹里没有清单）"));
    QVERIFY(!menu.actions().at(1)->isEnabled());
}

void TestWordChecks::bookCheckOverBookOrShelf_data()
{
    QTest::addColumn<int>("selected"); // -1 none; else a chapter of the first book
    QTest::addColumn<QStringList>("chapters");
    QTest::addColumn<bool>("wholeShelf");
    QTest::newRow("a chapter selected: its book")
        << 1 << QStringList{QStringLiteral("书\\第1章"), QStringLiteral("书\\第2章")} << false;
    QTest::newRow("nothing selected: the whole shelf")
        << -1 << QStringList{QStringLiteral("书\\第1章"), QStringLiteral("书\\第2章"), QStringLiteral("别书\\第1章")}
        << true;
}

void TestWordChecks::bookCheckOverBookOrShelf()
{
    QFETCH(int, selected);
    QFETCH(QStringList, chapters);
    QFETCH(bool, wholeShelf);
    Checks t;
    Works::PlainEntry& first =
        t.book(QStringLiteral("书"), {QStringLiteral("再接再励。"), QStringLiteral("山下无人。")});
    t.book(QStringLiteral("别书"), {QStringLiteral("又再接再励。")});
    t.start();
    if (selected >= 0) t.selected = first.entryAt(selected);
    // The open chapter's pending text reaches its file before the check reads it.
    QVERIFY(t.main->openChapter(t.f.path(QStringLiteral("Book/书/第2章.txt"))));
    t.edit->moveCursor(QTextCursor::End);
    t.edit->insertPlainText(QStringLiteral("林远说。"));
    QVERIFY(t.main->isPending());
    QVERIFY(t.checkBook());
    QCOMPARE(t.f.read(QStringLiteral("Book/书/第2章.txt")), gbk(QStringLiteral("山下无人。林远说。")));
    QVERIFY(t.checks->panel()->isVisible());
    QTreeWidget* results = t.checks->panel()->results();
    QStringList got;
    for (int i = 0; i < results->topLevelItemCount(); ++i) got.append(results->topLevelItem(i)->text(0));
    QCOMPARE(got, chapters);

    // Fixing all of one 错别字 goes as far as the check went.
    QSignalSpy fixAll(t.checks, &WordChecks::fixAllRequested);
    results->setCurrentItem(results->topLevelItem(0)->child(0));
    auto* button = t.checks->panel()->findChild<QPushButton*>(QStringLiteral("checkFixAll"));
    QTRY_VERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(fixAll.count(), 1);
    QCOMPARE(fixAll[0], (QVariantList{QStringLiteral("再接再励"), QStringLiteral("再接再厉"), wholeShelf}));
}

void TestWordChecks::bookCheckWithoutListsTells()
{
    Checks t(false);
    t.book(QStringLiteral("书"), {QStringLiteral("再接再励。")});
    t.start();
    t.checks->checkBook();
    QCOMPARE(t.prompts.messages().size(), 1);
    QVERIFY(t.prompts.messages()[0].text.startsWith(QStringLiteral("没有可用的检查清单。")));
    QVERIFY(!t.checks->panel()->isVisible());
}

void TestWordChecks::exportAsksAboutForbiddenPlaces()
{
    Checks t;
    t.start();
    const ExportCommand::Vetting vetting = t.checks->exportVetting();
    const QList<std::pair<QString, QString>> chapters = {
        {t.f.path(QStringLiteral("Book/书/第1章.txt")), QStringLiteral("林远说，林远走。")},
        {t.f.path(QStringLiteral("Book/书/第2章.txt")), QStringLiteral("再接再励。")}};
    QCOMPARE(vetting.count(chapters, [](int) { return true; }), qsizetype(2));
    // Enter keeps to 取消; the author may export all the same.
    QVERIFY(!vetting.ask(2));
    QVERIFY(t.prompts.asked.last().text.startsWith(QStringLiteral("要导出的章节里有 2 处“禁止”级的敏感词")));
    QCOMPARE(t.prompts.asked.last().defaultText, QStringLiteral("仍要导出|取消"));
    t.prompts.choiceAnswers = {0};
    QVERIFY(vetting.ask(2));
}

QTEST_MAIN(TestWordChecks)
#include "test_wordchecks.moc"
