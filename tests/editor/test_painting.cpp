// What the text box shows, painted bit by bit as it is edited, against an unmodified QPlainTextEdit
// painted by Qt itself: the text box repaints only from the line above a change down (for typed
// text, only the lines it changed) and keeps the shaped glyphs of the paragraphs on screen and around
// the caret, and none of that may leave a pixel different. Each row is a run of edit steps; the two
// are compared after every step.
#include "editor/caretlayout.h"
#include "support/editsteps.h"
#include "textbox/textbox.h"
#include "textbox/textboxedit.h"
#include "toolkit/resolvedfont.h"

#include <QBackingStore>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

namespace {

// The union of what the watched widget is asked to paint.
class PaintedArea : public QObject {
public:
    QRect area;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) area |= static_cast<QPaintEvent*>(event)->rect();
        return QObject::eventFilter(watched, event);
    }
};

// The text box as the window has it (its caret's paragraph kept laid out), shown at 420×400.
bool showBox(TextBoxEdit& e)
{
    new CaretLayout(&e);
    e.resize(420, 400);
    e.show();
    return QTest::qWaitForWindowExposed(&e);
}

} // namespace

class TestPainting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void paintsAsQtDoes_data();
    void paintsAsQtDoes();
    void keyRepaintsItsParagraph_data();
    void keyRepaintsItsParagraph();
    void letterRepaintsOnlyLinesItChanged_data();
    void letterRepaintsOnlyLinesItChanged();
};

void TestPainting::initTestCase()
{
    // A steady caret, drawn nowhere, so that only the text is compared.
    QApplication::setCursorFlashTime(0);
}

void TestPainting::paintsAsQtDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.append(QStringLiteral("第%1段，春风吹过田野，青禾在山水之间生长。").arg(i).repeated(1 + i % 3));
    const QString chapter = paragraphs.join(QLatin1Char('\n'));
    const QString latin = QStringLiteral("Every word in this paragraph is short enough that deleting a "
                                         "letter at the start of a line lets the word before it move up "
                                         "or a word below it come back, so the break moves.");

    QTest::newRow("typing at the end") << chapter << QStringList{"key:CtrlEnd", "type:写", "type:作", "key:Backspace"};
    QTest::newRow("typing at the start") << chapter
                                         << QStringList{"key:CtrlHome", "type:写", "key:Return", "key:Backspace",
                                                        "key:Delete"};
    QTest::newRow("characters beyond the BMP")
        << chapter
        << QStringList{"key:CtrlEnd", QStringLiteral("type:") + QString::fromUcs4(U"\U00020000"),
                       QStringLiteral("type:") + QString::fromUcs4(U"\U0002A6D6"), "key:Backspace"};
    QTest::newRow("preedit and commit") << chapter
                                        << QStringList{"at:40",       "preedit:x", "preedit:xie", "commit:写",
                                                       "preedit:zuo", "preedit:",  "commit:作"};
    QTest::newRow("commits at the start, one that wraps")
        << chapter
        << QStringList{"key:CtrlHome",
                       "commit:写作",
                       "preedit:xie",
                       "commit:写",
                       QStringLiteral("commit:") + QStringLiteral("春风写作").repeated(8),
                       "undo"};
    QTest::newRow("undo and redo") << chapter
                                   << QStringList{"at:60", "type:写", "type:作", "key:Return", "undo", "undo", "redo"};
    QTest::newRow("font change") << chapter << QStringList{"at:30", "type:写", "font:16", "type:作", "font:9"};
    QTest::newRow("rewrap") << chapter << QStringList{"at:30", "width:300", "type:写", "width:420", "key:Backspace"};
    QTest::newRow("a break moves up and down")
        << latin << QStringList{"at:58",  "key:Backspace", "key:Backspace", "type:x",
                                "type: ", "at:120",        "key:Delete",    "type:wide"};
    // The end of the line above changes with an edit at the start of the next one.
    QTest::newRow("a word joined at a line's start moves down")
        << latin << QStringList{"line:1", "key:Backspace", "line:2", "key:Backspace"};
    QTest::newRow("closing punctuation takes a character down")
        << QStringLiteral("春风吹过田野青禾在山水之间生长").repeated(8)
        << QStringList{"line:1", "type:。", "line:3", "type:」"};
    QTest::newRow("scrolling down at the end")
        << chapter << QStringList{"key:CtrlEnd", "key:Return", "key:Return", "key:Return", "type:写", "key:Return"};
    // Letters of every width typed into a paragraph of several lines: some push a character to the
    // next line and every line after it, some leave the lines below as they were.
    const QString tall = QStringLiteral("春风吹过田野，青禾在山水之间生长。").repeated(6) + QLatin1Char('\n') + chapter;
    QStringList letters{"key:CtrlHome"};
    for (const QChar c : QStringLiteral("iimWilmmWWa.,i")) letters.append(QStringLiteral("type:") + c);
    QTest::newRow("letters at a paragraph's start") << tall << letters;
    // Every line as long as before, each holding the characters of its neighbour above.
    QTest::newRow("a character at the start of full lines")
        << QStringLiteral("春风吹过田野青禾在山水之间生长").repeated(8)
        << QStringList{"key:CtrlHome", "type:写", "type:作"};
    letters[0] = QStringLiteral("line:2");
    QTest::newRow("letters in a paragraph's third line") << tall << letters;
    // The first letter of a paragraph sets the way all its lines run.
    QTest::newRow("a right-to-left letter at a paragraph's start")
        << tall << QStringList{"key:CtrlHome", QStringLiteral("type:") + QChar(0x05D0), "type:b", "key:Backspace"};
    QTest::newRow("a space lets a word's start move up")
        << latin << QStringList{"line:2", "type:a", "type: ", "line:1", "type:i", "type: "};
    // Pinyin as an input method shows it, then its characters, where the lines below stay or move.
    const QStringList pinyin{"preedit:x",   "preedit:xi", "preedit:xie", "commit:写", "preedit:z",
                             "preedit:zuo", "commit:作",  "preedit:a",   "preedit:",  "commit:写作"};
    QTest::newRow("pinyin and commits at a paragraph's start") << tall << QStringList{"key:CtrlHome"} + pinyin;
    QTest::newRow("pinyin and commits in a paragraph's third line") << tall << QStringList{"line:2"} + pinyin;
    QTest::newRow("a preedit among the lines, then a letter")
        << tall << QStringList{"line:1", "preedit:xie", "type:i", "commit:写", "type:i"};
}

void TestPainting::paintsAsQtDoes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    TextBoxEdit ours;
    QPlainTextEdit plain;
    TextBox box(&ours);
    new CaretLayout(&ours);
    QVERIFY(ours.repaintsFromChange());
    comparePaintedSteps(
        ours, [&box](const QString& t) { box.setText(t); }, plain, text, steps, QStringLiteral("painting"));
}

void TestPainting::keyRepaintsItsParagraph_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("what");
    QTest::newRow("letter at the start") << "key:CtrlHome"
                                         << "type:a";
    QTest::newRow("hanzi at the start") << "key:CtrlHome"
                                        << "type:写";
    QTest::newRow("commit at the start") << "key:CtrlHome"
                                         << "commit:写作";
    QTest::newRow("commit in the middle") << "at:200"
                                          << "commit:写作";
    QTest::newRow("Backspace in the first paragraph") << "at:3"
                                                      << "key:Backspace";
    QTest::newRow("Delete in the first paragraph") << "at:3"
                                                   << "key:Delete";
    QTest::newRow("letter in the middle") << "at:200"
                                          << "type:a";
}

// A key that leaves its paragraph as many lines high repaints that paragraph and the line above
// it, not everything below: at the start of a chapter that would be the whole screen each time.
void TestPainting::keyRepaintsItsParagraph()
{
    QFETCH(QString, where);
    QFETCH(QString, what);
    TextBoxEdit e;
    TextBox box(&e);
    QVERIFY(showBox(e));
    QStringList paragraphs;
    for (int i = 0; i < 60; ++i) paragraphs.append(QStringLiteral("第%1段，春风吹过田野。").arg(i));
    box.setText(paragraphs.join(QStringLiteral("\r\n")));
    editStep(&e, where);
    settle();
    const QTextBlock block = e.textCursor().block();
    const int before = block.layout()->lineCount();
    PaintedArea painted;
    e.viewport()->installEventFilter(&painted);
    editStep(&e, what);
    settle();
    QCOMPARE(e.textCursor().block().layout()->lineCount(), before);
    QTextCursor c(block);
    const QRect first = e.cursorRect(c);
    c.movePosition(QTextCursor::EndOfBlock);
    const QRect shown = first.united(e.cursorRect(c));
    const int line = first.height();
    QVERIFY(!painted.area.isEmpty());
    QVERIFY2(painted.area.bottom() <= shown.bottom() + 2 && painted.area.top() >= shown.top() - line - 2,
             qPrintable(QStringLiteral("painted %1..%2, the paragraph %3..%4")
                            .arg(painted.area.top())
                            .arg(painted.area.bottom())
                            .arg(shown.top())
                            .arg(shown.bottom())));
}

void TestPainting::letterRepaintsOnlyLinesItChanged_data()
{
    QTest::addColumn<bool>("pinyin");
    QTest::newRow("typed letters") << false;
    QTest::newRow("an input method's preedit growing") << true;
}

// A letter typed at the start of a paragraph that pushes no character to the next line leaves
// every line below as it was: only its own line is repainted, not the paragraph.
void TestPainting::letterRepaintsOnlyLinesItChanged()
{
    QFETCH(bool, pinyin);
    TextBoxEdit e;
    TextBox box(&e);
    QVERIFY(showBox(e));
    box.setText(QStringLiteral("春风吹过田野，青禾在山水之间生长。").repeated(12) + QStringLiteral("\r\n第二段。"));
    editStep(&e, QStringLiteral("key:CtrlHome"));
    settle();
    const QTextLayout* layout = e.document()->firstBlock().layout();
    QVERIFY(layout->lineCount() >= 4);
    int alone = 0;
    for (int i = 0; i < 12; ++i) {
        const int secondStart = layout->lineAt(1).textStart();
        PaintedArea painted;
        e.viewport()->installEventFilter(&painted);
        editStep(&e, pinyin ? QStringLiteral("preedit:") + QString(i + 1, QLatin1Char('x')) : QStringLiteral("type:i"));
        settle();
        e.viewport()->removeEventFilter(&painted);
        if (layout->lineAt(1).textStart() != secondStart + 1) continue;
        ++alone;
        const QRect first = e.cursorRect(QTextCursor(e.document()->firstBlock()));
        QVERIFY2(painted.area.top() >= first.top() - 2 && painted.area.bottom() <= first.bottom() + 2,
                 qPrintable(QStringLiteral("painted %1..%2, the line %3..%4")
                                .arg(painted.area.top())
                                .arg(painted.area.bottom())
                                .arg(first.top())
                                .arg(first.bottom())));
    }
    QVERIFY(alone > 0);
}

QTEST_MAIN(TestPainting)
#include "test_painting.moc"
