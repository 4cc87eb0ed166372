// The open text's 字数 kept from each change's stretch equals a count of the whole text after every
// kind of edit, and what changed since the last look is the difference.
#include "editor/wordcount.h"
#include "stats/livecount.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

namespace {
// One edit: select [from, from + length) (length -1: to the end) and put text in its place; "undo"
// and "redo" as their own steps; "set" replaces the whole text.
struct Edit {
    QString op;
    int from = 0;
    int length = 0;
    QString text;
};

void run(QPlainTextEdit& box, const Edit& e)
{
    if (e.op == QLatin1String("set")) return box.setPlainText(e.text);
    if (e.op == QLatin1String("undo")) return box.undo();
    if (e.op == QLatin1String("redo")) return box.redo();
    QTextCursor c(box.document());
    const int end = box.document()->characterCount() - 1;
    c.setPosition(qMin(e.from, end));
    c.setPosition(e.length < 0 ? end : qMin(e.from + e.length, end), QTextCursor::KeepAnchor);
    c.insertText(e.text);
}
} // namespace

Q_DECLARE_METATYPE(QList<Edit>)

class TestLiveCount : public QObject {
    Q_OBJECT
private slots:
    void followsEveryEdit_data();
    void followsEveryEdit();
    void typedKeysCountAsWritten();
};

void TestLiveCount::followsEveryEdit_data()
{
    QTest::addColumn<QList<Edit>>("edits");
    const QString start = QStringLiteral("第一章 开端\n　　他说：“走吧。”\nHello 123 😀\n\n最后一段。");
    QTest::newRow("typing in a paragraph")
        << QList<Edit>{{"set", 0, 0, start}, {"put", 3, 0, "啊"}, {"put", 0, 0, "a b"}};
    QTest::newRow("typing a break") << QList<Edit>{{"set", 0, 0, start}, {"put", 5, 0, "\n新段"}};
    QTest::newRow("backspace and delete") << QList<Edit>{{"set", 0, 0, start}, {"put", 4, 1, ""}, {"put", 0, 1, ""}};
    QTest::newRow("removing across paragraphs")
        << QList<Edit>{{"set", 0, 0, start}, {"put", 2, 20, ""}, {"put", 0, 3, "x\ny\nz"}};
    QTest::newRow("replacing everything") << QList<Edit>{{"set", 0, 0, start}, {"put", 0, -1, "全新的一段\n和一段"}};
    QTest::newRow("emptying") << QList<Edit>{{"set", 0, 0, start}, {"put", 0, -1, ""}, {"put", 0, 0, "再写"}};
    QTest::newRow("undo and redo") << QList<Edit>{
        {"set", 0, 0, start}, {"put", 7, 4, "改\n动"}, {"undo"}, {"redo"}, {"undo"}};
    QTest::newRow("long paste") << QList<Edit>{{"set", 0, 0, start},
                                               {"put", 10, 0, QStringLiteral("长段落，含标点。\n").repeated(200)}};
    QTest::newRow("blanks only") << QList<Edit>{{"set", 0, 0, "  \n\t\n　"}, {"put", 1, 0, " \n "}};
    // Breaks made and taken away all over the text, one place after another far apart, more new
    // paragraphs than there is room kept for at any time.
    QList<Edit> scattered{{"set", 0, 0, QStringLiteral("段落甲乙丙。\n").repeated(60)}};
    const QString put[] = {QStringLiteral("\n"), QString(), QStringLiteral("字\n字"), QStringLiteral("写")};
    for (int i = 0; i < 300; ++i) {
        const int from = (i * 7919) % 500;
        scattered.append({"put", from, put[i % 4].isNull() ? 3 : 0, put[i % 4]});
    }
    QTest::newRow("here and there") << scattered;
}

void TestLiveCount::followsEveryEdit()
{
    QFETCH(QList<Edit>, edits);
    QPlainTextEdit box;
    LiveCount live(box.document());
    qint64 taken = 0;
    for (const Edit& e : edits) {
        run(box, e);
        const QString text = box.toPlainText();
        QCOMPARE(live.total().zi, countZi(text));
        QCOMPARE(live.total().hanzi, countZi(text, true));
        taken += live.take().zi;
        QCOMPARE(taken, countZi(text));
    }
}

void TestLiveCount::typedKeysCountAsWritten()
{
    QPlainTextEdit box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    LiveCount live(box.document());
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QStringLiteral("天地玄黄"), Qt::NoModifier);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, "ab c");
    QCOMPARE(live.take().zi, 7);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(live.take().zi, -1);
    QCOMPARE(live.total().zi, countZi(box.toPlainText()));
    QCOMPARE(live.total().hanzi, 4);
}

QTEST_MAIN(TestLiveCount)
#include "test_livecount.moc"
