// The text box adapter: CR LF offsets over the editor's one-character breaks, search and replace in
// those offsets, the undoable whole-text assignment, and display lines kept exact through edits,
// resizes and font changes.
#include "textbox/piecemap.h"
#include "textbox/textbox.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// Normalizes every break form to CR LF in three passes: pairs collapse to LF, lone CRs become LF,
// then each LF becomes CR LF. For example, "a\rb\r\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
QString crlf(QString s)
{
    // Pairs must collapse first, or the next pass would turn the CR of a "\r\n" into a second LF
    // and read one break as two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

// Display line and line start of a position, counted on an editor whose every block is laid out.
TextBox::LinePlace referencePlace(QPlainTextEdit& ref, int pos)
{
    QTextDocument* doc = ref.document();
    // Asking each block's bounding rect makes the plain text layout lay it out, so the line counts
    // read below match the reference editor's current width and font.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) doc->documentLayout()->blockBoundingRect(b);
    int line = 0;
    const QTextBlock target = doc->findBlock(pos);
    // Sums the display lines of every block above the target to get the line the target block
    // begins on.
    for (QTextBlock b = doc->begin(); b != target; b = b.next()) line += b.layout()->lineCount();
    const QTextLine l = target.layout()->lineForTextPosition(pos - target.position());
    // The line start becomes an offset by adding one per block above, because each break is one
    // editor position but two offsets. For "ab\ncd\n\nef", block "ef" sits at position 7 with
    // block number 3, giving offset 10.
    return {line + l.lineNumber(), qint64(target.position()) + target.blockNumber() + l.textStart()};
}

// Concatenates count random entries of a mixed pool (CJK runs, Latin words, punctuation, double
// spaces), so wrapped lines break both at spaces and inside CJK runs.
QString words(QRandomGenerator& rng, int count)
{
    // Built once. rng.bounded(pool.size()) picks an index from 0 to 8.
    static const QStringList pool = {
        QStringLiteral("他说"), QStringLiteral("这是一段"),   QStringLiteral("长长的文字，"),
        QStringLiteral("word"), QStringLiteral("longerword"), QStringLiteral("。"),
        QStringLiteral("  "),   QStringLiteral("标点符号和"), QStringLiteral("x")};
    QString s;
    for (int i = 0; i < count; ++i) s += pool.at(int(rng.bounded(pool.size())));
    return s;
}

} // namespace

// Each private slot is one Qt Test case, and a slot ending in _data supplies the rows for the slot
// of the same name.
class TestTextBox : public QObject {
    Q_OBJECT
private slots:
    void offsetsCountBreaksTwice();
    void textKeepsWhatTheEditorHolds();
    void separatorsStayCharacters_data();
    void separatorsStayCharacters();
    void selectionInOffsets();
    void setSelTextTakesEveryBreak();
    void find_data();
    void find();
    void replaceAll_data();
    void replaceAll();
    void replacedTextHelper();
    void undoableAssignment();
    void undoableAssignmentOfEmptyText();
    void displayLinesFollowWrapping();
    void displayLinesStayExactThroughEdits();
    void rawTextFollowsEveryEdit();
    void layingOutAboveKeepsTheView();
    void lineAround_data();
    void lineAround();
};

void TestTextBox::offsetsCountBreaksTwice()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    // The LF break is accepted here and read back as CR LF, like the CR LF before it.
    box.setText(QStringLiteral("ab\r\ncd\n\nef"));
    QCOMPARE(box.text(), QStringLiteral("ab\r\ncd\r\n\r\nef"));
    // Eight letters plus three breaks at two offsets each gives 12.
    QCOMPARE(box.length(), 12);
    // editor positions: a0 b1 |2 c3 d4 |5 |6 e7 f8
    const int positions[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Each editor break takes two offsets, so the offsets jump by two after positions 2, 5 and 6.
    // For example, position 3 maps to offset 4.
    const qint64 offsets[] = {0, 1, 2, 4, 5, 6, 8, 10, 11, 12};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(box.toOffset(positions[i]), offsets[i]);
        QCOMPARE(box.toPosition(offsets[i]), positions[i]);
    }
    // Inside a CR LF pair lands before the break; beyond the end at the end.
    QCOMPARE(box.toPosition(3), 2);
    // Offset 9 is the LF of the third break (CR at 8), so it maps to position 6, where that break
    // is.
    QCOMPARE(box.toPosition(9), 6);
    // Clamped to 9, the last position, which is the end of "ef".
    QCOMPARE(box.toPosition(99), 9);
    QCOMPARE(box.toPosition(-4), 0);
    // Offsets 1 to 6 cover "b", a whole CR LF, and "cd".
    QCOMPARE(box.mid(1, 5), QStringLiteral("b\r\ncd"));
    QCOMPARE(box.mid(4, 6), QStringLiteral("cd\r\n\r\n"));
}

void TestTextBox::textKeepsWhatTheEditorHolds()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    // No-break spaces and line separators are the author's characters, not spaces and breaks.
    const QString text = QStringLiteral("a\u00A0b\u2028c\r\nd");
    box.setText(text);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.length(), text.size());
    // In the editor's own string only the CR LF became the block separator U+2029; the no-break
    // space and U+2028 keep their code.
    QCOMPARE(box.rawText(), QStringLiteral("a\u00A0b\u2028c\u2029d"));
    // Selecting by offsets over the whole length returns the same string the box was given.
    box.select(0, text.size());
    QCOMPARE(box.selText(), text);
}

// The characters QTextDocument takes for block breaks stay characters: read back, selected, typed
// and undone as what they are, one offset each.
void TestTextBox::separatorsStayCharacters_data()
{
    // The text to load and the number of blocks the document must hold afterwards, which counts
    // only the CR LF breaks.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("blocks");
    QTest::newRow("paragraph separator") << QStringLiteral("甲\u2029乙\r\n丙") << 2;
    QTest::newRow("frame marks") << QStringLiteral("\uFDD0甲\uFDD1") << 1;
    QTest::newRow("all of them with a line separator")
        << QStringLiteral("a\u2029\u2029b\uFDD0c\uFDD1d\u2028e\r\nf\u2029") << 2;
    // Two CR LF pairs make three blocks, while the two U+2029 characters between them stay text.
    QTest::newRow("next to breaks") << QStringLiteral("\r\n\u2029\r\n\u2029") << 3;
}

void TestTextBox::separatorsStayCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, blocks);
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(text);
    QCOMPARE(box.text(), text);
    // The block count proves the separator characters did not become block breaks in the document.
    QCOMPARE(edit.document()->blockCount(), blocks);
    QCOMPARE(box.length(), text.size());
    // Every stretch of up to three that does not split a CR LF.
    const auto splits = [&](qint64 at) {
        return at > 0 && at < text.size() && text[at] == u'\n' && text[at - 1] == u'\r';
    };
    for (qint64 start = 0; start <= text.size(); ++start) {
        const qint64 end = std::min<qint64>(start + 3, text.size());
        // Stretches with an edge inside a pair are skipped, because that edge would be moved
        // before the break and mid() would not return the same characters.
        if (!splits(start) && !splits(end)) QCOMPARE(box.mid(start, end - start), text.mid(start, end - start));
    }
    box.select(0, text.size());
    QCOMPARE(box.selText(), text);

    // Typed (pasted) at the end and undone as one step.
    box.setSelStart(box.length());
    box.setSelText(QStringLiteral("\u2029\uFDD0"));
    QCOMPARE(box.text(), text + QStringLiteral("\u2029\uFDD0"));
    // Still the same block count: the typed U+2029 is stored as a character, not as a break.
    QCOMPARE(edit.document()->blockCount(), blocks);
    // An undoable assignment on top of the pasted text, so that a single undo must land back on
    // the pasted state.
    box.setTextUndoable(text + text);
    QCOMPARE(box.text(), text + text);
    edit.undo();
    QCOMPARE(box.text(), text + QStringLiteral("\u2029\uFDD0"));
}

void TestTextBox::selectionInOffsets()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    // Offsets: 一0 二1 CR2 LF3 三4 四5 CR6 LF7 五8.
    box.setText(QStringLiteral("一二\r\n三四\r\n五"));
    QCOMPARE(box.selStart(), 0);
    box.select(3, 5); // from the LF of the first break: starts before that break
    QCOMPARE(box.selStart(), 2);
    // The end, 3 + 5 = 8, stays put while the start moves back to 2, so the length grows to 6.
    QCOMPARE(box.selLength(), 6);
    QCOMPARE(box.selText(), QStringLiteral("\r\n三四\r\n"));
    QCOMPARE(box.selEnd(), 8);
    box.setSelStart(4);
    QCOMPARE(box.selStart(), 4);
    QCOMPARE(box.selLength(), 0);
    box.setSelLength(3); // would end between CR and LF: ends before the break
    QCOMPARE(box.selText(), QStringLiteral("三四"));
    // 4 + 3 = 7 is the LF of the second break, so the end is pulled back to its CR at 6, leaving
    // length 2.
    QCOMPARE(box.selLength(), 2);
}

void TestTextBox::setSelTextTakesEveryBreak()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(QStringLiteral("xy"));
    box.setSelStart(1);
    // A CR LF, a lone CR and a lone LF each become one break, and all read back as CR LF.
    box.setSelText(QStringLiteral("1\r\n2\r3\n4"));
    QCOMPARE(box.text(), QStringLiteral("x1\r\n2\r\n3\r\n4y"));
    // "x" plus the ten offsets of the inserted text (four characters and three breaks) puts the
    // caret at 11.
    QCOMPARE(box.selStart(), 11); // caret after the new text
    QCOMPARE(box.selLength(), 0);
    int changes = 0;
    // Counts change signals so the next call can be shown to leave the document untouched.
    connect(&edit, &QPlainTextEdit::textChanged, this, [&] { ++changes; });
    box.setSelText(QString()); // nothing selected, nothing to insert
    QCOMPARE(changes, 0);
}

// Each row gives text, needle and starting offset; the expected answer is computed in find() from
// the CR LF string itself.
void TestTextBox::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("from");
    QTest::newRow("case sensitive") << "xABCabc"
                                    << "abc" << qint64(0);
    QTest::newRow("after a break") << "ab\r\ncab"
                                   << "ab" << qint64(1);
    QTest::newRow("across a break") << "ab\r\ncd\r\nef"
                                    << "b\r\nc" << qint64(0);
    QTest::newRow("two breaks") << "a\r\n\r\nb\r\n\r\n"
                                << "\r\n\r\n"
                                << qint64(2);
    // Offsets: a0 CR1 LF2 b3 CR4. Starting on the LF, the first pair is not whole, so the match
    // must be the pair at 4.
    QTest::newRow("from the LF") << "a\r\nb\r\nc"
                                 << "\r\n"
                                 << qint64(2);
    QTest::newRow("from the CR") << "a\r\nb\r\nc"
                                 << "\r\n"
                                 << qint64(1);
    // The needle holds only the LF half of a break, and indexOf finds it at 2 in the CR LF text,
    // so the box must match half pairs too.
    QTest::newRow("leading LF") << "a\r\nb"
                                << "\nb" << qint64(0);
    QTest::newRow("trailing CR") << "a\r\nb"
                                 << "a\r" << qint64(0);
    // A lone CR never matches the CR of a CR LF followed by text, so the answer is -1.
    QTest::newRow("lone CR inside") << "a\r\nb"
                                    << "a\rb" << qint64(0);
    // The editor stores the break as U+2029, but the CR LF text holds no such character, so there
    // is no match.
    QTest::newRow("raw break char") << "a\r\nb"
                                    << "a\u2029b" << qint64(0);
    // Offsets: a0 U+2029 at 1, b2 CR3 LF4 c5 U+2029 at 6, b7 CR8 LF9. From 2 the match is at 6.
    QTest::newRow("paragraph separator as a character") << "a\u2029b\r\nc\u2029b\r\n"
                                                        << "\u2029b\r\n"
                                                        << qint64(2);
    // Offsets: x0 FDD0 at 1, y2 FDD1 at 3, CR4 LF5 FDD1 at 6. From 4 the match is the lone FDD1 at
    // 6.
    QTest::newRow("frame marks as characters") << "x\uFDD0y\uFDD1\r\n\uFDD1"
                                               << "\uFDD1" << qint64(4);
    QTest::newRow("stand-in never matches") << "a\u2029b"
                                            << "a\uFDD2b" << qint64(0);
    // Starting exactly at the length, nothing is left to search, so the answer is -1.
    QTest::newRow("at the end") << "abc"
                                << "c" << qint64(3);
    QTest::newRow("past the end") << "abc"
                                  << "c" << qint64(9);
    QTest::newRow("not found") << "abc"
                               << "d" << qint64(0);
    // Offsets: the title takes 0 to 2 and CR LF takes 3 to 4. The first 他说 is at 5, so starting at
    // 6 finds the second one at 12.
    QTest::newRow("chinese") << "第一章\r\n他说：“好。”他说"
                             << "他说" << qint64(6);
}

void TestTextBox::find()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(qint64, from);
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(text);
    QCOMPARE(box.text(), text);
    // The meaning is a search of the CR LF text itself.
    const qint64 expected = from > text.size() ? -1 : text.indexOf(what, from);
    QCOMPARE(box.find(what, from), expected);
}

void TestTextBox::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("with");
    // Matches are taken left to right without overlap, so "aaaa" becomes "bb".
    QTest::newRow("aaaa by b") << "aaaa"
                               << "aa"
                               << "b";
    // Replacement text is not searched again: "aa" becomes "aaaa", not an endless growth.
    QTest::newRow("aa by aa") << "aa"
                              << "a"
                              << "aa";
    QTest::newRow("breaks") << "a\r\nb\r\n\r\nc"
                            << "\r\n"
                            << "--";
    QTest::newRow("into breaks") << "a,b,c"
                                 << ","
                                 << "\r\n";
    // The inserted lone CR becomes a break, so crlf() turns the expected "a\rb" into "a\r\nb".
    QTest::newRow("lone CR answer") << "a,b"
                                    << ","
                                    << "\r";
    QTest::newRow("word") << "他说好。他说不。"
                          << "他说"
                          << "她道";
    // The needle takes the CR of a break and leaves its LF, which still reads back as a full CR
    // LF: "a\r\nx\r\n".
    QTest::newRow("trailing CR needle") << "a\r\nb\r\n"
                                        << "b\r"
                                        << "x";
    // Each U+2029 character becomes a real break, giving "a\r\nb\r\n\r\n".
    QTest::newRow("separator needle") << "a\u2029b\r\n\u2029"
                                      << "\u2029"
                                      << "\r\n";
    QTest::newRow("separator answer") << "a,b\r\nc"
                                      << ","
                                      << "\u2029\uFDD0";
    QTest::newRow("separator with lone CR needle") << "a\u2029\r\nb"
                                                   << "\u2029\r"
                                                   << "\uFDD1";
}

void TestTextBox::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(QString, with);
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(text);
    box.replaceAll(what, with);
    QString expected = text;
    expected.replace(what, with);
    // crlf() is needed because a CR or LF left alone by QString::replace reads back from the box
    // as a whole CR LF.
    QCOMPARE(box.text(), crlf(expected));
    // After replacing everything the caret is at the start.
    QCOMPARE(box.selStart(), 0);
}

void TestTextBox::replacedTextHelper()
{
    qsizetype n = -1;
    // Three non-overlapping matches, reported through n.
    QCOMPARE(replacedText(u"abcabcab", u"ab", u"X", &n), QStringLiteral("XcXcX"));
    QCOMPARE(n, 3);
    // An empty needle replaces nothing and counts zero.
    QCOMPARE(replacedText(u"abc", u"", u"X", &n), QStringLiteral("abc"));
    QCOMPARE(n, 0);
    QCOMPARE(replacedText(u"", u"a", u"X", &n), QString());
    // "aaa" holds one non-overlapping "aa", so one "a" is left and n is 1.
    QCOMPARE(replacedText(u"aaa", u"aa", u"", &n), QStringLiteral("a"));
    QCOMPARE(n, 1);
}

void TestTextBox::undoableAssignment()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(QStringLiteral("one\r\ntwo"));
    // Offsets 5 to 8 select "two", so the test can check that the assignment drops this selection.
    box.select(5, 3);
    QList<qint64> caretAtChange;
    connect(&edit, &QPlainTextEdit::textChanged, this, [&] { caretAtChange.append(box.selStart()); });
    box.setTextUndoable(QStringLiteral("uno\r\ndos\r\ntres"));
    QCOMPARE(box.text(), QStringLiteral("uno\r\ndos\r\ntres"));
    // Exactly one change signal, and at that moment the caret already reads 0.
    QCOMPARE(caretAtChange, QList<qint64>{0});
    QCOMPARE(box.selStart(), 0);
    QCOMPARE(box.selLength(), 0);
    // One step takes it all back.
    QVERIFY(edit.document()->isUndoAvailable());
    edit.undo();
    QCOMPARE(box.text(), QStringLiteral("one\r\ntwo"));
    // No step remains after the single undo, so the earlier setText left nothing to undo.
    QVERIFY(!edit.document()->isUndoAvailable());
}

void TestTextBox::undoableAssignmentOfEmptyText()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    QList<qint64> caretAtChange;
    connect(&edit, &QPlainTextEdit::textChanged, this, [&] { caretAtChange.append(box.selStart()); });
    box.setTextUndoable(QStringLiteral("abc"));
    QCOMPARE(caretAtChange, QList<qint64>{0});
    // Even an assignment of empty text is a step of its own, undone back to "abc".
    box.setTextUndoable(QString());
    QCOMPARE(box.text(), QString());
    edit.undo();
    QCOMPARE(box.text(), QStringLiteral("abc"));
}

void TestTextBox::displayLinesFollowWrapping()
{
    QPlainTextEdit edit;
    // Wrapping follows the widget width, and the window is shown so the layout has a real width to
    // wrap at.
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.resize(200, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    TextBox box(&edit);
    // Sixty characters made of twelve "wwww " groups, which gives the 200-pixel-wide editor places
    // to wrap.
    const QString longLine = QString(60, QLatin1Char('w')).replace(QLatin1String("wwwww"), QLatin1String("wwww "));
    box.setText(longLine + QStringLiteral("\r\nshort\r\n") + longLine);
    const int wrapped = edit.document()->firstBlock().layout()->lineCount();
    QVERIFY(box.lineOf(0).line == 0);
    // Lines of the first block are all above the second.
    const TextBox::LinePlace second = box.lineOf(longLine.size() + 2);
    QVERIFY(wrapped > 1);
    QCOMPARE(second.line, wrapped);
    QCOMPARE(second.lineStart, longLine.size() + 2);
    // lineIndex is the inverse of lineOf: the line number maps back to the line's starting offset.
    QCOMPARE(box.lineIndex(second.line), second.lineStart);
    QCOMPARE(box.lineFromChar(box.length()), box.lineOf(box.length()).line);
    // A line number past the last line gives -1.
    QCOMPARE(box.lineIndex(9999), -1);

    // Narrower: every line number below moves.
    edit.resize(120, 300);
    const TextBox::LinePlace again = box.lineOf(longLine.size() + 2);
    QVERIFY(edit.document()->firstBlock().layout()->lineCount() > wrapped);
    QCOMPARE(again.line, edit.document()->firstBlock().layout()->lineCount());
}

void TestTextBox::displayLinesStayExactThroughEdits()
{
    QPlainTextEdit edit;
    QPlainTextEdit ref;
    // Both editors share the settings; ref serves only as the reference, laid out afresh in full
    // by referencePlace.
    for (QPlainTextEdit* e : {&edit, &ref}) {
        e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        e->resize(260, 200);
        e->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    TextBox box(&edit);
    // A fixed seed makes each run repeat the same edits.
    QRandomGenerator rng(20130104);
    QString text;
    // Eighty lines of 1 to 29 random words each.
    for (int i = 0; i < 80; ++i) text += words(rng, int(rng.bounded(1, 30))) + QStringLiteral("\r\n");
    box.setText(text);

    // Copies font, wrap mode and size to the reference, reloads its text, and then compares three
    // offsets, the first of them always the end.
    auto check = [&](const char* step) {
        ref.setFont(edit.font());
        ref.setWordWrapMode(edit.wordWrapMode());
        ref.resize(edit.size());
        // Lets the resize take effect before the reference is reloaded and laid out.
        QCoreApplication::processEvents();
        ref.setPlainText(edit.toPlainText());
        for (int probe = 0; probe < 3; ++probe) {
            // Probe 0 is the end of the text; the others are random offsets from 0 to the length
            // inclusive.
            const qint64 offset = probe == 0 ? box.length() : qint64(rng.bounded(int(box.length()) + 1));
            const int pos = box.toPosition(offset);
            // The offset goes to a position and back, so an offset inside a CR LF is moved before
            // the break first, like the positions used by the reference.
            const TextBox::LinePlace got = box.lineOf(box.toOffset(pos));
            const TextBox::LinePlace want = referencePlace(ref, pos);
            if (got.line != want.line || got.lineStart != want.lineStart)
                QFAIL(qPrintable(QStringLiteral("%1: offset %2 gives line %3 at %4, expected line %5 at %6")
                                     .arg(QLatin1String(step))
                                     .arg(offset)
                                     .arg(got.line)
                                     .arg(got.lineStart)
                                     .arg(want.line)
                                     .arg(want.lineStart)));
            QCOMPARE(box.lineIndex(want.line), want.lineStart);
        }
    };

    check("loaded");
    for (int step = 0; step < 120; ++step) {
        QTextCursor c(edit.document());
        // characterCount counts the final block separator, so minus one is the last valid cursor
        // position.
        const int len = edit.document()->characterCount() - 1;
        c.setPosition(int(rng.bounded(len + 1)));
        switch (rng.bounded(8)) {
        case 0: c.insertText(words(rng, 3)); break;
        // A "\n" inserted through QTextCursor splits the block, exactly as a typed break would.
        case 1: c.insertText(QStringLiteral("\n")); break;
        case 2:
            c.insertText(words(rng, 5) + QStringLiteral("\n") + words(rng, 40) + QStringLiteral("\n\n")
                         + words(rng, 2));
            break;
        case 3: {
            // Removes up to 199 characters after the cursor, clamped at the end of the text.
            c.setPosition(std::min(len, c.position() + int(rng.bounded(200))), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        }
        case 4: edit.undo(); break;
        // Widths from 200 to 359 pixels, so wrapping changes in every block.
        case 5: edit.resize(200 + int(rng.bounded(160)), 200); break;
        case 6: {
            QFont f = edit.font();
            // Point sizes from 8 to 15.
            f.setPointSize(8 + int(rng.bounded(8)));
            edit.setFont(f);
            break;
        }
        case 7:
            // Switches between the two wrap modes, so that lines break at new places without any
            // text edit.
            edit.setWordWrapMode(edit.wordWrapMode() == QTextOption::WrapAnywhere
                                     ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::WrapAnywhere);
            break;
        }
        // Sometimes the editor paints (and lays out what it shows) before anyone asks.
        if (rng.bounded(2)) QCoreApplication::processEvents();
        check(qPrintable(QStringLiteral("step %1").arg(step)));
    }
}

void TestTextBox::rawTextFollowsEveryEdit()
{
    // The copy searches run on is patched from the changed stretch; it must always equal the
    // document, however many edits come between two reads and wherever they fall.
    QPlainTextEdit edit;
    TextBox box(&edit);
    // A fixed seed, for runs that repeat.
    QRandomGenerator rng(936);
    QString text;
    for (int i = 0; i < 200; ++i) text += words(rng, int(rng.bounded(1, 12))) + QStringLiteral("\r\n");
    box.setText(text);
    // Right after loading, the box's copy equals the document's own string.
    QCOMPARE(box.rawText(), edit.document()->toRawText());
    for (int step = 0; step < 400; ++step) {
        QTextCursor c(edit.document());
        const int len = edit.document()->characterCount() - 1;
        // One step in three edits at the end, where appends and edits at the last block are tried.
        const int pos = rng.bounded(3) == 0 ? len : int(rng.bounded(len + 1));
        c.setPosition(pos);
        switch (rng.bounded(9)) {
        case 0: c.insertText(words(rng, 1)); break;
        case 1: c.insertText(QStringLiteral("\n")); break;
        case 2: c.insertText(words(rng, 3) + QStringLiteral("\n\n") + words(rng, 2)); break;
        case 3:
            // Selects back up to 29 characters from the cursor and removes them.
            c.setPosition(std::max(0, pos - int(rng.bounded(30))), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 4: edit.undo(); break;
        case 5: edit.redo(); break;
        case 6: c.deletePreviousChar(); break;
        case 7:
            // Rarely replaces the whole text, half of those times with empty text; otherwise, also
            // rarely, makes an undoable assignment.
            if (rng.bounded(10) == 0) box.setText(rng.bounded(2) ? QString() : words(rng, 20));
            else if (rng.bounded(10) == 0) box.setTextUndoable(words(rng, 30));
            break;
        case 8: {
            QTextCursor start(edit.document());
            start.insertText(words(rng, 1)); // far from the last edit
            break;
        }
        }
        // Reads only on about a quarter of steps, so several edits often pile up between two
        // comparisons.
        if (rng.bounded(4) == 0) {
            QCOMPARE(box.rawText(), edit.document()->toRawText());
            // The read-back text and the length must agree, both counting each break as two.
            QCOMPARE(box.text().size(), box.length());
        }
    }
    QCOMPARE(box.rawText(), edit.document()->toRawText());
}

void TestTextBox::layingOutAboveKeepsTheView()
{
    QPlainTextEdit edit;
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.resize(200, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    TextBox box(&edit);
    QRandomGenerator rng(7);
    QString text;
    // 300 lines of 30 words, each wrapping into several display lines at this width.
    for (int i = 0; i < 300; ++i) text += words(rng, 30) + QStringLiteral("\r\n");
    box.setText(text);
    QTextCursor c(edit.document()->findBlockByNumber(150));
    edit.setTextCursor(c);
    // Scrolls so that block 150 stands in the middle of the view.
    edit.centerCursor();
    QCoreApplication::processEvents();
    // The block shown at the top-left corner, which the view must keep after the layout above
    // changes.
    const int top = edit.cursorForPosition(QPoint(5, 5)).blockNumber();
    QVERIFY(top > 100);
    // Every block above gets its real line count now; the view stays on the same text.
    const int line = box.lineOf(box.toOffset(c.position())).line;
    // The line number exceeds the block number because wrapped blocks above it take more than one
    // line each.
    QVERIFY(line > 150);
    QCoreApplication::processEvents();
    // After events run, the same block is still at the top.
    QCOMPARE(edit.cursorForPosition(QPoint(5, 5)).blockNumber(), top);
    // The scroll range has grown to at least the line number found.
    QCOMPARE(edit.verticalScrollBar()->maximum() >= line, true);
}

QTEST_MAIN(TestTextBox)
void TestTextBox::lineAround_data()
{
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QList<int>>("pieces"); // blocks after a break between pieces
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("reach");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ownAt");
    QTest::addColumn<bool>("startsLine");
    QTest::addColumn<bool>("endsLine");
    const QStringList three = {QStringLiteral("一二三四五"), QStringLiteral("六七八"), QStringLiteral("九十百千")};
    // With no marks, block 0 is a line on its own, so even reach 4 gathers nothing around it.
    QTest::newRow("a line of its own") << QStringList{QStringLiteral("甲乙丙"), QStringLiteral("丁戊")} << QList<int>{}
                                       << 0 << 4 << QStringLiteral("甲乙丙") << 0 << true << true;
    // Blocks 1 and 2 are marked, so all three join into one line. Reach 2 takes "四五" before and
    // "九十" after, and the block's own text begins at index 2.
    QTest::newRow("the middle piece") << three << QList<int>{1, 2} << 1 << 2 << QStringLiteral("四五六七八九十") << 2
                                      << false << false;
    QTest::newRow("the first piece") << three << QList<int>{1, 2} << 0 << 2 << QStringLiteral("一二三四五六七") << 0
                                     << true << false;
    // Reach 20 takes the whole line, and the own text starts after the 5 + 3 characters before it.
    QTest::newRow("the last piece, reach beyond the line")
        << three << QList<int>{1, 2} << 2 << 20 << QStringLiteral("一二三四五六七八九十百千") << 8 << false << true;
    QTest::newRow("nothing around at reach 0")
        << three << QList<int>{1, 2} << 1 << 0 << QStringLiteral("六七八") << 0 << false << false;
    // The one-character piece "五" does not stop the reach; the remaining two characters come from
    // block 0, so the own text starts at index 3.
    QTest::newRow("across a piece shorter than reach")
        << QStringList{QStringLiteral("一二三四"), QStringLiteral("五"), QStringLiteral("六七")} << QList<int>{1, 2}
        << 2 << 3 << QStringLiteral("三四五六七") << 3 << false << true;
    // Block 1 is not marked, so the break before it starts the line, and only block 2 is joined
    // after it.
    QTest::newRow("a line break is where the line begins")
        << three << QList<int>{2} << 1 << 3 << QStringLiteral("六七八九十百") << 0 << true << false;
    // Block 0 ends its line because block 1 is not a piece, even though it is in the same
    // document.
    QTest::newRow("the paragraph before is not the line")
        << three << QList<int>{2} << 0 << 3 << QStringLiteral("一二三四五") << 0 << true << true;
    const QString pair = QStringLiteral("😀");
    // Reach 1 before would take only the low half of the emoji, so nothing is taken and startsLine
    // stays false.
    QTest::newRow("never the low half of a pair before")
        << QStringList{QStringLiteral("ab") + pair, QStringLiteral("cd")} << QList<int>{1} << 1 << 1
        << QStringLiteral("cd") << 0 << false << true;
    // Reach 2 covers both UTF-16 units of the pair, so the own text starts at index 2.
    QTest::newRow("a whole pair before") << QStringList{QStringLiteral("ab") + pair, QStringLiteral("cd")}
                                         << QList<int>{1} << 1 << 2 << pair + QStringLiteral("cd") << 2 << false
                                         << true;
    // Reach 1 after would take only the high half, so nothing follows the own text.
    QTest::newRow("never the high half of a pair after")
        << QStringList{QStringLiteral("ab"), pair + QStringLiteral("cd")} << QList<int>{1} << 0 << 1
        << QStringLiteral("ab") << 0 << true << false;
}

void TestTextBox::lineAround()
{
    QFETCH(QStringList, blocks);
    QFETCH(QList<int>, pieces);
    QFETCH(int, block);
    QFETCH(int, reach);
    QTextDocument doc;
    // A plain text layout without any widget, enough for lineAround to walk blocks.
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    // Joining with TextBox::kBreak gives one block per entry, as the block numbers in the data
    // assume.
    doc.setPlainText(blocks.join(QChar(TextBox::kBreak)));
    for (const int n : pieces) {
        const QTextBlock b = doc.findBlockByNumber(n);
        // Sets the piece mark in the block's format, which per the data column makes the break
        // before that block a break between pieces.
        QTextCursor(b).setBlockFormat(PieceMap::withMark(b.blockFormat(), true));
    }
    const TextBox::LineAround line = TextBox::lineAround(doc.findBlockByNumber(block), reach);
    const QString text = line.text();
    QTEST(text, "text");
    QTEST(int(line.ownAt()), "ownAt");
    QTEST(line.startsLine, "startsLine");
    QTEST(line.endsLine, "endsLine");
    // The index of the own text maps back to the block's document position.
    QCOMPARE(line.positionOf(line.ownAt()), doc.findBlockByNumber(block).position());
    // Every character of the text stands where it says, and is found there again.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int position = line.positionOf(i);
        QCOMPARE(doc.characterAt(position), text.at(i));
        QCOMPARE(line.indexOf(position), i);
    }
}

#include "test_textbox.moc"
