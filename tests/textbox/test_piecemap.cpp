// The map of breaks between pieces follows each change of the document from the change's own
// range: after inserting, removing, marking, unmarking, undoing and redoing across marked blocks it
// holds what a walk over every block finds.
#include "textbox/piecemap.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {

// A document of ten blocks "b0".."b9" whose breaks before the blocks marked are between pieces,
// and a map that follows it from its change signals.
struct Followed {
    QTextDocument doc;
    PieceMap map;
    int blocks = 0;

    explicit Followed(const QList<int>& marked)
    {
        // The document reports changes only to a layout, as the editor's has.
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        QStringList lines;
        for (int i = 0; i < 10; ++i) lines.append(QStringLiteral("b%1").arg(i));
        doc.setPlainText(lines.join(QLatin1Char('\n')));
        doc.setUndoRedoEnabled(false);
        for (const int n : marked) mark(n, true);
        doc.setUndoRedoEnabled(true);
        map.rebuild(&doc);
        blocks = doc.blockCount();
        QObject::connect(&doc, &QTextDocument::contentsChange, &doc, [this](int pos, int, int added) {
            const int count = doc.blockCount();
            map.changed(&doc, pos, added, count - blocks);
            blocks = count;
        });
    }
    void mark(int n, bool piece)
    {
        const QTextBlock b = doc.findBlockByNumber(n);
        QTextCursor(b).setBlockFormat(PieceMap::withMark(b.blockFormat(), piece));
    }
    int at(int block, int column) const { return doc.findBlockByNumber(block).position() + column; }
    QList<int> walked() const
    {
        PieceMap fresh;
        fresh.rebuild(&doc);
        return QList<int>(fresh.blocks().begin(), fresh.blocks().end());
    }
    QList<int> followed() const { return QList<int>(map.blocks().begin(), map.blocks().end()); }
};

} // namespace

class TestPieceMap : public QObject {
    Q_OBJECT
private slots:
    void followsChanges_data();
    void followsChanges();
    void countsBreaksUpTo();
};

void TestPieceMap::followsChanges_data()
{
    QTest::addColumn<QString>("op");
    // Block and column of the change's start and end, and the text put in.
    QTest::addColumn<int>("fromBlock");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("toBlock");
    QTest::addColumn<int>("toColumn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected");

    // Marked before: 3, 4, 8.
    QTest::newRow("typing inside a block") << "insert" << 5 << 1 << 5 << 1 << "x" << QList<int>{3, 4, 8};
    QTest::newRow("Enter before the marked ones") << "insert" << 1 << 1 << 1 << 1 << "\n" << QList<int>{4, 5, 9};
    // The block split off takes the format of the one it came from, the mark included.
    QTest::newRow("Enter in a marked block") << "insert" << 3 << 1 << 3 << 1 << "\n" << QList<int>{3, 4, 5, 9};
    QTest::newRow("Enter at the start of a marked block") << "insert" << 4 << 0 << 4 << 0 << "\n"
                                                          << QList<int>{3, 4, 5, 9};
    QTest::newRow("Enter after the last block") << "insert" << 9 << 2 << 9 << 2 << "\n" << QList<int>{3, 4, 8};
    QTest::newRow("three lines pasted") << "insert" << 0 << 0 << 0 << 0 << "x\ny\nz\n" << QList<int>{6, 7, 11};
    QTest::newRow("removing a marked break") << "remove" << 3 << 2 << 4 << 0 << "" << QList<int>{3, 7};
    QTest::newRow("removing across marked blocks") << "remove" << 2 << 1 << 5 << 1 << "" << QList<int>{5};
    QTest::newRow("removing from a marked block to the end") << "remove" << 4 << 1 << 9 << 2 << "" << QList<int>{3, 4};
    QTest::newRow("removing everything") << "remove" << 0 << 0 << 9 << 2 << "" << QList<int>{};
    QTest::newRow("removed blocks taken back") << "undo" << 2 << 1 << 5 << 1 << "" << QList<int>{3, 4, 8};
    QTest::newRow("removal done again") << "redo" << 2 << 1 << 5 << 1 << "" << QList<int>{5};
    QTest::newRow("Enter taken back") << "undo" << 1 << 1 << 1 << 1 << "\n" << QList<int>{3, 4, 8};
    QTest::newRow("a block marked") << "mark" << 6 << 0 << 6 << 0 << "" << QList<int>{3, 4, 6, 8};
    QTest::newRow("a block unmarked") << "unmark" << 4 << 0 << 4 << 0 << "" << QList<int>{3, 8};
    QTest::newRow("marking taken back") << "mark undo" << 6 << 0 << 6 << 0 << "" << QList<int>{3, 4, 8};
    QTest::newRow("unmarking taken back") << "unmark undo" << 4 << 0 << 4 << 0 << "" << QList<int>{3, 4, 8};
    QTest::newRow("replacing lines across a mark") << "insert" << 7 << 1 << 9 << 1 << "p\nq\nr\ns" << QList<int>{3, 4};
    QTest::newRow("the whole text set anew") << "set" << 0 << 0 << 0 << 0 << "a\nb" << QList<int>{};
}

void TestPieceMap::followsChanges()
{
    QFETCH(QString, op);
    QFETCH(int, fromBlock);
    QFETCH(int, fromColumn);
    QFETCH(int, toBlock);
    QFETCH(int, toColumn);
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    Followed f({3, 4, 8});
    QTextCursor c(&f.doc);
    c.setPosition(f.at(fromBlock, fromColumn));
    c.setPosition(f.at(toBlock, toColumn), QTextCursor::KeepAnchor);
    if (op == QLatin1String("insert")) {
        c.insertText(text);
    } else if (op == QLatin1String("remove") || op == QLatin1String("undo") || op == QLatin1String("redo")) {
        if (text.isEmpty()) c.removeSelectedText();
        else c.insertText(text);
        if (op != QLatin1String("remove")) f.doc.undo();
        if (op == QLatin1String("redo")) f.doc.redo();
    } else if (op.startsWith(QLatin1String("mark")) || op.startsWith(QLatin1String("unmark"))) {
        f.mark(fromBlock, op.startsWith(QLatin1String("mark")));
        if (op.endsWith(QLatin1String("undo"))) f.doc.undo();
    } else if (op == QLatin1String("set")) {
        f.doc.setPlainText(text);
    }
    QCOMPARE(f.walked(), expected);
    QCOMPARE(f.followed(), expected);
}

void TestPieceMap::countsBreaksUpTo()
{
    Followed f({3, 4, 8});
    QCOMPARE(f.map.upTo(0), 0);
    QCOMPARE(f.map.upTo(2), 0);
    QCOMPARE(f.map.upTo(3), 1);
    QCOMPARE(f.map.upTo(7), 2);
    QCOMPARE(f.map.upTo(9), 3);
    QVERIFY(f.map.contains(4));
    QVERIFY(!f.map.contains(5));
    // The first block never follows a break.
    f.mark(0, true);
    QCOMPARE(f.followed(), (QList<int>{3, 4, 8}));
}

QTEST_MAIN(TestPieceMap)
#include "test_piecemap.moc"
