// Lines far longer than a screen, shown by the window's editor in pieces: the text, offsets,
// selections, searches and undo as if the line were one, whatever keys meet the borders between
// pieces, and what leaves the editor by drag or comes in by drop.
#include "textbox/piecemap.h"
#include "textbox/textbox.h"
#include "textbox/textboxedit.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <memory>

namespace {

// Made-up prose without a line break: sentences of varying length, some ending in a quote.
QString prose(qsizetype length, quint32 seed)
{
    static const QStringList pool = {
        QStringLiteral("他说"),     QStringLiteral("这是一段"), QStringLiteral("长长的文字，"),
        QStringLiteral("word "),    QStringLiteral("。"),       QStringLiteral("“好吧！”"),
        QStringLiteral("标点符号"), QStringLiteral("？"),       QStringLiteral("x")};
    QRandomGenerator rng(seed);
    QString s;
    while (s.size() < length) s += pool.at(int(rng.bounded(pool.size())));
    s.truncate(length);
    return s;
}

// Offsets at which pieces begin, as the text box has them.
QList<qint64> borders(const TextBox& box)
{
    QList<qint64> out;
    const QTextDocument* doc = box.edit()->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (PieceMap::isPieceBreak(b)) out.append(box.toOffset(b.position()));
    return out;
}

QString rawOf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QString(QChar(TextBox::kBreak)));
    return text;
}

// The editor with what the widget hands to a drag and takes from a drop within reach.
class Edit : public TextBoxEdit {
public:
    using TextBoxEdit::createMimeDataFromSelection;
    using TextBoxEdit::insertFromMimeData;
};

struct Shown {
    Edit edit;
    TextBox box{&edit};
    Shown()
    {
        edit.resize(420, 300);
        edit.show();
        edit.setFocus();
    }
};

// Where the caret stands for a key: the start of a piece, the end of the one before, or inside.
enum class At { PieceStart, PieceEnd, Inside };

void placeCaret(Shown& s, qint64 border, At at, qint64 selectBack, qint64 selectOn)
{
    QTextCursor c = s.edit.textCursor();
    const int start = s.box.toPosition(border); // the start of the piece
    if (selectBack > 0 || selectOn > 0) {
        c.setPosition(s.box.toPosition(border - selectBack));
        // Up to the end of the piece before the border rather than the start of the next.
        const int to = selectOn < 0 ? s.box.toPosition(border) - 1 : s.box.toPosition(border + selectOn);
        c.setPosition(to, QTextCursor::KeepAnchor);
    } else if (at == At::PieceEnd) {
        c.setPosition(start - 1);
    } else {
        c.setPosition(at == At::Inside ? start + 7 : start);
    }
    s.edit.setTextCursor(c);
}

} // namespace

Q_DECLARE_METATYPE(At)

class TestLongLines : public QObject {
    Q_OBJECT
private slots:
    void pieceBorders();
    void pieceEndMarkedWhereItEnds();
    void textComesBackWhole_data();
    void textComesBackWhole();
    void keysAtPieceBorders_data();
    void keysAtPieceBorders();
    void dragAndDropCarryNoBorders();
    void pastedLongLineComesInPieces();
    void droppedLongLineComesInPieces();
    void findAndReplaceAcrossBorders();
    void displayLinesOfPieces();
    void layoutWaitsUntilALineIsAskedFor();
    void editsAtRandomKeepTheText();
    void bareEditorKeepsOneBlock();
    void inputMethodKeepsBorders_data();
    void inputMethodKeepsBorders();
    void inputMethodAtTheEndOfTheText();
    void wholeBlockChangesKeepBorders_data();
    void wholeBlockChangesKeepBorders();
};

void TestLongLines::pieceBorders()
{
    QVERIFY(piecePoints(QString(TextBox::kLongLine, QLatin1Char('a'))).empty());
    const QString line = prose(50000, 1);
    const std::vector<qsizetype> points = piecePoints(line);
    QVERIFY(points.size() >= 8);
    qsizetype from = 0;
    for (const qsizetype p : points) {
        QVERIFY(p - from >= TextBox::kPieceLength / 2);
        QVERIFY(p - from <= TextBox::kPieceLength);
        from = p;
    }
    QVERIFY(line.size() - from <= TextBox::kPieceLength + TextBox::kPieceLength / 2);
    // Prose breaks after the end of a sentence (and its closing quote).
    for (const qsizetype p : points) {
        const QChar before = line.at(p - 1);
        QVERIFY2(QStringLiteral("。！？”").contains(before), qPrintable(line.mid(p - 5, 10)));
    }
    // Letters without a sentence end break at the piece length, never inside a surrogate pair.
    QString pairs;
    while (pairs.size() < 20000) pairs += QStringLiteral("𠀀");
    for (const qsizetype p : piecePoints(pairs)) QVERIFY(!pairs.at(p).isLowSurrogate());
}

void TestLongLines::textComesBackWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pieces");
    QTest::newRow("one long line") << prose(60000, 2) << true;
    QTest::newRow("long line between short ones")
        << QStringLiteral("开头\r\n") + prose(30000, 3) + QStringLiteral("\r\n\r\n结尾") << true;
    QTest::newRow("two long lines, the last ending in a break")
        << prose(20000, 4) + QStringLiteral("\r\n") + prose(25000, 5) + QStringLiteral("\r\n") << true;
    QString pairs;
    while (pairs.size() < 30000) pairs += QStringLiteral("𠀀字");
    QTest::newRow("characters beyond the basic plane") << pairs << true;
    QTest::newRow("characters the editor takes for breaks")
        << prose(15000, 6) + QChar(0x2029) + prose(15000, 7) + QChar(0xFDD0) + QStringLiteral("\r\n") << true;
    QTest::newRow("letters without sentences") << QString(30001, QLatin1Char('a')) << true;
    QTest::newRow("a line just at the limit") << QString(TextBox::kLongLine, QChar(0x5B57)) << false;
}

void TestLongLines::textComesBackWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, pieces);
    Shown s;
    s.box.setText(text);
    QCOMPARE(s.box.pieceBreaks() > 0, pieces);
    QCOMPARE(s.box.text(), text);
    QCOMPARE(s.box.length(), text.size());
    QCOMPARE(s.box.rawText().size(), rawOf(text).size());
    QCOMPARE(s.box.edit()->document()->isUndoAvailable(), false);
    for (const qint64 b : borders(s.box)) {
        for (qint64 o = b - 2; o <= b + 2; ++o) QCOMPARE(s.box.toOffset(s.box.toPosition(o)), o);
        QCOMPARE(s.box.mid(b - 3, 6), text.mid(b - 3, 6));
        s.box.select(b - 4, 9);
        QCOMPARE(s.box.selStart(), b - 4);
        QCOMPARE(s.box.selLength(), 9);
        QCOMPARE(s.box.selText(), text.mid(b - 4, 9));
        const QString around = text.mid(b - 6, 12);
        QCOMPARE(s.box.find(around, b - 6), findText(text, around, b - 6));
    }
    // Once for the whole text: the text box and a bare editor agree.
    QPlainTextEdit bare;
    TextBox plain(&bare);
    plain.setText(text);
    QCOMPARE(s.box.rawText(), plain.rawText());
}

void TestLongLines::keysAtPieceBorders_data()
{
    QTest::addColumn<At>("at");
    QTest::addColumn<int>("selectBack");
    QTest::addColumn<int>("selectOn");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    // The change as the text has it: from offset border + from, remove so many, insert this.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const int none = Qt::Key_unknown;
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("Backspace at the start of a piece")
        << At::PieceStart << 0 << 0 << int(Qt::Key_Backspace) << QString() << -1 << 1 << QString();
    QTest::newRow("Backspace at the end of a piece")
        << At::PieceEnd << 0 << 0 << int(Qt::Key_Backspace) << QString() << -1 << 1 << QString();
    QTest::newRow("Delete at the end of a piece")
        << At::PieceEnd << 0 << 0 << int(Qt::Key_Delete) << QString() << 0 << 1 << QString();
    QTest::newRow("Delete at the start of a piece")
        << At::PieceStart << 0 << 0 << int(Qt::Key_Delete) << QString() << 0 << 1 << QString();
    QTest::newRow("Enter at the start of a piece")
        << At::PieceStart << 0 << 0 << int(Qt::Key_Return) << QString() << 0 << 0 << crlf;
    QTest::newRow("Enter at the end of a piece")
        << At::PieceEnd << 0 << 0 << int(Qt::Key_Return) << QString() << 0 << 0 << crlf;
    QTest::newRow("Enter inside a piece") << At::Inside << 0 << 0 << int(Qt::Key_Return) << QString() << 7 << 0 << crlf;
    QTest::newRow("typing at the start of a piece")
        << At::PieceStart << 0 << 0 << none << QStringLiteral("字") << 0 << 0 << QStringLiteral("字");
    QTest::newRow("typing at the end of a piece")
        << At::PieceEnd << 0 << 0 << none << QStringLiteral("字") << 0 << 0 << QStringLiteral("字");
    QTest::newRow("typing over the border")
        << At::PieceStart << 5 << 5 << none << QStringLiteral("字") << -5 << 10 << QStringLiteral("字");
    QTest::newRow("Backspace over the border")
        << At::PieceStart << 5 << 5 << int(Qt::Key_Backspace) << QString() << -5 << 10 << QString();
    QTest::newRow("Enter over the border")
        << At::PieceStart << 5 << 5 << int(Qt::Key_Return) << QString() << -5 << 10 << crlf;
    QTest::newRow("Enter over what ends a piece")
        << At::PieceStart << 3 << 0 << int(Qt::Key_Return) << QString() << -3 << 3 << crlf;
}

// A key pressed and released at a border changes the text as in one line; one undo takes the
// change back, and redo brings it again.
void TestLongLines::keysAtPieceBorders()
{
    QFETCH(At, at);
    QFETCH(int, selectBack);
    QFETCH(int, selectOn);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(int, from);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const QString text = QStringLiteral("前一行\r\n") + prose(40000, 8) + QStringLiteral("\r\n后一行");
    Shown s;
    s.box.setText(text);
    const QList<qint64> b = borders(s.box);
    QVERIFY(b.size() >= 4);
    const qint64 border = b.at(2);
    placeCaret(s, border, at, selectBack, selectOn);
    const int piecesBefore = s.box.pieceBreaks();
    if (key == Qt::Key_unknown) QTest::sendKeyEvent(QTest::Click, &s.edit, Qt::Key_unknown, typed, Qt::NoModifier);
    else QTest::keyClick(&s.edit, Qt::Key(key));
    const QString expected = QString(text).replace(border + from, removed, inserted);
    QCOMPARE(s.box.text(), expected);
    QCOMPARE(s.box.length(), expected.size());
    QCOMPARE(s.box.selStart(), border + from + inserted.size());
    // A break typed by the author is a line break; no border went with it.
    QVERIFY(s.box.pieceBreaks() >= piecesBefore - 1);
    s.box.undo();
    QCOMPARE(s.box.text(), text);
    QCOMPARE(s.box.pieceBreaks(), piecesBefore);
    s.box.redo();
    QCOMPARE(s.box.text(), expected);
    s.box.undo();
    QCOMPARE(s.box.text(), text);
}

void TestLongLines::dragAndDropCarryNoBorders()
{
    const QString text = prose(30000, 9);
    Shown s;
    s.box.setText(text);
    const qint64 border = borders(s.box).at(1);
    s.box.select(border - 4, 8);
    std::unique_ptr<QMimeData> mime(s.edit.createMimeDataFromSelection());
    QCOMPARE(mime->text(), text.mid(border - 4, 8));
    // Dropped at the start: the same characters, no break.
    s.box.setSelStart(0);
    s.edit.insertFromMimeData(mime.get());
    QCOMPARE(s.box.text(), text.mid(border - 4, 8) + text);
    QCOMPARE(s.box.selStart(), 8);
    // Text from elsewhere keeps its own breaks.
    QMimeData other;
    other.setText(QStringLiteral("甲\n乙"));
    s.edit.insertFromMimeData(&other);
    QCOMPARE(s.box.text(), text.mid(border - 4, 8) + QStringLiteral("甲\r\n乙") + text);
}

void TestLongLines::pastedLongLineComesInPieces()
{
    Shown s;
    s.box.setText(QStringLiteral("开头\r\n结尾"));
    QCOMPARE(s.box.pieceBreaks(), 0);
    const QString line = prose(40000, 10);
    s.box.setSelStart(4);
    s.box.setSelText(line);
    QVERIFY(s.box.pieceBreaks() >= 8);
    QCOMPARE(s.box.text(), QStringLiteral("开头\r\n") + line + QStringLiteral("结尾"));
    QCOMPARE(s.box.selStart(), 4 + line.size());
    for (QTextBlock b = s.edit.document()->begin(); b.isValid(); b = b.next())
        QVERIFY(b.length() <= TextBox::kLongLine + 1);
    s.box.undo();
    QCOMPARE(s.box.text(), QStringLiteral("开头\r\n结尾"));
    QCOMPARE(s.box.pieceBreaks(), 0);
    s.box.redo();
    QCOMPARE(s.box.text(), QStringLiteral("开头\r\n") + line + QStringLiteral("结尾"));
}

// A drop is one step of the editor's own, inside which the dropped text is put in pieces.
void TestLongLines::droppedLongLineComesInPieces()
{
    const QString text = prose(30000, 17);
    Shown s;
    s.box.setText(text);
    QVERIFY(QTest::qWaitForWindowExposed(&s.edit));
    const QString line = prose(20000, 18);
    QMimeData mime;
    mime.setText(line);
    const QPoint at = s.edit.cursorRect(QTextCursor(s.edit.document()->findBlockByNumber(1))).center();
    const qint64 where = s.box.toOffset(s.edit.cursorForPosition(at).position());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.edit.viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.edit.viewport(), &drop);
    QCOMPARE(s.box.text(), QString(text).insert(where, line));
    QVERIFY(s.box.pieceBreaks() >= 10);
    s.box.undo();
    QCOMPARE(s.box.text(), text);
}

void TestLongLines::findAndReplaceAcrossBorders()
{
    QString text = prose(40000, 11);
    Shown s;
    s.box.setText(text);
    const qint64 border = borders(s.box).at(3);
    text.replace(border - 2, 4, QStringLiteral("甲乙丙丁"));
    s.box.setTextUndoable(text);
    QCOMPARE(s.box.find(QStringLiteral("甲乙丙丁")), text.indexOf(QStringLiteral("甲乙丙丁")));
    QCOMPARE(s.box.replaceAll(QStringLiteral("乙丙"), QStringLiteral("二\r\n三")), 1);
    QCOMPARE(s.box.text(), QString(text).replace(QStringLiteral("乙丙"), QStringLiteral("二\r\n三")));
    s.box.undo();
    QCOMPARE(s.box.text(), text);
}

// Display lines and their starts as the pieces show them, counted over every block laid out.
void TestLongLines::displayLinesOfPieces()
{
    const QString text = QStringLiteral("开头\r\n") + prose(30000, 12);
    Shown s;
    s.box.setText(text);
    QTextDocument* doc = s.edit.document();
    for (const qint64 o : {qint64(0), qint64(5), borders(s.box).at(2) - 1, borders(s.box).at(2), text.size() - 1}) {
        const TextBox::LinePlace place = s.box.lineOf(o);
        const int pos = s.box.toPosition(o);
        int line = 0;
        const QTextBlock target = doc->findBlock(pos);
        for (QTextBlock b = doc->begin(); b != target; b = b.next()) {
            doc->documentLayout()->blockBoundingRect(b);
            line += b.layout()->lineCount();
        }
        const QTextLine l = target.layout()->lineForTextPosition(pos - target.position());
        QCOMPARE(place.line, line + l.lineNumber());
        QCOMPARE(place.lineStart, s.box.toOffset(target.position() + l.textStart()));
    }
}

// A long chapter just opened is laid out only as far as it is shown: the rest waits until the line
// of a place further down is asked for, which the background layout then finds, exact.
void TestLongLines::layoutWaitsUntilALineIsAskedFor()
{
    QStringList paragraphs;
    for (int i = 0; i < 4000; ++i) paragraphs.append(prose(40 + i % 50, quint32(i)));
    Shown s;
    s.box.setText(paragraphs.join(QStringLiteral("\r\n")));
    QTest::qWait(300);
    QTextDocument* doc = s.edit.document();
    // Not the last: the editor lays out the last screenful itself for its scroll bar.
    const QTextBlock last = doc->findBlockByNumber(3000);
    QCOMPARE(last.layout()->lineCount(), 0);
    int laidOut = 0;
    s.box.onLaidOut(&s.edit, [&] { ++laidOut; });
    s.box.setSelStart(s.box.toOffset(last.position() + last.length() - 1));
    QCOMPARE(s.box.selEndLineSoon().line, -1);
    QTRY_VERIFY_WITH_TIMEOUT(s.box.selEndLineSoon().line >= 0, 20000);
    QVERIFY(laidOut > 0);
    int line = 0;
    for (QTextBlock b = doc->begin(); b != last; b = b.next()) {
        doc->documentLayout()->blockBoundingRect(b);
        line += b.layout()->lineCount();
    }
    doc->documentLayout()->blockBoundingRect(last);
    QCOMPARE(s.box.selEndLineSoon().line, line + last.layout()->lineCount() - 1);
}

// Keys, pastes, undo and redo at random places, borders most of all: the text stays the model's.
void TestLongLines::editsAtRandomKeepTheText()
{
    QString model = prose(30000, 13) + QStringLiteral("\r\n") + prose(12000, 14);
    Shown s;
    s.box.setText(model);
    QRandomGenerator rng(15);
    for (int step = 0; step < 300; ++step) {
        const QList<qint64> b = borders(s.box);
        qint64 at = b.isEmpty() || rng.bounded(3) == 0 ? rng.bounded(model.size() + 1)
                                                       : b.at(int(rng.bounded(b.size()))) + rng.bounded(5) - 2;
        at = std::clamp<qint64>(at, 0, model.size());
        // Never inside a CR LF pair or a surrogate pair.
        if (at > 0 && at < model.size() && model.at(at) == QLatin1Char('\n')) --at;
        QTextCursor c = s.edit.textCursor();
        c.setPosition(s.box.toPosition(at));
        // Sometimes at the end of the piece before rather than the start of this one.
        if (rng.bounded(2) == 0 && PieceMap::isPieceBreak(c.block()) && c.position() == c.block().position())
            c.setPosition(c.position() - 1);
        s.edit.setTextCursor(c);
        const QString before = model;
        const int op = int(rng.bounded(7));
        // Typing and deleting join the same kind of step just before in one undo step.
        bool undoable = op > 2;
        switch (op) {
        case 0:
            QTest::sendKeyEvent(QTest::Click, &s.edit, Qt::Key_unknown, QStringLiteral("字"), Qt::NoModifier);
            model.insert(at, QStringLiteral("字"));
            break;
        case 1:
            QTest::keyClick(&s.edit, Qt::Key_Backspace);
            if (at > 0)
                model.remove(at - (model.mid(at - 2, 2) == QStringLiteral("\r\n") ? 2 : 1),
                             model.mid(at - 2, 2) == QStringLiteral("\r\n") ? 2 : 1);
            break;
        case 2:
            QTest::keyClick(&s.edit, Qt::Key_Delete);
            if (at < model.size()) model.remove(at, model.mid(at, 2) == QStringLiteral("\r\n") ? 2 : 1);
            break;
        case 3: {
            QTest::keyClick(&s.edit, Qt::Key_Return);
            model.insert(at, QStringLiteral("\r\n"));
            break;
        }
        case 4: {
            qint64 len = std::min<qint64>(rng.bounded(40), model.size() - at);
            if (at + len < model.size() && len > 0 && model.at(at + len) == QLatin1Char('\n')) --len;
            s.box.select(at, len);
            QTest::sendKeyEvent(QTest::Click, &s.edit, Qt::Key_unknown, QStringLiteral("改"), Qt::NoModifier);
            model.replace(at, len, QStringLiteral("改"));
            break;
        }
        case 5: {
            const QString pasted =
                rng.bounded(8) == 0 ? prose(9000 + rng.bounded(9000), step) : QStringLiteral("贴\r\n上");
            s.box.setSelText(pasted);
            model.insert(at, pasted);
            break;
        }
        default: {
            // Undo and redo of whatever came last leave it as it is.
            s.box.undo();
            s.box.redo();
            break;
        }
        }
        QCOMPARE(s.box.text(), model);
        QCOMPARE(s.box.length(), model.size());
        if (undoable && before != model) {
            s.box.undo();
            QCOMPARE(s.box.text(), before);
            s.box.redo();
            QCOMPARE(s.box.text(), model);
        }
    }
    QCOMPARE(s.box.rawText(), rawOf(model));
}

// Only the window's editor shows pieces; a bare one keeps the line as one block.
void TestLongLines::bareEditorKeepsOneBlock()
{
    QPlainTextEdit bare;
    TextBox box(&bare);
    const QString line = prose(20000, 16);
    box.setText(line);
    QCOMPARE(bare.document()->blockCount(), 1);
    QCOMPARE(box.pieceBreaks(), 0);
    QCOMPARE(box.text(), line);
}

// Which piece of the line a case acts in, and where in it.
enum class Piece { First, Middle, Last };
enum class InPiece { Inside, Start, End };

// One input-method event: what shows as the composition, and what is committed.
struct ImeStep {
    QString preedit;
    QString commit;
};
using ImeSteps = QList<ImeStep>;

Q_DECLARE_METATYPE(Piece)
Q_DECLARE_METATYPE(InPiece)
Q_DECLARE_METATYPE(ImeSteps)

namespace {

void sendIme(QWidget* to, const ImeStep& step)
{
    QInputMethodEvent e(step.preedit, {});
    if (!step.commit.isNull()) e.setCommitString(step.commit);
    QCoreApplication::sendEvent(to, &e);
}

// The text as the file gets it: its lines, each but the last followed by CR LF.
QString written(const TextBox& box)
{
    QStringList lines;
    box.forEachLine([&](QStringView line) { lines.append(line.toString()); });
    return lines.join(QStringLiteral("\r\n"));
}

// Offset in a line of pieces: the start of the piece asked for, moved to where in it.
qint64 placeIn(const QList<qint64>& b, qint64 lineStart, qint64 lineEnd, Piece piece, InPiece where)
{
    const int i = piece == Piece::First ? -1 : piece == Piece::Middle ? int(b.size()) / 2 : int(b.size()) - 1;
    const qint64 start = i < 0 ? lineStart : b.at(i);
    const qint64 end = i + 1 < b.size() ? b.at(i + 1) : lineEnd;
    return where == InPiece::Start ? start : where == InPiece::End ? end : start + 7;
}

} // namespace

void TestLongLines::inputMethodKeepsBorders_data()
{
    QTest::addColumn<Piece>("piece");
    QTest::addColumn<InPiece>("where");
    // Selected before the input starts: so many characters back and on from there.
    QTest::addColumn<int>("selectBack");
    QTest::addColumn<int>("selectOn");
    QTest::addColumn<ImeSteps>("steps");
    // What the selection is replaced by in the end.
    QTest::addColumn<QString>("inserted");
    // Undo steps back to the text as it was: a composition takes a selection away in one.
    QTest::addColumn<int>("undos");
    const QString ceshi = QStringLiteral("测试");
    const ImeSteps commit = {{QString(), ceshi}};
    const ImeSteps composed = {{QStringLiteral("c"), QString()},
                               {QStringLiteral("ce"), QString()},
                               {QStringLiteral("ce'shi"), QString()},
                               {QString(), ceshi}};
    const ImeSteps cancelled = {{QStringLiteral("ce"), QString()}, {QString(), QString()}};
    for (const Piece piece : {Piece::First, Piece::Middle, Piece::Last}) {
        const char* name = piece == Piece::First ? "first" : piece == Piece::Middle ? "middle" : "last";
        QTest::addRow("commit inside the %s piece", name) << piece << InPiece::Inside << 0 << 0 << commit << ceshi << 1;
        QTest::addRow("composition, then commit, inside the %s piece", name)
            << piece << InPiece::Inside << 0 << 0 << composed << ceshi << 1;
        QTest::addRow("commit over a selection in the %s piece", name)
            << piece << InPiece::Inside << 3 << 4 << commit << ceshi << 1;
        QTest::addRow("composition over a selection in the %s piece, then commit", name)
            << piece << InPiece::Inside << 3 << 4 << composed << ceshi << 2;
        QTest::addRow("composition over a selection in the %s piece, then cancelled", name)
            << piece << InPiece::Inside << 3 << 4 << cancelled << QString() << 1;
        QTest::addRow("commit at the start of the %s piece", name)
            << piece << InPiece::Start << 0 << 0 << commit << ceshi << 1;
        QTest::addRow("commit at the end of the %s piece", name)
            << piece << InPiece::End << 0 << 0 << commit << ceshi << 1;
    }
    QTest::newRow("composition inside a piece, then cancelled")
        << Piece::Middle << InPiece::Inside << 0 << 0 << cancelled << QString() << 0;
    QTest::newRow("composition over a selection across a border, then commit")
        << Piece::Middle << InPiece::Start << 5 << 5 << composed << ceshi << 2;
    QTest::newRow("composition over a selection across a border, then cancelled")
        << Piece::Middle << InPiece::Start << 5 << 5 << cancelled << QString() << 1;
    QTest::newRow("commit holding a line break")
        << Piece::Middle << InPiece::Inside << 0 << 0 << ImeSteps{{QString(), QStringLiteral("测\n试")}}
        << QStringLiteral("测\r\n试") << 1;
}

// Qt reports an input method's change as the whole block, its break included: the border after
// it stays a border, and the text, what a save writes, undo and redo are those of the one line.
void TestLongLines::inputMethodKeepsBorders()
{
    QFETCH(Piece, piece);
    QFETCH(InPiece, where);
    QFETCH(int, selectBack);
    QFETCH(int, selectOn);
    QFETCH(ImeSteps, steps);
    QFETCH(QString, inserted);
    QFETCH(int, undos);
    const QString head = QStringLiteral("前一行\r\n");
    const QString line = prose(40000, 19);
    const QString text = head + line + QStringLiteral("\r\n后一行");
    Shown s;
    s.box.setText(text);
    const QList<qint64> b = borders(s.box);
    QVERIFY(b.size() >= 4);
    const qint64 at = placeIn(b, head.size(), head.size() + line.size(), piece, where);
    s.box.select(at - selectBack, selectBack + selectOn);
    if (where == InPiece::End && piece != Piece::Last && selectBack + selectOn == 0) {
        // The end of the piece rather than the start of the next.
        QTextCursor c = s.edit.textCursor();
        c.setPosition(c.position() - 1);
        s.edit.setTextCursor(c);
    }
    const int piecesBefore = s.box.pieceBreaks();
    for (const ImeStep& step : steps) sendIme(&s.edit, step);
    QVERIFY(!s.box.composing());
    const QString expected = QString(text).replace(at - selectBack, selectBack + selectOn, inserted);
    QCOMPARE(s.box.text(), expected);
    QCOMPARE(s.box.length(), expected.size());
    QCOMPARE(written(s.box), expected);
    QCOMPARE(s.box.selStart(), at - selectBack + inserted.size());
    // Only a border inside the selection goes; none comes.
    const bool across = selectBack > 0 && b.contains(at) && selectOn > 0;
    QCOMPARE(s.box.pieceBreaks(), piecesBefore - (across ? 1 : 0));
    for (int i = 0; i < undos; ++i) s.box.undo();
    QCOMPARE(s.box.text(), text);
    QCOMPARE(s.box.pieceBreaks(), piecesBefore);
    for (int i = 0; i < undos; ++i) s.box.redo();
    QCOMPARE(s.box.text(), expected);
    // Blocks the undo brings back keep their borders through the next commit, and so does the
    // block of a key typed after it.
    for (int i = 0; i < undos; ++i) s.box.undo();
    s.box.setSelStart(at - selectBack);
    sendIme(&s.edit, {QString(), QStringLiteral("好")});
    QTest::sendKeyEvent(QTest::Click, &s.edit, Qt::Key_unknown, QStringLiteral("字"), Qt::NoModifier);
    sendIme(&s.edit, {QString(), QStringLiteral("好")});
    const QString more = QString(text).insert(at - selectBack, QStringLiteral("好字好"));
    QCOMPARE(s.box.text(), more);
    QCOMPARE(written(s.box), more);
    QCOMPARE(s.box.pieceBreaks(), piecesBefore);
}

// The last piece's block reaches the end of the document, which Qt counts a character further.
void TestLongLines::inputMethodAtTheEndOfTheText()
{
    const QString text = prose(30000, 21);
    Shown s;
    s.box.setText(text);
    const int pieces = s.box.pieceBreaks();
    QVERIFY(pieces > 0);
    QString expected = text;
    for (const qint64 at : {qint64(text.size()), borders(s.box).last() + 3}) {
        s.box.setSelStart(at);
        sendIme(&s.edit, {QStringLiteral("ce"), QString()});
        sendIme(&s.edit, {QString(), QStringLiteral("测试")});
        expected.insert(at, QStringLiteral("测试"));
        QCOMPARE(s.box.text(), expected);
        QCOMPARE(written(s.box), expected);
        QCOMPARE(s.box.pieceBreaks(), pieces);
    }
    s.box.undo();
    s.box.undo();
    QCOMPARE(s.box.text(), text);
}

// Other changes Qt reports over a whole block or more, made straight on the editor's document:
// none clears a border or makes one of an author's break.
void TestLongLines::wholeBlockChangesKeepBorders_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("selectBack");
    QTest::addColumn<int>("selectOn");     // -1: to the end of the piece before the border
    QTest::addColumn<QString>("inserted"); // the text as the text box has it after insertion
    QTest::newRow("a character format over a border") << 0 << 5 << 5 << QString();
    QTest::newRow("a block format on a piece") << 1 << 0 << 0 << QString();
    QTest::newRow("a block format over a border") << 1 << 5 << 5 << QString();
    QTest::newRow("text over a selection across a border") << 2 << 5 << 5 << QStringLiteral("甲乙");
    QTest::newRow("text with a break over a selection across a border") << 2 << 5 << 5 << QStringLiteral("甲\r\n乙");
    QTest::newRow("text with a break over the end of a piece") << 2 << 5 << -1 << QStringLiteral("甲\r\n");
    QTest::newRow("text with a break at the start of a piece") << 2 << 0 << 0 << QStringLiteral("\r\n乙");
}

void TestLongLines::wholeBlockChangesKeepBorders()
{
    QFETCH(int, change);
    QFETCH(int, selectBack);
    QFETCH(int, selectOn);
    QFETCH(QString, inserted);
    const QString text = prose(40000, 20);
    Shown s;
    s.box.setText(text);
    const QList<qint64> b = borders(s.box);
    const qint64 border = b.at(b.size() / 2);
    QTextCursor c(s.edit.document());
    c.setPosition(s.box.toPosition(border - selectBack));
    // Up to the end of the piece before the border rather than the start of the next.
    const int to = selectOn < 0 ? s.box.toPosition(border) - 1 : s.box.toPosition(border + selectOn);
    c.setPosition(to, QTextCursor::KeepAnchor);
    const int piecesBefore = s.box.pieceBreaks();
    QString expected = text;
    if (change == 0) {
        QTextCharFormat f;
        f.setFontUnderline(true);
        c.mergeCharFormat(f);
    } else if (change == 1) {
        QTextBlockFormat f;
        f.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        c.mergeBlockFormat(f);
    } else {
        c.insertText(QString(inserted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        expected.replace(border - selectBack, selectBack + std::max(selectOn, 0), inserted);
    }
    QCOMPARE(s.box.text(), expected);
    QCOMPARE(written(s.box), expected);
    QCOMPARE(s.box.pieceBreaks(), piecesBefore - (selectBack > 0 && selectOn > 0 && change == 2 ? 1 : 0));
    s.box.undo();
    QCOMPARE(s.box.text(), text);
    QCOMPARE(s.box.pieceBreaks(), piecesBefore);
    s.box.redo();
    QCOMPARE(s.box.text(), expected);
}

// The mark after a piece's last display line stands right after that line's text, also for a piece
// below other paragraphs on screen.
void TestLongLines::pieceEndMarkedWhereItEnds()
{
    Shown s;
    // Wide enough, in a small enough font, for a whole piece and the paragraphs above it.
    QFont small = s.edit.font();
    small.setPixelSize(6);
    s.edit.setFont(small);
    s.edit.resize(2400, 1400);
    QVERIFY(QTest::qWaitForWindowExposed(&s.edit));
    s.box.setText(QStringLiteral("短段\r\n第二段\r\n") + prose(3 * TextBox::kLongLine, 7));
    QVERIFY(s.box.pieceBreaks() > 0);
    const QTextBlock piece = s.edit.document()->findBlockByNumber(2);
    QVERIFY(PieceMap::isPieceBreak(piece.next()));
    QTextCursor c(piece);
    c.movePosition(QTextCursor::EndOfBlock);
    QCoreApplication::processEvents();
    // The piece's last line on screen, below the two short paragraphs.
    const QRect end = s.edit.cursorRect(c);
    QVERIFY(s.edit.viewport()->rect().contains(end));
    QVERIFY(end.top() > 2 * end.height());
    s.edit.setCursorWidth(0);
    const QImage shown = s.edit.viewport()->grab().toImage();
    const QRgb base = shown.pixel(s.edit.viewport()->width() - 3, end.center().y());
    bool marked = false;
    for (int x = end.right() + 1; x < end.right() + end.height(); ++x)
        for (int y = end.top(); y <= end.bottom(); ++y)
            if (shown.rect().contains(x, y) && shown.pixel(x, y) != base) marked = true;
    QVERIFY(marked);
}

QTEST_MAIN(TestLongLines)
#include "test_longlines.moc"
