// The phrase editor window driven through its real widgets: category and entry lists, the entry
// box with Enter, the popup commands, and what they do to the table, the files and the menu.
#include "phrases/phraseeditor.h"
#include "phrases/phraselibrary.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "textbox/textbox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

const QString kErrorBoxTitle = QStringLiteral("错误提示");

// Test fixture with a scratch folder, scripted prompts, a menu standing in for the auto-writing
// menu, and a text box that receives inserted entries; members are built in declaration order, so
// folder, prompts, mWrit and box all exist before library is constructed from them.
struct Fixture {
    TestFolder folder;
    ScriptedPrompts prompts;
    QMenu mWrit;
    QPlainTextEdit text1;
    TextBox box{&text1};
    // The callback puts the chosen text at the box's selection; double-clicks in the entry list
    // and triggered menu items reach the manuscript only through it, which is why tests read
    // f.box.text() to see an insertion.
    PhraseLibrary library{folder.app(), prompts, &mWrit, [this](const QString& t) { box.setSelText(t); }};
    // Set by open(), or by hand in tests that call showEditor themselves; command, type,
    // setEntryBox and entries all dereference it, so a window must be open before any of them is
    // used.
    PhraseEditor* e = nullptr;

    Fixture()
    {
        // The separator marks the start of the category items and sits at index 0, so
        // actions().at(1) is the first category item, at(2) the second, and so on; items() skips
        // it because it is a separator.
        mWrit.addSeparator()->setObjectName(QStringLiteral("mAuto"));
        folder.mkdir(QStringLiteral("late"));
        folder.mkdir(QStringLiteral(".xdg-data")); // the test's own trash lives here
    }
    // The destructor body runs before any member is destroyed, so the window closes while library,
    // box, prompts and menu still exist.
    ~Fixture() { library.closeEditor(); }
    void category(const QString& name, const QString& content) const
    {
        // Category files written this way are GBK bytes; tests that need another encoding or line
        // end call folder.write with raw bytes instead.
        folder.write(QStringLiteral("late/") + name, gbk(content));
    }
    QByteArray file(const QString& name) const { return folder.read(QStringLiteral("late/") + name); }
    // Start-up, then the author opens the window.
    PhraseEditor* open()
    {
        // Mirrors start-up: build the table, load the categories, run closeEditor, and only then
        // show the window that e keeps, so every test starts from the same sequence.
        library.CreatePhraseTable();
        library.ReloadPhraseLibrary();
        library.closeEditor();
        e = library.showEditor();
        return e;
    }
    // scrollTo comes first so the centre of visualRect lies inside the viewport; without it a
    // click on row 99999 in longCategory would land outside the visible area and select nothing.
    static QPoint centre(QAbstractItemView* list, int row)
    {
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        return list->visualRect(index).center();
    }
    static void click(QAbstractItemView* list, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(list->viewport(), button, {}, centre(list, row));
    }
    // The plain click selects the row and makes it current; mouseDClick then delivers the
    // double-click the list acts on, at the same point.
    static void doubleClick(QAbstractItemView* list, int row)
    {
        const QPoint at = centre(list, row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    void command(const char* name) const
    {
        // Commands are found as QAction children by object name and triggered directly, so no
        // popup has to be shown; a failed QVERIFY2 returns from this helper only, while the test
        // still records the failure.
        QAction* a = e->findChild<QAction*>(QLatin1String(name));
        QVERIFY2(a, name);
        a->trigger();
    }
    void type(const QString& text) const
    {
        // Focus and a cursor at the end make the key event append, so typing "新" after selecting
        // "y" gives "y新"; Qt::Key_unknown carries text with no key code, so no Return handling
        // fires.
        e->text1()->setFocus();
        e->text1()->moveCursor(QTextCursor::End);
        QTest::sendKeyEvent(QTest::Click, e->text1(), Qt::Key_unknown, text, Qt::NoModifier);
    }
    // Sets the text without key events, which is how tests put in a pasted line break or an empty
    // box.
    void setEntryBox(const QString& text) const { e->text1()->setPlainText(text); }
    QStringList entries() const
    {
        QStringList out;
        // Reads rows through entryAt up to entryCount, so the result is what the window reports
        // for each row.
        for (int i = 0; i < e->entryCount(); ++i) out << e->entryAt(i);
        return out;
    }
    QStringList items() const
    {
        QStringList out;
        // Only named mAuto actions that are not separators count, each rendered as "name=text";
        // addCategory shows captions of two characters, such as "mAuto2=人物" for 人物描写.txt and
        // "mAuto2=a." for a.txt.
        for (QAction* a : mWrit.actions())
            if (a->objectName().startsWith(QLatin1String("mAuto")) && !a->isSeparator())
                out << a->objectName() + QLatin1Char('=') + a->text();
        return out;
    }
    QStringList messages() const
    {
        QStringList out;
        // Joining title and text as "title|text" lets one comparison with an empty list prove that
        // no prompt appeared.
        for (const auto& m : prompts.messages()) out << m.title + QLatin1Char('|') + m.text;
        return out;
    }
};

} // namespace

// Each slot builds its own Fixture, so no folder, table or window carries over from one test to
// the next.
class TestPhraseEditor : public QObject {
    Q_OBJECT
private slots:
    // Checks names, title, tooltip, fixed size, tool-window flag, the empty starting state and the
    // popup captions, mFile's first and then mList's, in the order given.
    void window()
    {
        Fixture f;
        f.category(QStringLiteral("比喻.txt"), QStringLiteral("像花\r\n"));
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        QCOMPARE(e->objectName(), QStringLiteral("Edit"));
        QCOMPARE(e->windowTitle(), QStringLiteral("快速写作－修饰内容编辑"));
        QCOMPARE(e->text1()->toolTip(), QStringLiteral("按回车编辑"));
        QCOMPARE(e->categoryNames(), (QStringList{QStringLiteral("比喻.txt"), QStringLiteral("a.txt")}));
        QCOMPARE(e->file1()->objectName(), QStringLiteral("File1"));
        QCOMPARE(e->list1()->objectName(), QStringLiteral("List1"));
        QCOMPARE(e->entryCount(), 0);
        QVERIFY(e->file1()->selectedItems().isEmpty());
        // Equal minimum and maximum size means the window cannot be resized.
        QCOMPARE(e->minimumSize(), e->maximumSize());
        QVERIFY(e->windowFlags() & Qt::Tool);
        QTest::keyClick(e->file1(), Qt::Key_Escape); // only the close button closes it
        QVERIFY(e->isVisible());
        // Escape left the window open and the library still hands back the same pointer.
        QCOMPARE(f.library.editor(), e);
        QStringList captions;
        for (QMenu* m : {e->mFile(), e->mList()})
            for (QAction* a : m->actions()) captions << a->objectName() + QLatin1Char('=') + a->text();
        QCOMPARE(captions, (QStringList{"mNew=添加", "mEdit=修改", "mDel=删除", "mTem=添加词条", "mSave=保存修改",
                                        "mCut=删除词条"}));
    }

    // Showing a category fills the entry list and leaves the table's walk at its end; clicking an
    // entry copies it into the entry box.
    void showCategoryAndEntry()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\nw\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\nu\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 1);
        QCOMPARE(f.entries(), (QStringList{"v", "u"}));
        QVERIFY(f.library.table()->eof());
        QCOMPARE(e->text1()->toPlainText(), QString());
        Fixture::click(e->list1(), 1);
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("u"));
        // The entry box keeps its text when another category is shown.
        Fixture::click(e->file1(), 0);
        QCOMPARE(f.entries(), (QStringList{"x", "y", "w"}));
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("u"));
    }

    // A right-click opens the popup without moving the current category row or the selected entry
    // away from the row that was left-clicked before it.
    void rightClickKeepsSelection()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        Fixture::click(e->file1(), 1, Qt::RightButton);
        QCOMPARE(e->file1()->currentRow(), 0);
        QVERIFY(e->mFile()->isVisible());
        // The popup is hidden by hand so the next clicks go to the lists instead of the open menu.
        e->mFile()->hide();
        Fixture::click(e->list1(), 0);
        Fixture::click(e->list1(), 1, Qt::RightButton);
        QCOMPARE(e->entryAt(e->list1()->selectionModel()->selectedIndexes().constFirst().row()), QStringLiteral("x"));
        QVERIFY(e->mList()->isVisible());
        e->mList()->hide();
    }

    // With the cursor set after the two leading characters, the first double-click inserts row 1
    // there and the second lands after it, so insertions follow one another; the editor stays open
    // throughout.
    void doubleClickInsertsIntoManuscript()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("他笑了\r\n她哭了\r\n"));
        PhraseEditor* e = f.open();
        f.box.setText(QStringLiteral("开头"));
        f.box.setSelStart(2);
        Fixture::click(e->file1(), 0);
        Fixture::doubleClick(e->list1(), 1);
        QCOMPARE(f.box.text(), QStringLiteral("开头她哭了"));
        Fixture::doubleClick(e->list1(), 0);
        QCOMPARE(f.box.text(), QStringLiteral("开头她哭了他笑了"));
        QVERIFY(f.library.editor());
    }

    // Return edits the selected row and writes the file; the Enter that follows adds no second
    // write and leaves the box unchanged, while b.txt is untouched.
    void enterTwiceWritesOnce()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\nw\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        Fixture::click(e->list1(), 1);
        f.type(QStringLiteral("新"));
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("y新"));
        QTest::keyClick(e->text1(), Qt::Key_Return);
        QTest::keyClick(e->text1(), Qt::Key_Enter);
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("y新"));
        QCOMPARE(f.entries(), (QStringList{"x", QStringLiteral("y新"), "w"}));
        QCOMPARE(f.file(QStringLiteral("a.txt")), gbk(QStringLiteral("x\r\ny新\r\nw\r\n")));
        QCOMPARE(f.file(QStringLiteral("b.txt")), QByteArray("v\r\n"));
        QCOMPARE(f.messages(), QStringList());
        e->close();
        // Four records are a.txt's three plus b.txt's one, so the edit replaced row 1 instead of
        // adding a row.
        QCOMPARE(f.library.table()->recordCount(), 4);
    }

    // A long category is listed from the table itself: every row reachable, edits and deletions land
    // on the row clicked, and the walk position ends where filling the list left it.
    void longCategory()
    {
        constexpr int kEntries = 100000;
        Fixture f;
        QString content;
        for (int i = 0; i < kEntries; ++i) content += QStringLiteral("条目%1\r\n").arg(i);
        f.category(QStringLiteral("a.txt"), content);
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        QCOMPARE(e->entryCount(), kEntries);
        QVERIFY(f.library.table()->eof());
        QCOMPARE(e->entryAt(kEntries - 1), QStringLiteral("条目%1").arg(kEntries - 1));
        Fixture::click(e->list1(), kEntries - 1);
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("条目%1").arg(kEntries - 1));
        f.type(QStringLiteral("末"));
        QTest::keyClick(e->text1(), Qt::Key_Return);
        QCOMPARE(e->entryAt(kEntries - 1), QStringLiteral("条目%1末").arg(kEntries - 1));
        Fixture::click(e->list1(), kEntries / 2);
        f.command("mCut");
        QCOMPARE(e->entryCount(), kEntries - 1);
        QCOMPARE(e->entryAt(kEntries / 2), QStringLiteral("条目%1").arg(kEntries / 2 + 1));
        QString expected = content;
        // Each numbered line is unique, since no number in 0..99999 followed by CRLF ends another
        // line, so replace touches exactly one line here and one in the next call.
        expected.replace(QStringLiteral("条目%1\r\n").arg(kEntries / 2), QString());
        expected.replace(QStringLiteral("条目%1\r\n").arg(kEntries - 1),
                         QStringLiteral("条目%1末\r\n").arg(kEntries - 1));
        QCOMPARE(f.file(QStringLiteral("a.txt")), gbk(expected));
        QCOMPARE(f.messages(), QStringList());
        // The other category replaces the list.
        Fixture::click(e->file1(), 1);
        QCOMPARE(f.entries(), QStringList{"v"});
    }

    // Two rows: Return with text but no entry selected, and Return with an entry selected but an
    // empty box; both must change nothing.
    void enterWithoutEffect_data()
    {
        QTest::addColumn<bool>("selectEntry");
        QTest::addColumn<QString>("box");
        QTest::newRow("no entry selected") << false << QStringLiteral("新文");
        QTest::newRow("empty entry box") << true << QString();
    }
    void enterWithoutEffect()
    {
        QFETCH(bool, selectEntry);
        QFETCH(QString, box);
        Fixture f;
        // The last line has no line end, and the file is compared byte for byte, so any rewrite
        // would show as an added CRLF.
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        if (selectEntry) Fixture::click(e->list1(), 0);
        f.setEntryBox(box);
        QTest::keyClick(e->text1(), Qt::Key_Return);
        QCOMPARE(e->text1()->toPlainText(), box);
        QCOMPARE(f.entries(), (QStringList{"x", "y"}));
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("x\r\ny"));
        QCOMPARE(f.messages(), QStringList());
    }

    // Pasting "p\nq" over "x" turns one entry into two lines written with the file's CRLF; after a
    // reload the table counts two records.
    void entryWithLineBreakBecomesTwo()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        Fixture::click(e->list1(), 0);
        f.setEntryBox(QStringLiteral("p\nq")); // pasted
        QTest::keyClick(e->text1(), Qt::Key_Return);
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("p\r\nq\r\n"));
        e->close();
        f.library.ReloadPhraseLibrary();
        QCOMPARE(f.library.table()->recordCount(), 2);
    }

    // A break pasted into an entry of an LF file is written as LF.
    void entryWithLineBreakTakesTheFileStyle()
    {
        Fixture f;
        // Raw bytes give an LF file, so the expected result after replacing x is "p\nq\ny\n".
        f.folder.write(QStringLiteral("late/a.txt"), QByteArray("x\ny\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        Fixture::click(e->list1(), 0);
        f.setEntryBox(QStringLiteral("p\nq")); // pasted
        QTest::keyClick(e->text1(), Qt::Key_Return);
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("p\nq\ny\n"));
    }

    // No-break spaces and the characters the entry box would take for breaks stay in the entry.
    void entryKeepsItsCharacters()
    {
        Fixture f;
        // QTextDocument keeps U+2029 between blocks and U+FDD0 as a frame marker, and its plain
        // text turns U+00A0 into a space, so each would be lost if the entry went through the
        // box's plain text unguarded; the file is UTF-8 and stays so.
        const QString entry = QStringLiteral("甲\u00A0乙\u2029丙\uFDD0");
        f.folder.write(QStringLiteral("late/a.txt"), (entry + QStringLiteral("\r\n")).toUtf8());
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        Fixture::click(e->list1(), 0);
        f.type(QStringLiteral("新"));
        QTest::keyClick(e->text1(), Qt::Key_Return);
        QCOMPARE(f.entries(), QStringList{entry + QStringLiteral("新")});
        QCOMPARE(f.file(QStringLiteral("a.txt")), (entry + QStringLiteral("新\r\n")).toUtf8());
    }

    // mTem needs a selected category; it adds a placeholder row, selects it as row 1 and fills the
    // box, but the file changes only when mSave runs, after which the table's walk is at its end.
    void addEntryAndSave()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        f.command("mTem"); // no category selected: nothing
        QCOMPARE(e->entryCount(), 0);
        Fixture::click(e->file1(), 0);
        f.command("mTem");
        QCOMPARE(f.entries(), (QStringList{"x", QStringLiteral("新增词条")}));
        QCOMPARE(e->list1()->currentIndex().row(), 1);
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("新增词条"));
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("x\r\n"));
        f.command("mSave");
        QCOMPARE(f.file(QStringLiteral("a.txt")), gbk(QStringLiteral("x\r\n新增词条\r\n")));
        QVERIFY(f.library.table()->eof());
    }

    // mCut with no entry selected does nothing; a cut clears the selection and rewrites the file,
    // which gives the unterminated last line "w" a CRLF.
    void deleteEveryEntryLeavesEmptyFile()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\nw"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        f.command("mCut"); // nothing selected: nothing
        QCOMPARE(f.entries().size(), 3);
        Fixture::click(e->list1(), 1);
        f.command("mCut");
        QCOMPARE(f.entries(), (QStringList{"x", "w"}));
        QVERIFY(e->list1()->selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("x\r\nw\r\n"));
        while (e->entryCount() > 0) {
            Fixture::click(e->list1(), 0);
            f.command("mCut");
        }
        // Removing every entry leaves an empty file in place instead of deleting it, and b.txt is
        // untouched.
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray());
        QVERIFY(f.folder.exists(QStringLiteral("late/a.txt")));
        QCOMPARE(f.file(QStringLiteral("b.txt")), QByteArray("v\r\n"));
        e->close();
        // Auto-writing on the emptied category inserts nothing.
        f.mWrit.actions().at(1)->trigger();
        QCOMPARE(f.box.text(), QString());
    }

    // mSave with no category selected gives exactly one critical error box and leaves the file as
    // it was.
    void saveWithoutCategoryShowsError()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        f.open();
        f.command("mSave");
        QCOMPARE(f.prompts.messages().size(), 1);
        QCOMPARE(f.prompts.messages().constFirst().title, kErrorBoxTitle);
        QCOMPARE(f.prompts.messages().constFirst().icon, MsgIcon::Critical);
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("x\r\n"));
    }

    // Renaming late away makes the write fail; the message must name the full native path and the
    // reason, the list keeps the edited row, late is not recreated and the moved file keeps its
    // bytes.
    void saveFailureShowsDescription()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        Fixture::click(e->list1(), 0);
        QVERIFY(QDir(f.folder.root()).rename(QStringLiteral("late"), QStringLiteral("moved")));
        f.setEntryBox(QStringLiteral("z"));
        QTest::keyClick(e->text1(), Qt::Key_Return);
        QCOMPARE(f.prompts.messages().size(), 1);
        QCOMPARE(f.prompts.messages().constFirst().title, kErrorBoxTitle);
        // The path and the reason, in Chinese.
        const QString told = f.prompts.messages().constFirst().text;
        QVERIFY2(told.contains(QDir::toNativeSeparators(f.folder.path(QStringLiteral("late/a.txt")))),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("找不到文件夹")), qPrintable(told));
        // The table keeps the change; nothing was written anywhere.
        QCOMPARE(f.entries(), QStringList{"z"});
        QVERIFY(!f.folder.exists(QStringLiteral("late")));
        QCOMPARE(f.folder.read(QStringLiteral("moved/a.txt")), QByteArray("x\r\n"));
    }

    // Scripted answers are used in order, one per mNew prompt: 比喻 makes an empty file listed
    // first, the repeated 比喻 is dropped without a message, and 人物描写 goes to index 1, renumbering
    // the menu items.
    void addCategory()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        f.category(QStringLiteral("c.txt"), QStringLiteral("z\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        f.prompts.inputAnswers = {QStringLiteral("比喻"), QStringLiteral("比喻"), QStringLiteral("人物描写")};
        f.command("mNew");
        QCOMPARE(f.prompts.asked.constFirst().kind, QStringLiteral("input"));
        QCOMPARE(f.prompts.asked.constFirst().text, QStringLiteral("请输入要添加的分类名字\r\n适宜的标准是两个汉字！"));
        QCOMPARE(f.prompts.asked.constFirst().title, QStringLiteral("新建分类"));
        QCOMPARE(f.prompts.asked.constFirst().defaultText, QStringLiteral("分类"));
        QVERIFY(f.folder.exists(QStringLiteral("late/比喻.txt")));
        QCOMPARE(f.file(QStringLiteral("比喻.txt")), QByteArray());
        QCOMPARE(e->categoryNames(), (QStringList{QStringLiteral("比喻.txt"), "a.txt", "c.txt"}));
        QVERIFY(e->file1()->selectedItems().isEmpty());
        QCOMPARE(e->entryCount(), 0);
        QCOMPARE(f.items(), (QStringList{QStringLiteral("mAuto1=比喻"), "mAuto2=a.", "mAuto3=c."}));
        // The same name again: nothing, not a word.
        f.command("mNew");
        QCOMPARE(e->categoryNames().size(), 3);
        f.command("mNew");
        QCOMPARE(f.items(),
                 (QStringList{QStringLiteral("mAuto1=比喻"), QStringLiteral("mAuto2=人物"), "mAuto3=a.", "mAuto4=c."}));
        QCOMPARE(e->categoryNames().at(1), QStringLiteral("人物描写.txt"));
        QCOMPARE(f.messages(), QStringList());
        // Renumbered rows: c is category 4 now.
        QCOMPARE(f.library.table()->recordCount(), 2);
        f.mWrit.actions().at(4)->trigger();
        QCOMPARE(f.box.text(), QStringLiteral("z"));
        // Cancel gives "": nothing.
        f.command("mNew");
        QCOMPARE(e->categoryNames().size(), 4);
    }

    // mEdit with nothing selected still shows its prompt, whose wording differs from mNew's, but
    // renames nothing; after renaming b the old file is gone, its content moved, the list
    // reordered and the first menu item inserts v.
    void renameCategory()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        PhraseEditor* e = f.open();
        f.prompts.inputAnswers = {QStringLiteral("比喻")};
        f.command("mEdit"); // nothing selected: nothing
        QCOMPARE(e->categoryNames(), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(f.prompts.asked.constFirst().text, QStringLiteral("请输入要添加的分类名字\r\n适宜的名称是两个汉字！"));
        QCOMPARE(f.prompts.asked.constFirst().title, QStringLiteral("新建分类"));
        QCOMPARE(f.prompts.asked.constFirst().defaultText, QStringLiteral("分类"));
        Fixture::click(e->file1(), 1);
        f.prompts.inputAnswers = {QStringLiteral("比喻")};
        f.command("mEdit");
        QVERIFY(!f.folder.exists(QStringLiteral("late/b.txt")));
        QCOMPARE(f.file(QStringLiteral("比喻.txt")), QByteArray("v\r\n"));
        QCOMPARE(e->categoryNames(), (QStringList{QStringLiteral("比喻.txt"), "a.txt"}));
        QVERIFY(e->file1()->selectedItems().isEmpty());
        QCOMPARE(f.items(), (QStringList{QStringLiteral("mAuto1=比喻"), "mAuto2=a."}));
        f.mWrit.actions().at(1)->trigger();
        QCOMPARE(f.box.text(), QStringLiteral("v"));
        QCOMPARE(f.messages(), QStringList());
    }

    // Both "b" and "B" are refused with an error, so the clash test ignores letter case; the
    // categories and their files stay as they were.
    void renameOntoExistingRefused()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        f.prompts.inputAnswers = {QStringLiteral("b"), QStringLiteral("B")};
        f.command("mEdit");
        f.command("mEdit");
        QCOMPARE(f.prompts.messages().size(), 2);
        for (const auto& m : f.prompts.messages()) QCOMPARE(m.title, kErrorBoxTitle);
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("x\r\n"));
        QCOMPARE(f.file(QStringLiteral("b.txt")), QByteArray("v\r\n"));
        QCOMPARE(e->categoryNames(), (QStringList{"a.txt", "b.txt"}));
        // Only the letter case of its own name changes: allowed.
        f.prompts.inputAnswers = {QStringLiteral("A")};
        f.command("mEdit");
        QCOMPARE(e->categoryNames(), (QStringList{"A.txt", "b.txt"}));
        QCOMPARE(f.file(QStringLiteral("A.txt")), QByteArray("x\r\n"));
    }

    // Names with path separators, a double dot, a leading dot, only dots or only blanks.
    void unsafeNamesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << QStringLiteral("../x");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("dot dot inside") << QStringLiteral("a..b");
        QTest::newRow("leading dot") << QStringLiteral(".hidden");
        QTest::newRow("only dots") << QStringLiteral("..");
        QTest::newRow("only blanks") << QStringLiteral("   ");
    }
    void unsafeNamesRefused()
    {
        QFETCH(QString, name);
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        // Snapshot of the test root taken before, so any file made outside late would show up in
        // the later comparison.
        const QStringList before = QDir(f.folder.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        f.prompts.inputAnswers = {name};
        f.command("mNew");
        Fixture::click(e->file1(), 0);
        f.prompts.inputAnswers = {name};
        f.command("mEdit");
        // One error for mNew and one for mEdit, and late still holds only a.txt.
        QCOMPARE(f.prompts.messages().size(), 2);
        for (const auto& m : f.prompts.messages()) QCOMPARE(m.title, kErrorBoxTitle);
        // QDir::Hidden is included so that a dot-file created inside late would also be listed.
        QCOMPARE(QDir(f.folder.path(QStringLiteral("late")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"a.txt"});
        QCOMPARE(QDir(f.folder.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(f.file(QStringLiteral("a.txt")), QByteArray("x\r\n"));
    }

    // mDel with nothing selected does nothing; deleting b moves its file into the test's trash,
    // clears the selection and renumbers the menu, so index 2 becomes c.txt and inserts z.
    void deleteCategoryToTrash()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        f.category(QStringLiteral("c.txt"), QStringLiteral("z\r\n"));
        PhraseEditor* e = f.open();
        f.command("mDel"); // nothing selected: nothing
        QCOMPARE(e->categoryNames().size(), 3);
        Fixture::click(e->file1(), 1);
        f.command("mDel");
        QVERIFY(!f.folder.exists(QStringLiteral("late/b.txt")));
        QCOMPARE(f.folder.read(QStringLiteral(".xdg-data/Trash/files/b.txt")), QByteArray("v\r\n"));
        QCOMPARE(e->categoryNames(), (QStringList{"a.txt", "c.txt"}));
        QVERIFY(e->file1()->selectedItems().isEmpty());
        QCOMPARE(f.items(), (QStringList{"mAuto1=a.", "mAuto2=c."}));
        f.mWrit.actions().at(2)->trigger();
        QCOMPARE(f.box.text(), QStringLiteral("z"));
        QCOMPARE(f.messages(), QStringList());
    }

    // When the file vanished behind the program's back, mDel reports the native path and keeps the
    // name in the list; a later mEdit adds no message and creates no file.
    void deleteVanishedCategoryShowsError()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        QVERIFY(QFile::remove(f.folder.path(QStringLiteral("late/a.txt"))));
        f.command("mDel");
        QCOMPARE(f.prompts.messages().size(), 1);
        QCOMPARE(f.prompts.messages().constFirst().title, kErrorBoxTitle);
        QVERIFY(f.prompts.messages().constFirst().text.contains(
            QDir::toNativeSeparators(f.folder.path(QStringLiteral("late/a.txt")))));
        QCOMPARE(e->categoryNames(), QStringList{"a.txt"});
        // Renaming a vanished file does nothing.
        f.prompts.inputAnswers = {QStringLiteral("b")};
        f.command("mEdit");
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY(!f.folder.exists(QStringLiteral("late/b.txt")));
    }

    // "late" replaced by a file: the new category is not made, and the message says where and why.
    void addCategoryWhenLateIsAFile()
    {
        Fixture f;
        // The folder is swapped for a plain file named late, so creating the category file inside
        // it cannot succeed.
        QVERIFY(QDir(f.folder.path(QStringLiteral("late"))).removeRecursively());
        f.folder.write(QStringLiteral("late"), "not a folder");
        PhraseEditor* e = f.open();
        f.prompts.inputAnswers = {QStringLiteral("比喻")};
        f.command("mNew");
        QCOMPARE(f.prompts.messages().size(), 1);
        const QString told = f.prompts.messages().constFirst().text;
        QCOMPARE(f.prompts.messages().constFirst().title, kErrorBoxTitle);
        QVERIFY2(told.contains(QDir::toNativeSeparators(f.folder.path(QStringLiteral("late/比喻.txt")))),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("是一个文件，不是文件夹")), qPrintable(told));
        // Nothing is listed or added to the menu, and the file named late keeps its bytes.
        QCOMPARE(e->categoryNames(), QStringList());
        QCOMPARE(f.items(), QStringList());
        QCOMPARE(f.folder.read(QStringLiteral("late")), QByteArray("not a folder"));
    }

    // A category whose name leaves no room for the usual temporary suffix still saves; the
    // program itself never gives a name that long.
    void longCategoryNameSaves()
    {
        Fixture f;
        // The name is 83 repeats of one character plus ".txt"; after a save, late must hold only
        // that file, with no temporary file left beside it.
        const QString name = QString(83, QChar(0x5b57)) + QStringLiteral(".txt");
        f.category(name, QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        f.command("mTem");
        f.command("mSave");
        QCOMPARE(f.messages(), QStringList());
        QCOMPARE(f.file(name), gbk(QStringLiteral("x\r\n新增词条\r\n")));
        QCOMPARE(QDir(f.folder.path(QStringLiteral("late")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});

        // A shorter name of 82 repeats is still refused by both mNew and mEdit, each message
        // containing 244, so new names meet a tighter limit than the existing file already has.
        f.prompts.inputAnswers = {QString(82, QChar(0x5b57)), QString(82, QChar(0x5b57))};
        f.command("mNew");
        Fixture::click(e->file1(), 0);
        f.command("mEdit");
        QCOMPARE(f.prompts.messages().size(), 2);
        for (const auto& m : f.prompts.messages()) QVERIFY2(m.text.contains(QStringLiteral("244")), qPrintable(m.text));
        QCOMPARE(e->categoryNames(), QStringList{name});
    }

    // Categories changed behind the program's back: the window's numbers and the table's agree,
    // so a save never writes one category's entries into another's file.
    void listChangedOutsideIsReloaded()
    {
        Fixture f;
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\nu\r\n"));
        f.category(QStringLiteral("c.txt"), QStringLiteral("z\r\n"));
        f.library.CreatePhraseTable();
        f.library.ReloadPhraseLibrary();
        f.library.closeEditor();
        // a.txt appears after loading, so the window lists a, b, c and row 1 is b; saving must
        // write b's own two entries back into b.txt.
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.library.showEditor();
        f.e = e;
        Fixture::click(e->file1(), 1);
        QCOMPARE(f.entries(), (QStringList{"v", "u"}));
        f.command("mSave");
        QCOMPARE(f.file(QStringLiteral("b.txt")), QByteArray("v\r\nu\r\n"));
        QCOMPARE(f.items().size(), 3);
    }

    // A UTF-8 file without a byte-order mark is written back as UTF-8 when the new entry is
    // appended.
    void encodingKeptOnSave()
    {
        Fixture f;
        f.folder.write(QStringLiteral("late/u.txt"), QStringLiteral("春眠不觉晓\r\n").toUtf8());
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        f.command("mTem");
        f.command("mSave");
        QCOMPARE(f.file(QStringLiteral("u.txt")), QStringLiteral("春眠不觉晓\r\n新增词条\r\n").toUtf8());
    }

    // Line ends and UTF-16 stay as the category file had them.
    void fileFormKeptOnSave_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // Builds a byte-order mark followed by each UTF-16 code unit in the chosen byte order.
        const auto utf16 = [](const QString& text, bool bigEndian) {
            QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
            for (const QChar c : text) {
                out += char(bigEndian ? c.unicode() >> 8 : c.unicode());
                out += char(bigEndian ? c.unicode() : c.unicode() >> 8);
            }
            return out;
        };
        QTest::newRow("LF") << gbk(QStringLiteral("春眠\n不觉晓\n")) << gbk(QStringLiteral("春眠\n不觉晓\n新增词条\n"));
        // Lone CR line ends with an unterminated last line: the new entry, and the line before it,
        // end with CR.
        QTest::newRow("lone CR") << gbk(QStringLiteral("春眠\r\r不觉晓"))
                                 << gbk(QStringLiteral("春眠\r\r不觉晓\r新增词条\r"));
        // In a mixed file the majority form wins, so the one CRLF is rewritten as LF.
        QTest::newRow("mixed, mostly LF")
            << gbk(QStringLiteral("a\r\nb\nc\n")) << gbk(QStringLiteral("a\nb\nc\n新增词条\n"));
        QTest::newRow("UTF-8 with LF") << QStringLiteral("\uFEFF春眠\n").toUtf8()
                                       << QStringLiteral("\uFEFF春眠\n新增词条\n").toUtf8();
        QTest::newRow("UTF-16 little-endian")
            << utf16(QStringLiteral("春眠\r\n"), false) << utf16(QStringLiteral("春眠\r\n新增词条\r\n"), false);
        QTest::newRow("UTF-16 big-endian with LF")
            << utf16(QStringLiteral("春眠\n"), true) << utf16(QStringLiteral("春眠\n新增词条\n"), true);
    }

    void fileFormKeptOnSave()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Fixture f;
        f.folder.write(QStringLiteral("late/u.txt"), before);
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        f.command("mTem");
        f.command("mSave");
        // Hex with spaces makes a mismatch show exactly which byte differs.
        QCOMPARE(f.file(QStringLiteral("u.txt")).toHex(' '), after.toHex(' '));
    }

    // Closing drops the library's pointer; a reopened window has no selected category, no entries
    // and an empty box.
    void closeThenReopenStartsAfresh()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        PhraseEditor* e = f.open();
        Fixture::click(e->file1(), 0);
        Fixture::click(e->list1(), 0);
        e->close();
        QVERIFY(!f.library.editor());
        // Lets queued events run before the new window is asked for.
        QTest::qWait(0);
        e = f.library.showEditor();
        // f.e is updated so the fixture's helpers work on the new window.
        f.e = e;
        QVERIFY(e->file1()->selectedItems().isEmpty());
        QCOMPARE(e->entryCount(), 0);
        QCOMPARE(e->text1()->toPlainText(), QString());
    }

    // The modal run ends when the window is unloaded from outside (an update finishing).
    void modalRunEndsWhenUnloaded()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        f.library.CreatePhraseTable();
        bool seen = false;
        // The timer fires once execEditor's loop is running; it records that the window is shown
        // and modal, selects a category, reloads and closes the editor from outside, which must
        // end the modal run.
        QTimer::singleShot(0, &f.library, [&] {
            seen = f.library.editor() && f.library.editor()->isVisible() && f.library.editor()->isModal();
            Fixture::click(f.library.editor()->file1(), 0);
            f.library.ReloadPhraseLibrary();
            f.library.closeEditor();
        });
        f.library.execEditor();
        QVERIFY(seen);
        QVERIFY(!f.library.editor());
        // After the run the table has no filter and its current entry is x.
        QCOMPARE(f.library.table()->filterText(), QString());
        QCOMPARE(f.library.table()->dat(), QStringLiteral("x"));
    }
};

QTEST_MAIN(TestPhraseEditor)
#include "test_editor.moc"
