// The page look's text box repaints only what an edit changed, yet must show what a repaint of the
// whole viewport shows: after every edit step the pixels the partial repaints left are compared with
// those of a full repaint. The page's own line breaks (a first-line indent narrows the first line)
// are not Qt's, and a key must not be judged by the lines Qt laid out before the page's.
#include "room/pagelayout.h"
#include "support/editsteps.h"
#include "textbox/textbox.h"
#include "textbox/textboxedit.h"

#include <QtTest>

class TestPagePainting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void partialRepaintsShowTheWhole_data();
    void partialRepaintsShowTheWhole();
};

void TestPagePainting::initTestCase()
{
    // A steady caret, drawn nowhere, so that only the text is compared.
    QApplication::setCursorFlashTime(0);
}

void TestPagePainting::partialRepaintsShowTheWhole_data()
{
    QTest::addColumn<double>("lineFactor");
    QTest::addColumn<double>("paragraphLines");
    QTest::addColumn<int>("indentChars");
    QTest::addColumn<QStringList>("steps");
    QStringList letters{"key:CtrlHome"};
    for (const QChar c : QStringLiteral("写iimW写lm")) letters.append(QStringLiteral("type:") + c);
    // As many characters typed at a paragraph's start as the indent is wide: Qt's own lines for the
    // new text then start where the page's lines started before, shifted by what was typed.
    QTest::newRow("indent of one, one character at the start") << 1.0 << 0.0 << 1 << letters;
    QTest::newRow("indent of two, two characters committed at the start")
        << 1.0 << 0.0 << 2 << QStringList{"key:CtrlHome", "commit:写作", "commit:写作"};
    QTest::newRow("spaced lines and paragraphs")
        << 1.5 << 0.5 << 2 << QStringList{"key:CtrlHome", "type:写", "line:2", "type:i", "type:写"};
    QTest::newRow("plain page") << 1.0 << 0.0 << 0 << letters;
    QTest::newRow("pinyin at the start, indent of one")
        << 1.0 << 0.0 << 1
        << QStringList{"key:CtrlHome", "preedit:x", "preedit:xie", "commit:写", "preedit:z", "commit:作"};
}

void TestPagePainting::partialRepaintsShowTheWhole()
{
    QFETCH(double, lineFactor);
    QFETCH(double, paragraphLines);
    QFETCH(int, indentChars);
    QFETCH(QStringList, steps);
    TextBoxEdit e(nullptr, [](QTextDocument* doc) -> QPlainTextDocumentLayout* { return new PageLayout(doc); });
    TextBox box(&e);
    QFont font = e.font();
    font.setPointSize(12);
    e.setFont(font);
    e.setCursorWidth(0);
    e.resize(420, 300);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QVERIFY(e.repaintsFromChange());
    auto* page = qobject_cast<PageLayout*>(e.document()->documentLayout());
    QVERIFY(page);
    page->setSpacing(lineFactor, paragraphLines, indentChars, e.font());
    box.setText(QStringLiteral("春风吹过田野，青禾在山水之间生长。").repeated(8)
                + QStringLiteral("\r\n第二段，春风。"));
    settle();
    for (const QString& s : steps) {
        editStep(&e, s);
        settle();
        const QImage partial = painted(&e);
        e.viewport()->update();
        settle();
        const QImage whole = painted(&e);
        QVERIFY(!whole.isNull());
        if (partial != whole) {
            partial.save(QDir::temp().filePath(QStringLiteral("page-partial.png")));
            whole.save(QDir::temp().filePath(QStringLiteral("page-whole.png")));
        }
        QVERIFY2(partial == whole, qPrintable(QStringLiteral("after ") + s));
    }
}

QTEST_MAIN(TestPagePainting)
#include "test_page_painting.moc"
