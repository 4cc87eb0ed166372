// Differences between two versions: paragraphs first, then characters inside changed paragraphs.
#include "history/textdiff.h"

#include <QtTest>

class TestTextDiff : public QObject {
    Q_OBJECT
private slots:
    void marksWhatChanged_data();
    void marksWhatChanged();
    void partsRebuildTheNewText();
};

// Parts written as "oldPos,oldLen,newPos,newLen" joined by ";".
static QString shown(const TextDiff& d)
{
    QStringList out;
    for (const DiffPart& p : d.parts)
        out << QStringLiteral("%1,%2,%3,%4").arg(p.oldPos).arg(p.oldLen).arg(p.newPos).arg(p.newLen);
    // No parts give an empty string, which the "same" row expects as QString().
    return out.join(u';');
}

void TestTextDiff::marksWhatChanged_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::newRow("same") << QStringLiteral("春风又绿江南岸") << QStringLiteral("春风又绿江南岸") << QString() << 0
                          << 0;
    // "第一段。\n" takes 5 units and "春风又" 3 more, so the changed 绿 sits at 8 in both texts.
    QTest::newRow("one character inside a paragraph")
        << QStringLiteral("第一段。\n春风又绿江南岸。\n第三段。")
        << QStringLiteral("第一段。\n春风又到江南岸。\n第三段。") << QStringLiteral("8,1,8,1") << 1 << 1;
    // "乙。\n" is inserted at 3 with length 3. It counts as 2 added because the newline is not
    // counted.
    QTest::newRow("paragraph added") << QStringLiteral("甲。\n丙。") << QStringLiteral("甲。\n乙。\n丙。")
                                     << QStringLiteral("3,0,3,3") << 2 << 0;
    QTest::newRow("paragraph removed") << QStringLiteral("甲。\n乙。\n丙。") << QStringLiteral("甲。\n丙。")
                                       << QStringLiteral("3,3,3,0") << 0 << 2;
    // 他→她 and 门→窗 are apart, so they give two parts, at 0 and 3, not one part spanning both.
    QTest::newRow("two places in one paragraph")
        << QStringLiteral("他推开门，雪落了一地。") << QStringLiteral("她推开窗，雪落了一地。")
        << QStringLiteral("0,1,0,1;3,1,3,1") << 2 << 2;
    // The six inserted units are spaces, a newline and 乙. Only 乙 counts as added.
    QTest::newRow("blanks are not counted")
        << QStringLiteral("甲") << QStringLiteral("甲  \n  乙") << QStringLiteral("1,0,1,6") << 1 << 0;
    QTest::newRow("from nothing") << QString() << QStringLiteral("一二三") << QStringLiteral("0,0,0,3") << 3 << 0;
    // 𠀀 takes two UTF-16 units in newLen but counts as one added character.
    QTest::newRow("surrogate pair counts one")
        << QStringLiteral("甲") << QStringLiteral("甲𠀀") << QStringLiteral("1,0,1,2") << 1 << 0;
}

void TestTextDiff::marksWhatChanged()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, parts);
    QFETCH(int, added);
    QFETCH(int, removed);
    const TextDiff d = diffTexts(before, after);
    QCOMPARE(shown(d), parts);
    QCOMPARE(d.added, added);
    QCOMPARE(d.removed, removed);
}

void TestTextDiff::partsRebuildTheNewText()
{
    // Many scattered edits in a long text: applying the parts to the old text gives the new one.
    QString before;
    for (int i = 0; i < 2000; ++i) before += QStringLiteral("第%1段，春风又绿江南岸，明月何时照我还。\n").arg(i);
    QString after = before;
    QRandomGenerator random(7);
    for (int k = 0; k < 60; ++k) {
        // at is drawn from the current length. A removal near the end drops fewer than 5 units,
        // because QString::remove stops at the end.
        const qsizetype at = random.bounded(after.size());
        if (k % 3 == 0) after.remove(at, 5);
        else if (k % 3 == 1) after.insert(at, QStringLiteral("新添的字"));
        else after[at] = u'改';
    }
    const TextDiff d = diffTexts(before, after);
    QVERIFY(!d.parts.isEmpty());
    QString rebuilt;
    // oldAt marks the end in the old text of the last part applied.
    qsizetype oldAt = 0;
    for (const DiffPart& p : d.parts) {
        QVERIFY(p.oldPos >= oldAt);
        // Parts come in order without overlap, and the unchanged run before each part is equally
        // long in both texts, so old and new positions stay in step.
        QCOMPARE(p.oldPos - oldAt, p.newPos - rebuilt.size());
        rebuilt += before.mid(oldAt, p.oldPos - oldAt);
        rebuilt += after.mid(p.newPos, p.newLen);
        oldAt = p.oldPos + p.oldLen;
    }
    // The old text after the last part carries over unchanged.
    rebuilt += before.mid(oldAt);
    QCOMPARE(rebuilt, after);
}

QTEST_APPLESS_MAIN(TestTextDiff)
#include "test_textdiff.moc"
