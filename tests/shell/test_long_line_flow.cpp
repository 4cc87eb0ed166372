// A chapter that is one very long line (text pasted from a web page) in the real main window: the
// editor shows it in pieces, yet typing, arrows, selecting across a piece border, copy, find,
// replace, Enter, Backspace, undo and save all act on the one line, the saved bytes are those of an
// ordinary save of the same text, and the word count and status panels are those of the text.
#include "editor/wordcount.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

// Made-up prose without a line break, every character one code page 936 has.
QString prose(qsizetype length)
{
    static const QStringList pool = {
        QStringLiteral("他说"),     QStringLiteral("这是一段"), QStringLiteral("长长的文字，"),
        QStringLiteral("word "),    QStringLiteral("。"),       QStringLiteral("“好吧！”"),
        QStringLiteral("标点符号"), QStringLiteral("？"),       QStringLiteral("x9")};
    QRandomGenerator rng(2029);
    QString s;
    while (s.size() < length) s += pool.at(int(rng.bounded(pool.size())));
    s.truncate(length);
    return s;
}

// Chinese prose with its own punctuation and no space: no word separator to Qt anywhere.
QString chineseWithoutSpace(qsizetype length)
{
    QString s = prose(length);
    s.remove(QRegularExpression(QStringLiteral("[ A-Za-z0-9]")));
    while (s.size() < length) s += QStringLiteral("春风吹过田野，");
    s.truncate(length);
    return s;
}

const QString kChapter = QStringLiteral("Book/书/卷/长章.txt");

struct Window : WindowFixture {

    // Opens the chapter whose file holds these bytes, with the focus in the text.
    void open(const QByteArray& bytes)
    {
        folder.write(kChapter, bytes);
        WindowDriver::start(w, folder.app(), prompts);
        WindowDriver::click(*w, QStringLiteral("书\\卷\\长章"));
        QVERIFY(WindowDriver::showFocused(*w));
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(text1(), Qt::Key(k), mods); }
    void type(const QString& chinese)
    {
        QTest::sendKeyEvent(QTest::Click, text1(), Qt::Key_unknown, chinese, Qt::NoModifier);
    }
    // Offsets at which the editor begins a piece.
    QList<qint64> borders()
    {
        QList<qint64> out;
        for (QTextBlock b = text1()->document()->begin(); b.isValid(); b = b.next())
            if (!TextBox::lineAround(b, 0).startsLine) out.append(box().toOffset(b.position()));
        return out;
    }
    // Panel 1 as it must read for the caret at this offset: the display line the editor shows
    // (every block above laid out and counted) and the characters of the text from its start.
    QString lineAndColumn(qint64 offset)
    {
        QTextDocument* doc = text1()->document();
        const int pos = box().toPosition(offset);
        const QTextBlock target = doc->findBlock(pos);
        int line = 0;
        for (QTextBlock b = doc->begin(); b != target; b = b.next()) {
            doc->documentLayout()->blockBoundingRect(b);
            line += b.layout()->lineCount();
        }
        doc->documentLayout()->blockBoundingRect(target);
        const QTextLine l = target.layout()->lineForTextPosition(pos - target.position());
        const qint64 start = box().toOffset(target.position() + l.textStart());
        return QStringLiteral("行：%1 列：%2").arg(line + l.lineNumber() + 1).arg(offset - start + 1);
    }
};

} // namespace

class TestLongLineFlow : public QObject {
    Q_OBJECT
private slots:
    void openEditSave_data();
    void openEditSave();
    void selectCopyFindReplace();
    void countsAndStatusAreThoseOfTheText();
    void lineNumberFollowsTheLayout_data();
    void lineNumberFollowsTheLayout();
    void wordKeysActAsOnTheWholeLine_data();
    void wordKeysActAsOnTheWholeLine();
    void clicksSelectAsOnTheWholeLine_data();
    void clicksSelectAsOnTheWholeLine();
    void inputMethodOnALongLine();
};

void TestLongLineFlow::openEditSave_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("saved here, ending in a break") << QStringLiteral("\r\n");
    QTest::newRow("written elsewhere, no break at the end") << QString();
}

// Keys at both ends and across a border in the middle; the save writes the text as one line.
void TestLongLineFlow::openEditSave()
{
    QFETCH(QString, ending);
    const QString line = prose(60000);
    Window t;
    t.open(gbk(line + ending));
    QCOMPARE(t.box().text(), line);
    const QList<qint64> borders = t.borders();
    QVERIFY(borders.size() >= 10);
    QCOMPARE(t.panel(3), QStringLiteral("总长度：%1").arg(line.size()));
    // Opening changed nothing: the tick leaves the file alone.
    WindowDriver::tick(*t.w);
    QCOMPARE(t.folder.read(kChapter), gbk(line + ending));

    QString expected = line;
    t.key(Qt::Key_End, Qt::ControlModifier);
    t.type(QStringLiteral("尾"));
    expected += QStringLiteral("尾");
    t.key(Qt::Key_Home, Qt::ControlModifier);
    t.type(QStringLiteral("头"));
    expected.prepend(QStringLiteral("头"));
    // Two characters before a border, three arrows right pass over the border once.
    const qint64 border = borders.at(5) + 1;
    t.box().setSelStart(border - 2);
    for (int i = 0; i < 3; ++i) t.key(Qt::Key_Right);
    QCOMPARE(t.box().selStart(), border + 1);
    t.type(QStringLiteral("中"));
    expected.insert(border + 1, QStringLiteral("中"));
    // Back to the border and Backspace there: the character before it goes.
    for (int i = 0; i < 2; ++i) t.key(Qt::Key_Left);
    QCOMPARE(t.box().selStart(), border);
    t.key(Qt::Key_Backspace);
    expected.remove(border - 1, 1);
    // Enter inside a piece breaks the line there, and the indent follows on release.
    t.box().setSelStart(borders.at(7) + 10);
    t.key(Qt::Key_Return);
    expected.insert(borders.at(7) + 10, QStringLiteral("\r\n    "));
    QCOMPARE(t.box().text(), expected);
    QCOMPARE(t.panel(3), QStringLiteral("总长度：%1").arg(expected.size()));

    // Undo takes the indent back, redo brings it again.
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QString(expected).remove(borders.at(7) + 12, 4));
    t.w->action(QStringLiteral("mRed"))->trigger();
    QCOMPARE(t.box().text(), expected);

    t.key(Qt::Key_S, Qt::ControlModifier);
    // The file's final break, or its lack of one, stays as it was.
    QCOMPARE(t.folder.read(kChapter), gbk(expected + ending));
    QCOMPARE(t.prompts.messages().size(), 0);
}

void TestLongLineFlow::selectCopyFindReplace()
{
    const QString line = prose(50000);
    Window t;
    t.open(gbk(line + QStringLiteral("\r\n")));
    const qint64 border = t.borders().at(3);
    // Shift and the arrow keys select across the border, as many characters as keys.
    t.box().setSelStart(border - 3);
    for (int i = 0; i < 6; ++i) t.key(Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(t.box().selStart(), border - 3);
    QCOMPARE(t.box().selLength(), 6);
    const QString across = line.mid(border - 3, 6);
    QCOMPARE(t.box().selText(), across);
    QCOMPARE(t.lineAndColumn(border + 3), t.panel(1));
    // Copied without a break where the pieces meet.
    t.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), across);

    // Find from the start finds the first occurrence, the one across the border if it is first.
    t.box().setSelStart(0);
    t.prompts.inputAnswers = {across};
    t.key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(t.box().selStart(), line.indexOf(across));
    QCOMPARE(t.box().selText(), across);

    // Replace every occurrence of the selection, the one across the border included.
    t.prompts.inputAnswers = {QStringLiteral("替换")};
    t.key(Qt::Key_R, Qt::ControlModifier);
    QString expected = line;
    expected.replace(across, QStringLiteral("替换"));
    QCOMPARE(t.box().text(), expected);
    QVERIFY(!t.borders().isEmpty());
    // Pasted back where it was: the text as it came.
    t.prompts.inputAnswers = {QStringLiteral("替换")};
    t.key(Qt::Key_F, Qt::ControlModifier);
    t.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QString(expected).replace(expected.indexOf(QStringLiteral("替换")), 2, across));
    t.key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(t.folder.read(kChapter), gbk(t.box().text() + QStringLiteral("\r\n")));
}

// The word count's message and the length and selection panels match those of the same text in
// a bare editor, which keeps the line whole; the line and column are those the editor shows.
void TestLongLineFlow::countsAndStatusAreThoseOfTheText()
{
    const QString text = QStringLiteral("开头一行\r\n") + prose(40000) + QStringLiteral("\r\n末行");
    Window t;
    t.open(gbk(text + QStringLiteral("\r\n")));
    QPlainTextEdit bare;
    TextBox plain(&bare);
    plain.setText(text);

    ScriptedPrompts ordinary;
    showWordCount(plain, LineEnd::CrLf, ordinary, nullptr);
    t.w->action(QStringLiteral("mStat"))->trigger();
    QCOMPARE(t.prompts.messages().size(), 1);
    QCOMPARE(t.prompts.messages().at(0).text, ordinary.messages().at(0).text);

    const QList<qint64> borders = t.borders();
    for (const qint64 at : {qint64(3), qint64(8), borders.at(1) - 1, borders.at(1), borders.at(4) + 2, text.size()}) {
        t.box().setSelStart(at);
        // A key's release runs the caret status.
        t.key(Qt::Key_Shift);
        QCOMPARE(t.panel(1), t.lineAndColumn(at));
        QCOMPARE(t.panel(3), QStringLiteral("总长度：%1").arg(plain.length()));
    }
    // The selection panel after a mouse release over a selection across a border.
    t.box().select(borders.at(2) - 5, 10);
    QTest::mouseRelease(t.text1()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(t.panel(2), QStringLiteral("选择字节：10"));
    QCOMPARE(t.box().selText(), text.mid(borders.at(2) - 5, 10));
}

namespace {
enum class Jump { CtrlEnd, CtrlEndThenType, ScrollBarThenClick, CtrlEndThenCtrlHome };

// Drags the scroll bar's handle to the bottom with the mouse.
void dragToBottom(QScrollBar* bar)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    const QPoint from = handle.center();
    const QPoint to(from.x(), bar->height() + 50);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
}
} // namespace

void TestLongLineFlow::lineNumberFollowsTheLayout_data()
{
    QTest::addColumn<Jump>("jump");
    QTest::addColumn<bool>("waits");
    QTest::newRow("Ctrl+End") << Jump::CtrlEnd << true;
    QTest::newRow("Ctrl+End, then a character typed") << Jump::CtrlEndThenType << true;
    QTest::newRow("scroll bar dragged to the end, then a click") << Jump::ScrollBarThenClick << true;
    QTest::newRow("Ctrl+End, then Ctrl+Home") << Jump::CtrlEndThenCtrlHome << false;
}

// Right after a chapter of a few MB on one line opens, the jump itself lays out no more than the
// lines at hand: a line number not yet known reads "…" (the column is exact), and is filled in
// without any key once the layout gets there.
void TestLongLineFlow::lineNumberFollowsTheLayout()
{
    QFETCH(Jump, jump);
    QFETCH(bool, waits);
    const QString line = prose(1'200'000);
    Window t;
    t.open(gbk(line + QStringLiteral("\r\n")));
    switch (jump) {
    case Jump::CtrlEnd: t.key(Qt::Key_End, Qt::ControlModifier); break;
    case Jump::CtrlEndThenType:
        t.key(Qt::Key_End, Qt::ControlModifier);
        t.type(QStringLiteral("尾"));
        break;
    case Jump::ScrollBarThenClick: {
        QScrollBar* bar = t.text1()->verticalScrollBar();
        dragToBottom(bar);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::mouseClick(t.text1()->viewport(), Qt::LeftButton, {}, t.text1()->viewport()->rect().center());
        // The status follows the click from the event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        break;
    }
    case Jump::CtrlEndThenCtrlHome:
        t.key(Qt::Key_End, Qt::ControlModifier);
        t.key(Qt::Key_Home, Qt::ControlModifier);
        break;
    }
    const QString first = t.panel(1);
    int unlaid = 0;
    for (QTextBlock b = t.text1()->document()->begin(); b.isValid(); b = b.next())
        if (b.layout()->lineCount() == 0) ++unlaid;
    if (waits) {
        QVERIFY2(first.startsWith(QStringLiteral("行：… 列：")), qPrintable(first));
        QVERIFY(unlaid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!t.panel(1).contains(QStringLiteral("…")), 60000);
    }
    const qint64 caret = t.box().selEnd();
    const QString expected = t.lineAndColumn(caret);
    QCOMPARE(t.panel(1), expected);
    QCOMPARE(first.mid(first.indexOf(QStringLiteral(" "))), expected.mid(expected.indexOf(QStringLiteral(" "))));
    if (jump != Jump::CtrlEndThenCtrlHome) QVERIFY(caret > line.size() / 2);
    QCOMPARE(t.box().text(), jump == Jump::CtrlEndThenType ? line + QStringLiteral("尾") : line);
}

void TestLongLineFlow::wordKeysActAsOnTheWholeLine_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("from");       // characters from the border; 0 at the start of the later piece
    QTest::addColumn<bool>("pieceEnd");  // the caret at the end of the earlier piece instead
    QTest::addColumn<bool>("spaceless"); // Chinese without a space: to Qt, one word from end to end
    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ControlModifier | Qt::ShiftModifier);
    const struct {
        const char* name;
        int key;
        int mods;
    } keys[] = {{"Ctrl+Right", Qt::Key_Right, ctrl},         {"Ctrl+Left", Qt::Key_Left, ctrl},
                {"Ctrl+Shift+Right", Qt::Key_Right, shift},  {"Ctrl+Shift+Left", Qt::Key_Left, shift},
                {"Ctrl+Backspace", Qt::Key_Backspace, ctrl}, {"Ctrl+Delete", Qt::Key_Delete, ctrl}};
    const struct {
        const char* name;
        int from;
        bool pieceEnd;
    } places[] = {{"3 before the border", -3, false},
                  {"at the end of the earlier piece", 0, true},
                  {"at the start of the later piece", 0, false},
                  {"2 after the border", 2, false}};
    for (const auto& k : keys)
        for (const auto& p : places) {
            QTest::addRow("%s, %s", k.name, p.name) << k.key << k.mods << p.from << p.pieceEnd << false;
            if (p.from == 0 && !p.pieceEnd)
                QTest::addRow("%s, %s, Chinese without a space", k.name, p.name)
                    << k.key << k.mods << p.from << p.pieceEnd << true;
        }
}

// Word moves, word selections and word deletions near a border between pieces end where they
// would on the line in one piece (a bare editor with the same text is the measure); what a
// deletion took comes back with undo.
void TestLongLineFlow::wordKeysActAsOnTheWholeLine()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(int, from);
    QFETCH(bool, pieceEnd);
    QFETCH(bool, spaceless);
    const QString line = spaceless ? chineseWithoutSpace(20000) : prose(20000);
    Window t;
    t.open(gbk(line + QStringLiteral("\r\n")));
    QPlainTextEdit bare;
    TextBox plain(&bare);
    plain.setText(line);

    const QList<qint64> borders = t.borders();
    QVERIFY(borders.size() >= 4);
    for (const int n : {1, 3}) {
        const qint64 at = borders.at(n) + from;
        t.box().setText(line);
        plain.setText(line);
        t.box().setSelStart(at);
        if (pieceEnd) {
            QTextCursor c = t.text1()->textCursor();
            c.setPosition(t.text1()->document()->findBlock(c.position()).position() - 1);
            t.text1()->setTextCursor(c);
        }
        QCOMPARE(t.box().selStart(), at);
        plain.setSelStart(at);
        QString beforeLast;
        for (int press = 0; press < 3; ++press) {
            const QString before = t.box().text();
            t.key(key, Qt::KeyboardModifiers(mods));
            if (t.box().text() != before) beforeLast = before;
            QTest::keyClick(&bare, Qt::Key(key), Qt::KeyboardModifiers(mods));
            const QString where = QStringLiteral("border %1, press %2").arg(n).arg(press + 1);
            QVERIFY2(t.box().selStart() == plain.selStart() && t.box().selLength() == plain.selLength(),
                     qPrintable(where
                                + QStringLiteral(": %1+%2, on one line %3+%4")
                                      .arg(t.box().selStart())
                                      .arg(t.box().selLength())
                                      .arg(plain.selStart())
                                      .arg(plain.selLength())));
            QVERIFY2(t.box().text() == plain.text(), qPrintable(where));
        }
        // The window's one-step undo (offered once, until redo is used) takes back the last deletion.
        if (n == 1 && t.box().text() != line) {
            t.key(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(t.box().text(), beforeLast);
        }
    }
}

namespace {
// Where the mouse lands on the character at offset: just right of its left edge, once the editor
// has scrolled it into view.
QPoint pointAt(QPlainTextEdit* edit, qint64 offset)
{
    TextBox(edit).setSelStart(offset);
    edit->ensureCursorVisible();
    return edit->cursorRect().center() + QPoint(2, 0);
}

void clickAt(QPlainTextEdit* edit, qint64 offset, int clicks)
{
    const QPoint p = pointAt(edit, offset);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, p);
    if (clicks == 3) QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, p);
}
} // namespace

void TestLongLineFlow::clicksSelectAsOnTheWholeLine_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("from"); // characters from the border
    QTest::addColumn<bool>("lastLine");
    QTest::addColumn<bool>("spaceless");
    for (const int clicks : {2, 3})
        for (const int from : {-2, -1, 0, 1})
            QTest::addRow("%s, %d from the border", clicks == 2 ? "double click" : "triple click", from)
                << clicks << from << false << false;
    QTest::addRow("triple click on the last line") << 3 << 0 << true << false;
    QTest::addRow("double click on Chinese without a space") << 2 << 0 << false << true;
    QTest::addRow("double click on Chinese without a space, last line") << 2 << -1 << true << true;
}

// A double click on a word that goes on across a border between pieces selects the whole word,
// and a triple click the whole line with its break, as on the line in one piece (a bare editor
// with the same text is the measure).
void TestLongLineFlow::clicksSelectAsOnTheWholeLine()
{
    QFETCH(int, clicks);
    QFETCH(int, from);
    QFETCH(bool, lastLine);
    QFETCH(bool, spaceless);
    // Latin words without a sentence's end: the pieces break inside words.
    QString words;
    while (words.size() < 30000) words += QStringLiteral("alpha beta gamma delta epsilon ");
    if (spaceless) words = chineseWithoutSpace(30000);
    const QString text = QStringLiteral("第一行\r\n") + words + (lastLine ? QString() : QStringLiteral("\r\n末行"));
    Window t;
    t.open(gbk(text));
    QPlainTextEdit bare;
    TextBox plain(&bare);
    plain.setText(text);
    bare.resize(t.text1()->size());
    bare.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bare));

    const QList<qint64> borders = t.borders();
    QVERIFY(borders.size() >= 5);
    for (const int n : {1, 4}) {
        const qint64 at = borders.at(n) + from;
        clickAt(t.text1(), at, clicks);
        clickAt(&bare, at, clicks);
        QVERIFY(plain.selLength() > 0);
        QCOMPARE(t.box().selStart(), plain.selStart());
        QCOMPARE(t.box().selLength(), plain.selLength());
        QCOMPARE(t.box().selText(), plain.selText());
        // The selection panel follows the mouse's release.
        QCOMPARE(t.panel(2), QStringLiteral("选择字节：%1").arg(plain.selLength()));
    }
}

namespace {

void sendIme(QWidget* to, const QString& preedit, const QString& commit = QString())
{
    QInputMethodEvent e(preedit, {});
    e.setCommitString(commit);
    QCoreApplication::sendEvent(to, &e);
}

} // namespace

// Chinese committed by the input method in the first, a middle and the last piece of a line of
// 200,000 characters, and composed over a selection across a border: the saved bytes are those
// of the text, one line, and the length panel counts two characters for each commit.
void TestLongLineFlow::inputMethodOnALongLine()
{
    const QString line = prose(200000);
    Window t;
    t.open(gbk(line + QStringLiteral("\r\n")));
    const QList<qint64> borders = t.borders();
    QVERIFY(borders.size() >= 40);
    QString expected = line;
    const QString ceshi = QStringLiteral("测试");
    // From the last to the first, so that the borders found before stay where they were.
    for (const qint64 at : {borders.last() + 9, borders.at(borders.size() / 2) + 9, qint64(9)}) {
        t.box().setSelStart(at);
        sendIme(t.text1(), QStringLiteral("ce"));
        sendIme(t.text1(), QStringLiteral("ce'shi"));
        sendIme(t.text1(), QString(), ceshi);
        expected.insert(at, ceshi);
        QCOMPARE(t.box().text(), expected);
        QCOMPARE(t.panel(3), QStringLiteral("总长度：%1").arg(expected.size()));
    }
    // A composition over a selection across a border takes the selection away, and its commit
    // stands in its place.
    const qint64 border = borders.at(10);
    t.box().select(border - 3, 6);
    sendIme(t.text1(), QStringLiteral("ce"));
    expected.remove(border - 3, 6);
    QCOMPARE(t.box().text(), expected);
    sendIme(t.text1(), QString(), ceshi);
    expected.insert(border - 3, ceshi);
    QCOMPARE(t.box().text(), expected);
    QCOMPARE(t.panel(3), QStringLiteral("总长度：%1").arg(expected.size()));

    // The auto-save writes the one line.
    WindowDriver::tick(*t.w);
    QCOMPARE(t.folder.read(kChapter), gbk(expected + QStringLiteral("\r\n")));
    // Undo takes back the last commit alone, and the save writes that.
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QString undone = expected;
    undone.remove(border - 3, ceshi.size());
    QCOMPARE(t.box().text(), undone);
    t.key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(t.folder.read(kChapter), gbk(undone + QStringLiteral("\r\n")));
    QCOMPARE(t.prompts.messages().size(), 0);
}

QTEST_MAIN(TestLongLineFlow)
#include "test_long_line_flow.moc"
