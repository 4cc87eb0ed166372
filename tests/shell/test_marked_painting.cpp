// Paragraphs a highlighter marks, painted bit by bit as they are edited in the program's text box
// (its page layout, glyph caching and repaints from the change down) against an unmodified
// QPlainTextEdit with the same highlighter: new formats during an edit must neither leave a pixel
// different nor relay the paragraphs below. Each row is a run of edit steps; the two are compared
// after every step.
#include "editor/caretlayout.h"
#include "room/pagelayout.h"
#include "support/editsteps.h"
#include "textbox/textbox.h"
#include "textbox/textboxedit.h"
#include "toolkit/resolvedfont.h"

#include <QRegularExpression>
#include <QSyntaxHighlighter>

namespace {
// Every 青禾 with a dotted underline, as the card names are marked.
class NameMarks : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat f;
        f.setUnderlineStyle(QTextCharFormat::DotLine);
        f.setUnderlineColor(QColor(0x2f, 0x6f, 0xd0));
        for (qsizetype at = text.indexOf(u"青禾"); at >= 0; at = text.indexOf(u"青禾", at + 2))
            setFormat(int(at), 2, f);
    }
};
} // namespace

class TestMarkedPainting : public QObject {
    Q_OBJECT
private slots:
    void paintsAsQtDoes_data();
    void paintsAsQtDoes();
};

void TestMarkedPainting::paintsAsQtDoes_data()
{
    QTest::addColumn<QStringList>("steps");
    const QString beyond = QString::fromUcs4(U"\U00020000");
    QTest::newRow("typing before a mark")
        << QStringList{"key:CtrlHome", "type:写", "type:作", "key:Backspace", "key:Delete"};
    QTest::newRow("typing after a mark") << QStringList{"at:12", "type:写", "key:Backspace", "at:40", "type:作"};
    QTest::newRow("a marked paragraph gains and loses a line")
        << QStringList{"key:CtrlHome", QStringLiteral("commit:") + QStringLiteral("春风写作").repeated(8), "undo",
                       "redo", "key:Backspace"};
    QTest::newRow("a taller character before a mark")
        << QStringList{"key:CtrlHome", QStringLiteral("type:") + beyond, "key:Backspace"};
    QTest::newRow("a new paragraph before a mark") << QStringList{"key:CtrlHome", "key:Return", "key:Backspace"};
    QTest::newRow("a mark made and broken") << QStringList{"at:2", "key:Delete", "type:禾", "type:青", "key:Backspace"};
    QTest::newRow("typing at the end") << QStringList{"key:CtrlEnd", "type:青", "type:禾", "key:Backspace"};
}

void TestMarkedPainting::paintsAsQtDoes()
{
    QFETCH(QStringList, steps);
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.append(QStringLiteral("青禾第%1段，春风吹过田野，青禾在山水之间生长。").arg(i).repeated(1 + i % 3));
    const QString text = paragraphs.join(QLatin1Char('\n'));

    TextBoxEdit ours(nullptr, [](QTextDocument* doc) -> QPlainTextDocumentLayout* { return new PageLayout(doc); });
    QPlainTextEdit plain;
    TextBox box(&ours);
    new CaretLayout(&ours);
    QVERIFY(ours.repaintsFromChange());
    new NameMarks(ours.document());
    new NameMarks(plain.document());
    comparePaintedSteps(
        ours, [&box](const QString& t) { box.setText(t); }, plain, text, steps, QStringLiteral("marked"));
}

QTEST_MAIN(TestMarkedPainting)
#include "test_marked_painting.moc"
