// The phrase library: reading the category files, numbering, the auto-writing items of the menu,
// auto-writing into a real text box, and the hidden editor window that supplies the category list.
#include "phrases/phraseeditor.h"
#include "phrases/phraselibrary.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "textbox/textbox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// What the main window hands the library: the submenu with its separator, and the text box.
struct Fixture {
    // Each category file lives under late/ inside this folder, which the constructor creates;
    // folder.app() is what the library is given to find it.
    TestFolder folder;
    ScriptedPrompts prompts;
    // The library adds its auto-writing items to this menu after the separator; items() reads back
    // only what follows the separator, so an action added later, like "after" in
    // itemsShrinkAndGrow, shows up at the end of that list.
    QMenu mWrit;
    QAction* separator = nullptr;
    QPlainTextEdit text1;
    // Members are built in declaration order, so text1 exists before box wraps it. The library,
    // declared last, is built after box and destroyed before it, so box is alive whenever the
    // library runs the callback.
    TextBox box{&text1};
    // The callback puts each chosen entry in through setSelText, so it replaces any selection and
    // leaves the caret after the inserted text, as autoWritingReplacesSelection checks.
    PhraseLibrary library{folder.app(), prompts, &mWrit, [this](const QString& t) { box.setSelText(t); }};

    Fixture()
    {
        // The separator exists before any reload so items() can find the auto items by its index;
        // its name "mAuto" is the stem that choose() extends with a number, as in "mAuto1".
        separator = mWrit.addSeparator();
        separator->setObjectName(QStringLiteral("mAuto"));
        folder.mkdir(QStringLiteral("late"));
    }
    void category(const QString& name, const QString& content) const
    {
        // Category files go through gbk(), the encoding the "code page 936" row of lines_data
        // checks; utf8CategoryRead writes UTF-8 bytes itself to show that encoding is read too.
        folder.write(QStringLiteral("late/") + name, gbk(content));
    }
    // The staged start: create, reload, and the closing of the hidden editor window.
    void start()
    {
        library.CreatePhraseTable();
        library.ReloadPhraseLibrary();
        // Until this close the last appended row stays current; closing makes the first row
        // current and leaves no filter, so a first choice of category 1 starts at its first entry.
        library.closeEditor();
    }
    // Auto-writing through the menu item, as the author chooses it; returns what was inserted.
    QString choose(int k)
    {
        // The item is found by name; with no match the placeholder text makes the comparison fail
        // readably instead of triggering a null action.
        QAction* item = nullptr;
        for (QAction* a : mWrit.actions())
            if (a->objectName() == QStringLiteral("mAuto%1").arg(k)) item = a;
        if (!item) return QStringLiteral("<no item>");
        // The inserted text is read as the growth in length starting at the selection start: with
        // "ab" and the caret at 2, inserting "xyz" gives length 5 and mid(2, 3) is "xyz". This is
        // exact only when nothing is selected, so autoWritingReplacesSelection checks the box text
        // instead.
        const qint64 before = box.length();
        const qint64 at = box.selStart();
        item->trigger();
        return box.mid(at, box.length() - before);
    }
    QStringList chooseMany(int k, int times)
    {
        QStringList got;
        for (int i = 0; i < times; ++i) got << choose(k);
        return got;
    }
    // The items below the separator as "objectName=caption".
    QStringList items() const
    {
        QStringList out;
        const QList<QAction*> actions = mWrit.actions();
        for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i)
            out << actions[i]->objectName() + QLatin1Char('=') + actions[i]->text();
        return out;
    }
    // Every row of the table as "typ:dat", in table order.
    QStringList rows() const
    {
        QStringList out;
        // Before CreatePhraseTable there is no table, shown as a single "<no table>" row so
        // comparisons fail readably.
        PhraseTable* t = library.table();
        if (!t) return {QStringLiteral("<no table>")};
        // Clearing the filter moves to the first row and the loop leaves the table at its end, so
        // a later choice searches from the first row again: in numberingFollowsSortedList
        // choose(3) after rows() gives "v".
        for (t->clearFilter(); !t->eof(); t->moveNext()) out << QStringLiteral("%1:%2").arg(t->typ()).arg(t->dat());
        return out;
    }
};

// Splits on single spaces and drops empty pieces, so a double space adds no empty name.
QStringList list(const char* words) { return QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

class TestPhraseLibrary : public QObject {
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        // A final line end adds no empty entry: "x\r\ny\r\n" gives two entries, the same as
        // without it.
        QTest::newRow("CR LF after every line") << QByteArray("x\r\ny\r\n") << QStringList{"x", "y"};
        QTest::newRow("no final line end") << QByteArray("x\r\ny") << QStringList{"x", "y"};
        QTest::newRow("empty line") << QByteArray("x\r\n\r\ny\r\n") << QStringList{"x", "", "y"};
        // A lone line end still yields one empty entry, while an empty file yields none.
        QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // A lone LF and a lone CR each end a line too.
        QTest::newRow("LF and CR line ends") << QByteArray("x\ny\rz") << QStringList{"x", "y", "z"};
        // Blanks and tabs are kept, not trimmed.
        QTest::newRow("blanks kept") << QByteArray(" a \r\n\t\r\n") << QStringList{" a ", "\t"};
        QTest::newRow("code page 936") << gbk(QStringLiteral("他笑了。\r\n她哭了。"))
                                       << QStringList{QStringLiteral("他笑了。"), QStringLiteral("她哭了。")};
    }
    void lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        Fixture f;
        f.folder.write(QStringLiteral("late/c.txt"), bytes);
        // The table is made directly and the file loaded as category 4, with no reload and no
        // editor, so every row carries typ 4 from the argument.
        f.library.CreatePhraseTable();
        f.library.LoadCategoryFile(f.folder.path(QStringLiteral("late/c.txt")), 4);
        QStringList expected;
        for (const QString& e : entries) expected << QStringLiteral("4:") + e;
        QCOMPARE(f.rows(), expected);
    }

    void unreadableFileAddsNothing()
    {
        Fixture f;
        // A directory named like a category file and a path that does not exist both load no rows.
        f.folder.mkdir(QStringLiteral("late/dir.txt"));
        f.library.CreatePhraseTable();
        f.library.LoadCategoryFile(f.folder.path(QStringLiteral("late/dir.txt")), 1);
        f.library.LoadCategoryFile(f.folder.path(QStringLiteral("late/gone.txt")), 2);
        QCOMPARE(f.rows(), QStringList());
        // A folder named like a category is no category.
        f.category(QStringLiteral("a.txt"), QStringLiteral("x"));
        f.start();
        QCOMPARE(f.items(), QStringList{"mAuto1=a."});
    }

    void workedExamples_data()
    {
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QStringList>("inserted");
        // Category a has three entries, so after w the choice wraps round to x.
        QTest::newRow("a repeatedly") << QList<int>{1, 1, 1, 1, 1} << QStringList{"x", "y", "w", "x", "y"};
        QTest::newRow("b repeatedly") << QList<int>{2, 2, 2, 2} << QStringList{"v", "u", "v", "u"};
        // All categories share one position: after a gives y the position is on w, b searches
        // forward and finds v, the position moves to u, and a finds nothing ahead so it wraps to
        // the first row, x.
        QTest::newRow("a a b a") << QList<int>{1, 1, 2, 1} << QStringList{"x", "y", "v", "x"};
    }
    void workedExamples()
    {
        QFETCH(QList<int>, choices);
        QFETCH(QStringList, inserted);
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\nw\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\nu\r\n"));
        f.start();
        QStringList got;
        for (int k : choices) got << f.choose(k);
        QCOMPARE(got, inserted);
        // Each insertion lands at the caret, which moves past it, so the box holds the entries in
        // order.
        QCOMPARE(f.box.text(), inserted.join(QString()));
    }

    void autoWritingReplacesSelection()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("他笑了\r\n"));
        f.start();
        f.box.setText(QStringLiteral("前文\r\n旧字后文"));
        // Offsets count "\r\n" as two: position 4 is just after "前文\r\n" and length 2 selects
        // "旧字".
        f.box.setSelStart(4);
        f.box.setSelLength(2);
        f.choose(1);
        QCOMPARE(f.box.text(), QStringLiteral("前文\r\n他笑了后文"));
        // The three inserted characters replace the two selected ones and the caret ends after
        // them: 4 + 3 = 7, with nothing selected.
        QCOMPARE(f.box.selStart(), qint64(7));
        QCOMPARE(f.box.selLength(), qint64(0));
    }

    void emptyEntryInsertsNothingButAdvances()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n\r\ny"));
        f.start();
        // The empty second line is a real entry: it inserts nothing but still takes a step, so the
        // fourth choice wraps to x.
        QCOMPARE(f.chooseMany(1, 4), (QStringList{"x", "", "y", "x"}));
        QCOMPARE(f.box.text(), QStringLiteral("xyx"));
    }

    void emptyCategoryReturnsAtOnce()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\n"));
        f.category(QStringLiteral("b.txt"), QString());
        f.start();
        // An empty file still gets a menu item, numbered in sorted order like the others.
        QCOMPARE(f.items(), (QStringList{"mAuto1=a.", "mAuto2=b."}));
        // Choosing the empty category inserts nothing and does not disturb the next choice of
        // category 1.
        QCOMPARE(f.chooseMany(2, 2), (QStringList{"", ""}));
        QCOMPARE(f.choose(1), QStringLiteral("x"));
        QCOMPARE(f.box.text(), QStringLiteral("x"));
    }

    void allCategoriesEmpty()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QString());
        f.start();
        // With no rows the table is at its end right after start; the choice still finds its menu
        // item but inserts nothing.
        QVERIFY(f.library.table()->eof());
        QCOMPARE(f.choose(1), QString());
    }

    void numberingFollowsSortedList()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\nw\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\nu\r\n"));
        f.start();
        QCOMPARE(f.items(), (QStringList{"mAuto1=a.", "mAuto2=b."}));
        // "aM.txt" sorts between "a.txt" and "b.txt", so the reload renumbers b from 2 to 3 and
        // its rows carry typ 3 from then on.
        f.category(QStringLiteral("aM.txt"), QStringLiteral("m\r\n"));
        f.library.ReloadPhraseLibrary();
        f.library.closeEditor();
        QCOMPARE(f.items(), (QStringList{"mAuto1=a.", "mAuto2=aM", "mAuto3=b."}));
        QCOMPARE(f.rows(), (QStringList{"1:x", "1:y", "1:w", "2:m", "3:v", "3:u"}));
        // rows() left the table at its end, so this choice starts from the first row and finds v,
        // the first row of category 3.
        QCOMPARE(f.choose(3), QStringLiteral("v"));
        QCOMPARE(f.choose(2), QStringLiteral("m"));
    }

    void itemsShrinkAndGrow()
    {
        Fixture f;
        // Added after the separator before start: the auto items go in ahead of it and it stays
        // last, with an empty object name.
        QAction* after = f.mWrit.addAction(QStringLiteral("after"));
        for (const char* n : {"1", "2", "3", "4", "5"})
            f.category(QLatin1String(n) + QStringLiteral(".txt"), QLatin1String(n));
        f.start();
        QCOMPARE(f.items(), (QStringList{"mAuto1=1.", "mAuto2=2.", "mAuto3=3.", "mAuto4=4.", "mAuto5=5.", "=after"}));
        for (const char* n : {"2", "4", "5"})
            QVERIFY(QFile::remove(f.folder.path(QStringLiteral("late/%1.txt").arg(QLatin1String(n)))));
        f.library.ReloadPhraseLibrary();
        // The reload renumbers the survivors, so 3.txt becomes item 2.
        QCOMPARE(f.items(), (QStringList{"mAuto1=1.", "mAuto2=3.", "=after"}));
        QCOMPARE(f.library.autoItems().size(), 2);
        // Only two QAction children remain under the library, so items for removed categories no
        // longer belong to it.
        QCOMPARE(f.library.findChildren<QAction*>().size(), 2);
        for (const char* n : {"6", "7", "8"}) f.category(QLatin1String(n) + QStringLiteral(".txt"), QLatin1String(n));
        // The editor left loaded by the previous reload is closed first; otherwise the next reload
        // keeps its old list and misses 6, 7 and 8, as hiddenEditorSuppliesTheList shows.
        f.library.closeEditor();
        f.library.ReloadPhraseLibrary();
        f.library.closeEditor();
        QCOMPARE(f.items(), (QStringList{"mAuto1=1.", "mAuto2=3.", "mAuto3=6.", "mAuto4=7.", "mAuto5=8.", "=after"}));
        QCOMPARE(f.chooseMany(5, 1), QStringList{"8"});
        QCOMPARE(f.chooseMany(2, 1), QStringList{"3"});
        Q_UNUSED(after);
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // The caption is the first two characters of the file name, so a one-character name keeps
        // its dot, as in "美.".
        QTest::newRow("two Chinese characters") << QStringLiteral("人物描写.txt") << QStringLiteral("人物");
        QTest::newRow("one character") << QStringLiteral("美.txt") << QStringLiteral("美.");
        // "&" shows as itself rather than marking an access key.
        QTest::newRow("ampersand") << QStringLiteral("&x.txt") << QStringLiteral("&&x");
        // Each character here is outside the basic plane and takes a surrogate pair; the caption
        // keeps both pairs whole instead of cutting after two 16-bit units.
        QTest::newRow("pair kept whole") << QStringLiteral("\U00020000\U00020001z.txt")
                                         << QStringLiteral("\U00020000\U00020001");
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QCOMPARE(PhraseLibrary::captionFor(name), caption);
    }

    void sortOrder()
    {
        // Names starting with digits come first, compared character by character so "10" precedes
        // "2"; then Chinese names in the order 阿, 爱情, 比喻, 人物, 中; then Latin names with "A" before
        // "a" and case otherwise ignored, so "b" precedes "Zoo".
        const QStringList names =
            list("b.txt 中.txt 比喻.txt A.txt 人物.txt a.txt 阿.txt 爱情.txt Zoo.txt 10.txt 2.txt");
        const QStringList sorted =
            list("10.txt 2.txt 阿.txt 爱情.txt 比喻.txt 人物.txt 中.txt A.txt a.txt b.txt Zoo.txt");
        QCOMPARE(PhraseLibrary::sortedCategories(names), sorted);
        // The process locale does not change the order.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(PhraseLibrary::sortedCategories(names), sorted);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(PhraseLibrary::sortedCategories(names), sorted);
        // Restoring the saved locale keeps the change from leaking into later tests.
        QLocale::setDefault(saved);
    }

    void chineseNamesNumberedInPinyinOrder()
    {
        Fixture f;
        f.category(QStringLiteral("人物描写.txt"), QStringLiteral("他很高\r\n"));
        f.category(QStringLiteral("比喻.txt"), QStringLiteral("像花一样\r\n"));
        f.category(QStringLiteral("Abc.txt"), QStringLiteral("abc\r\n"));
        f.start();
        // Chinese names are numbered before Latin ones, and 人物描写.txt is second though written
        // first.
        QCOMPARE(f.items(), (QStringList{"mAuto1=比喻", "mAuto2=人物", "mAuto3=Ab"}));
        QCOMPARE(f.choose(2), QStringLiteral("他很高"));
    }

    void hiddenEditorSuppliesTheList()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\n"));
        f.library.CreatePhraseTable();
        // The editor does not exist until the first reload.
        QVERIFY(!f.library.editor());
        f.library.ReloadPhraseLibrary();
        PhraseEditor* e = f.library.editor();
        QVERIFY(e);
        // The reload creates the editor but does not show it; its category list is what the reload
        // numbers.
        QVERIFY(!e->isVisible());
        QCOMPARE(e->categoryNames(), QStringList{"a.txt"});
        // The last row appended is current until the window closes.
        QCOMPARE(f.library.table()->dat(), QStringLiteral("y"));
        // Files added now are not seen while the window stays loaded.
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\n"));
        // This reload reuses the same editor and its old list, so b.txt gets no item yet.
        f.library.ReloadPhraseLibrary();
        QCOMPARE(f.library.editor(), e);
        QCOMPARE(f.items(), QStringList{"mAuto1=a."});
        // Closing removes the editor, moves to the first row and clears the filter; only the next
        // reload reads the folder again.
        f.library.closeEditor();
        QVERIFY(!f.library.editor());
        QCOMPARE(f.library.table()->dat(), QStringLiteral("x"));
        QCOMPARE(f.library.table()->filterText(), QString());
        f.library.ReloadPhraseLibrary();
        QCOMPARE(f.items(), (QStringList{"mAuto1=a.", "mAuto2=b."}));
        f.library.closeEditor();
        // Lets pending events run before the fixture is destroyed.
        QTest::qWait(0);
    }

    void closingClearsTheFilter()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\nu\r\n"));
        f.start();
        PhraseEditor* e = f.library.showEditor();
        // Selecting row 1 of the category list filters the table to category 2, the second in
        // sorted order.
        e->file1()->setCurrentRow(1);
        QCOMPARE(f.library.table()->filterText(), QStringLiteral("typ=2"));
        // Closing through the window, not closeEditor, also clears the filter, so a choice of
        // category 1 starts at x.
        e->close();
        QVERIFY(!f.library.editor());
        QCOMPARE(f.library.table()->filterText(), QString());
        QCOMPARE(f.chooseMany(1, 2), (QStringList{"x", "y"}));
    }

    void firstRunHasNoTable()
    {
        Fixture f;
        QVERIFY(!f.library.table());
        QCOMPARE(f.items(), QStringList());
        // With no table, auto-writing and loading the editor leave the box empty and still create
        // no table.
        f.library.autoWrite(1);
        f.library.loadEditor();
        f.library.closeEditor(); // no table: the closing step does nothing
        QVERIFY(!f.library.table());
        QCOMPARE(f.box.text(), QString());
    }

    // An entry added in the editor is found after every row of the library until the next reload.
    void addedEntryComesLast()
    {
        Fixture f;
        f.category(QStringLiteral("a.txt"), QStringLiteral("x\r\ny\r\nw\r\n"));
        f.category(QStringLiteral("b.txt"), QStringLiteral("v\r\nu\r\n"));
        f.start();
        PhraseEditor* e = f.library.showEditor();
        // With category 1 selected, the "mTem" action adds a fourth entry to a.
        e->file1()->setCurrentRow(0);
        e->mList()->findChild<QAction*>(QStringLiteral("mTem"))->trigger();
        QCOMPARE(e->entryCount(), 4);
        e->close();
        // The added row sits at the end of the table, after b's rows, so a's cycle meets it after
        // w and before wrapping to x.
        QCOMPARE(f.chooseMany(1, 5), (QStringList{"x", "y", "w", QStringLiteral("新增词条"), "x"}));
        // The file on disk is unchanged: the entry exists only in the table.
        QCOMPARE(f.folder.read(QStringLiteral("late/a.txt")), QByteArray("x\r\ny\r\nw\r\n"));
        // A reload rebuilds the table from the files, so the added entry is gone.
        f.library.ReloadPhraseLibrary();
        f.library.closeEditor();
        QCOMPARE(f.chooseMany(1, 4), (QStringList{"x", "y", "w", "x"}));
    }

    void utf8CategoryRead()
    {
        Fixture f;
        // A UTF-8 file as the only category gives rows of typ 1 with the same text.
        f.folder.write(QStringLiteral("late/u.txt"), QStringLiteral("春眠不觉晓\r\n处处闻啼鸟\r\n").toUtf8());
        f.start();
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("1:春眠不觉晓"), QStringLiteral("1:处处闻啼鸟")}));
    }
};

QTEST_MAIN(TestPhraseLibrary)
#include "test_library.moc"
