// Page looks and typewriter scrolling through the real window: a look chosen in its dialog paints
// the page and the window and lasts to the next start, never touches the chapter's bytes, and the
// editor's own font and colour commands keep working under it.
#include "room/pagelook.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
const QString kChapter = u"Book/书/章.txt"_s;
const QColor kNight(0x1E, 0x1F, 0x22);
const QColor kGreen(0xC7, 0xED, 0xCC);

struct Window : WindowFixture {
    explicit Window(const QString& appRoot = QString()) : WindowFixture(appRoot)
    {
        if (appRoot.isEmpty()) {
            write(kChapter, Codec::encodeGbk(u"第一行\r\n第二行"_s));
            lastOpened(u"书\\章"_s);
        }
        start();
        show();
    }
    QPlainTextEdit* edit() const { return w->findChild<QPlainTextEdit*>(u"Text1"_s); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w->windowHandle(), k, mods); }
    // The page's colour where no text is: the box's lower right corner.
    QColor page() const
    {
        QWidget* v = edit()->viewport();
        const QImage image = v->grab().toImage();
        return image.pixelColor(image.width() - 3, image.height() - 3);
    }
    // 页面外观 as the author answers it: the look chosen by arrow keys in the list that has the
    // focus, the switch for the ordinary window clicked when asked, Enter.
    void chooseLook(int downs, bool wholeWindow)
    {
        bool answered = false;
        QTimer::singleShot(0, w.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* list = dialog->findChild<QComboBox*>(u"lookName"_s);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            list->setCurrentIndex(0);
            for (int i = 0; i < downs; ++i) QTest::keyClick(list, Qt::Key_Down);
            auto* whole = dialog->findChild<QCheckBox*>(u"wholeWindow"_s);
            if (whole->isChecked() != wholeWindow)
                QTest::mouseClick(whole, Qt::LeftButton, {}, QPoint(4, whole->height() / 2));
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
            answered = true;
        });
        action(u"mPage"_s)->trigger();
        QVERIFY(answered);
        // A window manager gives the keyboard back to the main window; here nothing else does.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
};
} // namespace

class TestRoomLooks : public QObject {
    Q_OBJECT
private slots:
    void nightLookPaintsThePageAndLasts();
    void lookWithoutTheSwitchIsTheRoomsOnly();
    void chapterBytesAreTheSameUnderALook();
    void editorColourCommandsUnderALook();
    void typewriterHoldsTheCaretLine();
    void spacingAndIndentAreDrawnNotWritten();
    void longLinePiecesStayOneParagraph();
    void changedBuiltInLookBecomesTheAuthorsOwn();
    void previewDrawsTheColumnSpacingAndIndent_data();
    void previewDrawsTheColumnSpacingAndIndent();
};

void TestRoomLooks::nightLookPaintsThePageAndLasts()
{
    QString root;
    QTemporaryDir keep;
    {
        Window win(keep.path());
        QVERIFY(win.page() != kNight);
        // (不用外观), 白天, 夜间.
        win.chooseLook(2, true);
        QCOMPARE(win.page(), kNight);
        // The tree follows the look's palette, not a colour of its own.
        QCOMPARE(win.w->findChild<QTreeWidget*>(u"TV"_s)->palette().color(QPalette::Base), kNight);
        // So do the shelf tabs, selected or not: their background beside the caption is dark.
        QTabBar* tabs = win.tabs();
        const QImage shot = tabs->grab().toImage();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->tabRect(i);
            const QColor beside = shot.pixelColor(r.left() + 3, r.center().y());
            QVERIFY2(beside.lightness() < 100, qPrintable(u"%1: %2"_s.arg(tabs->tabText(i), beside.name())));
        }
        QVERIFY(win.w->palette().color(QPalette::WindowText).lightness() > 150);
    }
    const QByteArray ini = [&] {
        QFile f(keep.path() + u"/config.ini"_s);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(ini.contains(Codec::encodeGbk(u"[页面外观]"_s)));
    QVERIFY(ini.contains(Codec::encodeGbk(u"外观=夜间"_s)));
    Window again(keep.path());
    QCOMPARE(again.page(), kNight);
}

void TestRoomLooks::lookWithoutTheSwitchIsTheRoomsOnly()
{
    Window win;
    const QColor own = win.page();
    // (不用外观), 白天, 夜间, 护眼.
    win.chooseLook(3, false);
    QCOMPARE(win.page(), own);
    win.key(Qt::Key_F11);
    QTRY_VERIFY(win.w->isFullScreen());
    QTRY_COMPARE(win.page(), kGreen);
    win.key(Qt::Key_Escape);
    QTRY_VERIFY(!win.w->isFullScreen());
    QTRY_COMPARE(win.page(), own);
    QCOMPARE(win.edit()->palette().color(QPalette::Base), own);
}

void TestRoomLooks::chapterBytesAreTheSameUnderALook()
{
    const QString typed = u"　　她写下了“夜”字。"_s;
    QByteArray plain;
    QString plainUndone;
    {
        Window win;
        win.type(typed);
        win.key(Qt::Key_Return);
        win.type(typed);
        win.tick();
        plain = win.file(kChapter);
        win.key(Qt::Key_Z, Qt::ControlModifier);
        plainUndone = win.text();
    }
    Window win;
    // 羊皮纸 on the whole window, typewriter scrolling, in the room.
    win.chooseLook(4, true);
    win.action(u"mTypewriter"_s)->trigger();
    win.key(Qt::Key_F11);
    QTRY_VERIFY(win.w->isFullScreen());
    win.type(typed);
    win.key(Qt::Key_Return);
    win.type(typed);
    win.tick();
    QCOMPARE(win.file(kChapter), plain);
    // Undo takes back what it takes back without the look: the look puts no step of its own there.
    win.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(win.text(), plainUndone);
}

void TestRoomLooks::editorColourCommandsUnderALook()
{
    Window win;
    const QColor chosen(0xE8, 0xF3, 0xFF);
    // No look: the background command works as it always has.
    win.prompts.colorAnswers = {QColor(0xFF, 0xEE, 0xDD)};
    win.action(u"mBack"_s)->trigger();
    QCOMPARE(win.page(), QColor(0xFF, 0xEE, 0xDD));
    // Under the night look the command chooses the editor's own colour, which shows once the
    // look is taken off.
    win.chooseLook(2, true);
    QCOMPARE(win.page(), kNight);
    win.prompts.colorAnswers = {chosen};
    win.action(u"mBack"_s)->trigger();
    QCOMPARE(win.page(), kNight);
    win.chooseLook(0, true);
    QCOMPARE(win.page(), chosen);
    QCOMPARE(Config(win.app()).backColor(), u"16774120"_s);
}

void TestRoomLooks::typewriterHoldsTheCaretLine()
{
    Window win;
    win.action(u"mTypewriter"_s)->trigger();
    win.key(Qt::Key_F11);
    QTRY_VERIFY(win.w->isFullScreen());
    QPlainTextEdit* edit = win.edit();
    const int middle = edit->viewport()->height() / 2;
    const int line = edit->fontMetrics().height();
    int held = 0;
    for (int i = 0; i < 200; ++i) {
        win.type(u"第%1行，打字机滚动让这一行留在中间。"_s.arg(i));
        win.key(Qt::Key_Return);
        const int y = edit->cursorRect().center().y();
        // Until the text reaches the middle the page cannot scroll; from then on it stays there.
        if (y < middle - line) {
            QCOMPARE(held, 0);
            continue;
        }
        ++held;
        QVERIFY2(qAbs(y - middle) <= line / 2 + 2,
                 qPrintable(u"line %1 at y %2, middle %3"_s.arg(i).arg(y).arg(middle)));
    }
    QVERIFY(held > 150);
    // The switch lasts to the next start.
    QVERIFY(PageLooks(Config(win.app())).typewriter());
}

void TestRoomLooks::spacingAndIndentAreDrawnNotWritten()
{
    Window win;
    const PageLooks looks{Config(win.app())};
    PageLook own = looks.own();
    own.lineSpacing = 2.0;
    own.paragraphSpacing = 1.0;
    own.indentChars = 2;
    looks.setOwn(own);
    QPlainTextEdit* edit = win.edit();
    auto at = [edit](int block) {
        QTextCursor c(edit->document()->findBlockByNumber(block));
        return edit->cursorRect(c).topLeft();
    };
    const QPoint first = at(0), second = at(1);
    // (不用外观), 白天, 夜间, 护眼, 羊皮纸, 自定义.
    win.chooseLook(5, true);
    const int line = edit->fontMetrics().height();
    const QPoint firstNow = at(0), secondNow = at(1);
    // Two lines' height apart and a line between the paragraphs; the first line indented.
    QVERIFY2(secondNow.y() - firstNow.y() >= 2 * (second.y() - first.y()) + line - 2,
             qPrintable(u"%1 → %2"_s.arg(second.y() - first.y()).arg(secondNow.y() - firstNow.y())));
    QVERIFY(firstNow.x() - first.x() >= 2 * edit->fontMetrics().horizontalAdvance(QChar(0x6C49)) - 1);
    // The document holds the text as it was, without a format of the look.
    QCOMPARE(win.text(), u"第一行\r\n第二行"_s);
    QCOMPARE(edit->document()->firstBlock().blockFormat(), QTextBlockFormat());
    QVERIFY(!edit->document()->isUndoAvailable());
    QVERIFY(!edit->document()->isModified());
}

void TestRoomLooks::longLinePiecesStayOneParagraph()
{
    // One line of 20,000 characters, shown in pieces, then a short one.
    QString line;
    for (int i = 0; line.size() < 20000; ++i) line += u"长句连绵不断，"_s;
    QTemporaryDir keep;
    {
        WindowFixture f(keep.path());
        f.write(kChapter, Codec::encodeGbk(line + u"\r\n短行"_s));
        f.lastOpened(u"书\\章"_s);
        PageLooks looks{Config(f.app())};
        PageLook own = looks.own();
        own.lineSpacing = 1.0;
        own.paragraphSpacing = 2.0;
        own.indentChars = 3;
        looks.setOwn(own);
        looks.setCurrent(PageLooks::ownName());
        looks.setWholeWindow(true);
    }
    Window win(keep.path());
    QPlainTextEdit* edit = win.edit();
    QTextDocument* doc = edit->document();
    QVERIFY(doc->blockCount() > 3);
    auto firstLine = [doc](int block) { return doc->findBlockByNumber(block).layout()->lineAt(0).position(); };
    // Forces the layout of each block through the box, as painting does.
    for (int b = 0; b < doc->blockCount(); ++b) edit->cursorRect(QTextCursor(doc->findBlockByNumber(b)));
    const qreal margin = doc->documentMargin();
    QVERIFY(firstLine(0).x() > margin + 10);
    QVERIFY(firstLine(0).y() > 10);
    // The pieces after the first: no indent, no space above.
    for (int b = 1; b < doc->blockCount() - 1; ++b) QCOMPARE(firstLine(b), QPointF(margin, 0));
    QCOMPARE(firstLine(doc->blockCount() - 1), firstLine(0));
    QCOMPARE(win.text(), line + u"\r\n短行"_s);
}

void TestRoomLooks::changedBuiltInLookBecomesTheAuthorsOwn()
{
    Window win;
    bool answered = false;
    QTimer::singleShot(0, win.w.get(), [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* list = dialog->findChild<QComboBox*>(u"lookName"_s);
        // 夜间, then 30 characters a line typed into its field.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentText(), u"夜间"_s);
        auto* column = dialog->findChild<QSpinBox*>(u"columnChars"_s);
        column->setFocus();
        QTest::keyClick(column, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(column, "30");
        QCOMPARE(list->currentText(), PageLooks::ownName());
        // The preview shows the look as it now is.
        QCOMPARE(dialog->findChild<QPlainTextEdit*>(u"lookPreview"_s)->palette().color(QPalette::Base), kNight);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        answered = true;
    });
    win.action(u"mPage"_s)->trigger();
    QVERIFY(answered);
    const PageLooks looks{Config(win.app())};
    QCOMPARE(looks.currentName(), PageLooks::ownName());
    QCOMPARE(looks.own().columnChars, 30);
    QCOMPARE(looks.own().page, kNight);
    // The built-in night look is as it was.
    QCOMPARE(looks.look(u"夜间"_s)->columnChars, PageLook().columnChars);
}

void TestRoomLooks::previewDrawsTheColumnSpacingAndIndent_data()
{
    QTest::addColumn<int>("chars");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("paragraph");
    QTest::addColumn<int>("indent");
    QTest::newRow("narrow column, plain spacing") << 10 << 1.0 << 0.0 << 0;
    QTest::newRow("spaced, indented") << 16 << 2.0 << 1.0 << 2;
    QTest::newRow("column wider than the preview") << 40 << 1.5 << 0.5 << 2;
}

void TestRoomLooks::previewDrawsTheColumnSpacingAndIndent()
{
    QFETCH(int, chars);
    QFETCH(double, spacing);
    QFETCH(double, paragraph);
    QFETCH(int, indent);
    Window win;
    const PageLooks looks{Config(win.app())};
    PageLook own = looks.own();
    own.columnChars = chars;
    own.lineSpacing = spacing;
    own.paragraphSpacing = paragraph;
    own.indentChars = indent;
    looks.setOwn(own);
    looks.setCurrent(PageLooks::ownName());
    bool seen = false;
    QTimer::singleShot(0, win.w.get(), [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* preview = dialog->findChild<QPlainTextEdit*>(u"lookPreview"_s);
        QTRY_VERIFY(preview->isVisible());
        QTextDocument* doc = preview->document();
        const QTextBlock first = doc->firstBlock();
        // Laid out as painting lays it out.
        preview->cursorRect(QTextCursor(first));
        preview->cursorRect(QTextCursor(first.next()));
        const QTextLayout* layout = first.layout();
        QVERIFY(layout->lineCount() >= 2);
        const int han = QFontMetrics(preview->font()).horizontalAdvance(QChar(0x6C49));
        const QTextLine line0 = layout->lineAt(0), line1 = layout->lineAt(1);
        // A line holds the column's 汉字 (one fewer where a comma may not begin the next line).
        QVERIFY2(line0.textLength() <= chars - indent && line0.textLength() >= chars - indent - 1,
                 qPrintable(u"first line %1"_s.arg(line0.textLength())));
        if (first.length() - 1 >= 2 * chars - indent)
            QVERIFY2(line1.textLength() <= chars && line1.textLength() >= chars - 1,
                     qPrintable(u"second line %1"_s.arg(line1.textLength())));
        // The indent on the first line only, the spacing between lines and before a paragraph.
        QVERIFY(qAbs(line0.x() - line1.x() - indent * han) <= 1);
        QVERIFY(qAbs(line1.y() - line0.y() - spacing * line0.height()) <= 1);
        const QTextLine next = first.next().layout()->lineAt(0);
        QVERIFY(qAbs(next.y() - ((spacing - 1) + paragraph) * next.height()) <= 1);
        // The column stands in the middle of the preview.
        const QRect inside = preview->viewport()->geometry();
        QVERIFY(qAbs(inside.left() - (preview->width() - inside.right() - 1)) <= 2);
        seen = true;
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    });
    win.action(u"mPage"_s)->trigger();
    QVERIFY(seen);
}

QTEST_MAIN(TestRoomLooks)
#include "test_room_looks.moc"
