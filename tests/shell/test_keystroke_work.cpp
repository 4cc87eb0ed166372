// What a keystroke in the real main window redoes besides its own change: the status panels show
// the new caret status without laying out the status bar or the window again, and the paragraph
// being typed in keeps its shaped glyphs while a paragraph left behind, or one too long, does not.
#include "editor/caretlayout.h"
#include "settings/config.h"
#include "shell/fmwt.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

const QString kChapter = QStringLiteral("Book/书/章.txt");

// Counts the layout requests that reach the watched widgets.
struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

struct Window {
    TestFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<Fmwt> w;

    explicit Window(const QString& chapterText)
    {
        folder.write(kChapter, gbk(chapterText));
        Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
        WindowDriver::start(w, folder.app(), prompts);
    }
    QPlainTextEdit* text1() const { return w->text1(); }
    QString panel(int i) const { return w->panel(i)->text(); }
    void caretTo(int position) const
    {
        QTextCursor c = text1()->textCursor();
        c.setPosition(position);
        text1()->setTextCursor(c);
    }
    bool keptAt(int blockNumber) const
    {
        return text1()->document()->findBlockByNumber(blockNumber).layout()->cacheEnabled();
    }
    int keptCount() const
    {
        int n = 0;
        for (QTextBlock b = text1()->document()->firstBlock(); b.isValid(); b = b.next())
            if (b.layout()->cacheEnabled()) ++n;
        return n;
    }
};

} // namespace

class TestKeystrokeWork : public QObject {
    Q_OBJECT
private slots:
    void panelsFollowWithoutLayingOutAgain_data();
    void panelsFollowWithoutLayingOutAgain();
    void caretParagraphKeepsItsGlyphs();
    void longParagraphKeepsNothing();
};

void TestKeystrokeWork::panelsFollowWithoutLayingOutAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("total");
    // The chapter "第一行\r\n第二行" with the caret at its end.
    QTest::newRow("letter") << "a"
                            << "行：2 列：5"
                            << "总长度：9";
    QTest::newRow("Chinese key") << "中"
                                 << "行：2 列：5"
                                 << "总长度：9";
    QTest::newRow("input method, two characters") << "commit"
                                                  << "行：2 列：6"
                                                  << "总长度：10";
    QTest::newRow("Backspace") << "backspace"
                               << "行：2 列：3"
                               << "总长度：7";
    QTest::newRow("Enter") << "enter"
                           << "行：3 列：5"
                           << "总长度：14";
}

void TestKeystrokeWork::panelsFollowWithoutLayingOutAgain()
{
    QFETCH(QString, how);
    QFETCH(QString, line);
    QFETCH(QString, total);
    Window t(QStringLiteral("第一行\r\n第二行"));
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.caretTo(t.text1()->document()->characterCount() - 1);
    QTest::keyClick(t.text1(), Qt::Key_End);
    QCOMPARE(t.panel(1), QStringLiteral("行：2 列：4"));
    QCoreApplication::processEvents();

    LayoutRequests requests;
    t.w->installEventFilter(&requests);
    t.w->statusBar()->installEventFilter(&requests);
    if (how == QLatin1String("commit")) {
        QInputMethodEvent e;
        e.setCommitString(QStringLiteral("写作"));
        QCoreApplication::sendEvent(t.text1(), &e);
    } else if (how == QLatin1String("backspace")) {
        QTest::keyClick(t.text1(), Qt::Key_Backspace);
    } else if (how == QLatin1String("enter")) {
        QTest::keyClick(t.text1(), Qt::Key_Return);
    } else {
        QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, how, Qt::NoModifier);
    }
    QCOMPARE(t.panel(1), line);
    QCOMPARE(t.panel(3), total);
    QCoreApplication::processEvents();
    QCOMPARE(requests.count, 0);
}

void TestKeystrokeWork::caretParagraphKeepsItsGlyphs()
{
    Window t(QStringLiteral("第一段\r\n第二段\r\n第三段"));
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.caretTo(0);
    QTest::keyClick(t.text1(), Qt::Key_End);
    QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, QStringLiteral("文"), Qt::NoModifier);
    QVERIFY(t.keptAt(0));
    QCOMPARE(t.keptCount(), 1);
    // Down to the next paragraph: only that one keeps its glyphs.
    QTest::keyClick(t.text1(), Qt::Key_Down);
    QVERIFY(t.keptAt(1));
    QCOMPARE(t.keptCount(), 1);
    // A new paragraph (its indent included), then joining it back and typing on with Backspace.
    QTest::keyClick(t.text1(), Qt::Key_End);
    QTest::keyClick(t.text1(), Qt::Key_Return);
    QCOMPARE(t.w->textBox().Text(), QStringLiteral("第一段文\r\n第二段\r\n    \r\n第三段"));
    for (int i = 0; i < 6; ++i) QTest::keyClick(t.text1(), Qt::Key_Backspace);
    QCOMPARE(t.w->textBox().Text(), QStringLiteral("第一段文\r\n第二\r\n第三段"));
    QVERIFY(t.keptAt(1));
    QCOMPARE(t.keptCount(), 1);
}

void TestKeystrokeWork::longParagraphKeepsNothing()
{
    const QString longOne(CaretLayout::kMaxKeptLength + 10, QChar(u'长'));
    Window t(QStringLiteral("短段\r\n") + longOne);
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.caretTo(1);
    QTest::keyClick(t.text1(), Qt::Key_Right);
    QVERIFY(t.keptAt(0));
    QTest::keyClick(t.text1(), Qt::Key_Down);
    QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, QStringLiteral("文"), Qt::NoModifier);
    QCOMPARE(t.text1()->textCursor().blockNumber(), 1);
    QCOMPARE(t.keptCount(), 0);
}

QTEST_MAIN(TestKeystrokeWork)
#include "test_keystroke_work.moc"
