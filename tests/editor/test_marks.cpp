// The one mark layer over a document: marks from every source, recomputed for the blocks a change
// touched, and a word across the break between two pieces of a long line marked in both pieces.
#include "editor/marks.h"
#include "textbox/piecemap.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// Marks every "林远" with a wave and counts the texts it was asked about.
struct Names {
    int asked = 0;
    MarkLayer::Source source()
    {
        return [this](QStringView text) {
            ++asked;
            QList<TextMark> out;
            for (qsizetype i = text.indexOf(u"林远"); i >= 0; i = text.indexOf(u"林远", i + 1)) {
                TextMark m;
                m.start = i;
                m.length = 2;
                m.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
                m.tip = QStringLiteral("名字");
                out.append(m);
            }
            return out;
        };
    }
};

// The marked ranges of a block as "start+length".
QStringList marked(const QTextBlock& block)
{
    QStringList out;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            out.append(QStringLiteral("%1+%2").arg(r.start).arg(r.length));
    return out;
}

struct Doc {
    QTextDocument doc;
    Doc(const QStringList& blocks, const QList<int>& pieces)
    {
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        doc.setPlainText(blocks.join(QChar(0x2029)));
        for (int n : pieces) {
            const QTextBlock b = doc.findBlockByNumber(n);
            QTextCursor(b).setBlockFormat(PieceMap::withMark(b.blockFormat(), true));
        }
    }
    QTextBlock block(int n) const { return doc.findBlockByNumber(n); }
};

} // namespace

class TestMarks : public QObject {
    Q_OBJECT
private slots:
    void marksWords();
    void wordAcrossPieceBreak();
    void changeTouchesOnlyItsBlock();
    void typingAtPieceStartRemarksPieceBefore();
    void refreshIsNoChangeOfText();
};

void TestMarks::marksWords()
{
    Doc d({QStringLiteral("甲林远乙林远"), QStringLiteral("无"), QStringLiteral("林远")}, {});
    Names names;
    MarkLayer layer(&d.doc);
    layer.addSource(names.source());
    QCOMPARE(marked(d.block(0)), (QStringList{"1+2", "4+2"}));
    QCOMPARE(marked(d.block(1)), QStringList());
    QCOMPARE(marked(d.block(2)), QStringList{"0+2"});
    const QList<TextMark> at = layer.marksAt(d.block(2).position() + 1);
    QCOMPARE(at.size(), 1);
    QCOMPARE(at[0].start, d.block(2).position());
    QCOMPARE(at[0].tip, QStringLiteral("名字"));
    QVERIFY(layer.marksAt(d.block(1).position()).isEmpty());
}

void TestMarks::wordAcrossPieceBreak()
{
    // Blocks 1 and 2 continue the line of block 0: "…林" | "远…" is one word.
    Doc d({QStringLiteral("开头林"), QStringLiteral("远中间林"), QStringLiteral("远"), QStringLiteral("林")}, {1, 2});
    // The text box tells the blocks it made by their state: marking must leave it alone.
    for (QTextBlock b = d.doc.begin(); b.isValid(); b = b.next()) b.setUserState(0x2029);
    Names names;
    MarkLayer layer(&d.doc);
    layer.addSource(names.source());
    for (QTextBlock b = d.doc.begin(); b.isValid(); b = b.next()) QCOMPARE(b.userState(), 0x2029);
    QCOMPARE(marked(d.block(0)), QStringList{"2+1"});
    QCOMPARE(marked(d.block(1)), (QStringList{"0+1", "3+1"}));
    QCOMPARE(marked(d.block(2)), QStringList{"0+1"});
    // A real line break ends the word.
    QCOMPARE(marked(d.block(3)), QStringList());
    // The whole word, from one piece into the next, in document positions.
    const QList<TextMark> at = layer.marksAt(d.block(1).position());
    QCOMPARE(at.size(), 1);
    QCOMPARE(at[0].start, d.block(0).position() + 2);
    QCOMPARE(at[0].start + at[0].length, d.block(1).position() + 1);
}

void TestMarks::changeTouchesOnlyItsBlock()
{
    QStringList blocks;
    for (int i = 0; i < 200; ++i) blocks.append(QStringLiteral("第%1段林远").arg(i));
    Doc d(blocks, {});
    Names names;
    MarkLayer layer(&d.doc);
    layer.addSource(names.source());
    const int before = names.asked;
    QTextCursor c(d.block(100));
    c.insertText(QStringLiteral("林远"));
    QCOMPARE(names.asked - before, 1);
    QCOMPARE(marked(d.block(100)).size(), 2);
}

void TestMarks::typingAtPieceStartRemarksPieceBefore()
{
    Doc d({QStringLiteral("开头林"), QStringLiteral("中间")}, {1});
    Names names;
    MarkLayer layer(&d.doc);
    layer.addSource(names.source());
    QCOMPARE(marked(d.block(0)), QStringList());
    QTextCursor c(d.block(1));
    c.insertText(QStringLiteral("远"));
    QCOMPARE(marked(d.block(1)), QStringList{"0+1"});
    QTRY_COMPARE(marked(d.block(0)), QStringList{"2+1"});
    // And typing at the end of the piece before reaches into the next one.
    c.setPosition(d.block(1).position());
    c.deleteChar();
    QTRY_COMPARE(marked(d.block(0)), QStringList());
    QCOMPARE(marked(d.block(1)), QStringList());
}

void TestMarks::refreshIsNoChangeOfText()
{
    // Marks asked for anew (a list changed) are no change of the text: the box's change steps would
    // otherwise save a chapter nobody touched.
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("林远来了"));
    Names names;
    MarkLayer layer(edit.document());
    layer.addSource(names.source());
    QSignalSpy changed(&edit, &QPlainTextEdit::textChanged);
    layer.refresh();
    QCOMPARE(marked(edit.document()->firstBlock()), QStringList{"0+2"});
    QCOMPARE(changed.size(), 0);
}

QTEST_MAIN(TestMarks)
#include "test_marks.moc"
