// What a keystroke in the real main window redoes besides its own change: the status panels show
// the new caret status without laying out the status bar or the window again, drawn at a pace while
// keys keep coming; the paragraph being typed in and its neighbours keep their shaped glyphs while
// paragraphs left behind, or too long ones, do not; and the text is shaped in the installed faces
// that draw it, whatever face was asked.
#include "editor/caretlayout.h"
#include "editor/editing.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/eventcounter.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBackingStore>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

const QString kChapter = QStringLiteral("Book/书/章.txt");

struct Window : WindowFixture {

    explicit Window(const QString& chapterText, const QList<std::pair<QString, QString>>& settings = {})
    {
        folder.write(kChapter, gbk(chapterText));
        Config config(folder.app());
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
        for (const auto& [key, value] : settings) config.WriteConfig(key, value);
        WindowDriver::start(w, folder.app(), prompts);
    }
    void caretTo(int position) const
    {
        QTextCursor c = text1()->textCursor();
        c.setPosition(position);
        text1()->setTextCursor(c);
    }
    // The numbers of the paragraphs that keep their glyphs.
    QList<int> kept() const
    {
        QList<int> numbers;
        for (QTextBlock b = text1()->document()->firstBlock(); b.isValid(); b = b.next())
            if (b.layout()->cacheEnabled()) numbers.append(b.blockNumber());
        return numbers;
    }
};

// Glyphs that draw nothing (index 0, the face's missing glyph) when text is shaped in font.
int missingGlyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) ++missing;
    return missing;
}

// The faces, in lower case, that draw text in font.
QStringList facesDrawing(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces.append(run.rawFont().familyName().toLower());
    faces.sort();
    return faces;
}

} // namespace

class TestKeystrokeWork : public QObject {
    Q_OBJECT
private slots:
    void panelsFollowWithoutLayingOutAgain_data();
    void panelsFollowWithoutLayingOutAgain();
    void panelsDrawnAtAPaceWhileTyping();
    void caretParagraphKeepsItsGlyphs();
    void longParagraphKeepsNothing();
    void textShapedInInstalledFaces_data();
    void textShapedInInstalledFaces();
    void noCharacterLosesItsFace_data();
    void noCharacterLosesItsFace();
};

void TestKeystrokeWork::panelsFollowWithoutLayingOutAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("total");
    // How often the caret status is worked out: once per change of the text, not again at the
    // key's release (Enter's release adds the indent, a change of its own).
    QTest::addColumn<int>("workedOut");
    // The chapter "第一行\r\n第二行" with the caret at its end.
    QTest::newRow("letter") << "a"
                            << "行：2 列：5"
                            << "总长度：9" << 1;
    QTest::newRow("Chinese key") << "中"
                                 << "行：2 列：5"
                                 << "总长度：9" << 1;
    QTest::newRow("input method, two characters") << "commit"
                                                  << "行：2 列：6"
                                                  << "总长度：10" << 1;
    QTest::newRow("Backspace") << "backspace"
                               << "行：2 列：3"
                               << "总长度：7" << 1;
    // No change of the text: the release shows where the caret went.
    QTest::newRow("Left") << "left"
                          << "行：2 列：3"
                          << "总长度：8" << 1;
    QTest::newRow("Enter") << "enter"
                           << "行：3 列：5"
                           << "总长度：14" << 2;
}

void TestKeystrokeWork::panelsFollowWithoutLayingOutAgain()
{
    QFETCH(QString, how);
    QFETCH(QString, line);
    QFETCH(QString, total);
    QFETCH(int, workedOut);
    Window t(QStringLiteral("第一行\r\n第二行"));
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.caretTo(t.text1()->document()->characterCount() - 1);
    QTest::keyClick(t.text1(), Qt::Key_End);
    QCOMPARE(t.panel(1), QStringLiteral("行：2 列：4"));
    QCoreApplication::processEvents();

    EventCounter requests(QEvent::LayoutRequest);
    t.w->installEventFilter(&requests);
    t.w->statusBar()->installEventFilter(&requests);
    QSignalSpy statuses(t.w->findChild<Editing*>(), &Editing::caretStatusChanged);
    if (how == QLatin1String("commit")) {
        QInputMethodEvent e;
        e.setCommitString(QStringLiteral("写作"));
        QCoreApplication::sendEvent(t.text1(), &e);
    } else if (how == QLatin1String("backspace")) {
        QTest::keyClick(t.text1(), Qt::Key_Backspace);
    } else if (how == QLatin1String("left")) {
        QTest::keyClick(t.text1(), Qt::Key_Left);
    } else if (how == QLatin1String("enter")) {
        QTest::keyClick(t.text1(), Qt::Key_Return);
    } else {
        QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, how, Qt::NoModifier);
    }
    QCOMPARE(t.panel(1), line);
    QCOMPARE(t.panel(3), total);
    QCOMPARE(statuses.count(), workedOut);
    QCoreApplication::processEvents();
    QCOMPARE(requests.count, 0);
}

void TestKeystrokeWork::panelsDrawnAtAPaceWhileTyping()
{
    Window t(QStringLiteral("第一行\r\n第二行"));
    QVERIFY(WindowDriver::showFocused(*t.w));
    QTest::keyClick(t.text1(), Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(300);
    EventCounter paints(QEvent::Paint);
    QLabel* line = t.statusPanel(1);
    line->installEventFilter(&paints);
    // What the window holds where the panel is: what the author sees.
    const auto shown = [&t, line] {
        QBackingStore* store = t.w->backingStore();
        auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
        return image ? image->copy(QRect(line->mapTo(t.w.get(), QPoint(0, 0)), line->size())) : QImage();
    };
    // Keys as fast as a typist's, each one handled and drawn before the next, as the event loop does.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(t.text1(), Qt::Key_A);
        // The text is new at once for whoever reads it.
        QCOMPARE(t.panel(1), QStringLiteral("行：2 列：%1").arg(5 + i));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QVERIFY2(paints.count > 0 && paints.count < 8, qPrintable(QString::number(paints.count)));
    // Once the keys stop, the last text is drawn, and then nothing more.
    QTest::qWait(300);
    const int drawn = paints.count;
    QTest::qWait(300);
    QCOMPARE(paints.count, drawn);
    QCOMPARE(shown(), line->grab().toImage().convertToFormat(shown().format()));
    // A key after a pause is drawn at once.
    QTest::keyClick(t.text1(), Qt::Key_B);
    QCoreApplication::processEvents();
    QCOMPARE(shown(), line->grab().toImage().convertToFormat(shown().format()));
}

void TestKeystrokeWork::caretParagraphKeepsItsGlyphs()
{
    // Far more paragraphs than a screen holds.
    QStringList paragraphs;
    for (int i = 0; i < 300; ++i) paragraphs.append(QStringLiteral("第%1段").arg(i));
    Window t(paragraphs.join(QStringLiteral("\r\n")));
    QVERIFY(WindowDriver::showFocused(*t.w));
    const int last = t.text1()->document()->blockCount() - 1;
    t.caretTo(0);
    QTest::keyClick(t.text1(), Qt::Key_End);
    QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, QStringLiteral("文"), Qt::NoModifier);
    // The caret's paragraphs and the ones on screen down to its bottom, which a change that moves
    // the lines below it repaints.
    const QRect shown = t.text1()->viewport()->rect();
    const int bottom = t.text1()->cursorForPosition(shown.bottomLeft()).blockNumber();
    QVERIFY(bottom > 2 && bottom < last - 2);
    QTRY_VERIFY(t.kept().contains(0) && t.kept().contains(1) && t.kept().contains(bottom));
    QVERIFY(!t.kept().contains(last));
    // At the end, the paragraphs left behind at the start let go.
    QTest::keyClick(t.text1(), Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY(t.kept().contains(last) && t.kept().contains(last - 1) && !t.kept().contains(0));
    for (const int n : t.kept()) QVERIFY2(n > bottom, qPrintable(QString::number(n)));
    // A new paragraph (its indent included), then joining it back and typing on with Backspace.
    QTest::keyClick(t.text1(), Qt::Key_Return);
    QVERIFY(t.box().text().endsWith(QStringLiteral("第299段\r\n    ")));
    QTRY_VERIFY(t.kept().contains(last + 1) && t.kept().contains(last));
    for (int i = 0; i < 6; ++i) QTest::keyClick(t.text1(), Qt::Key_Backspace);
    QVERIFY(t.box().text().endsWith(QStringLiteral("第298段\r\n第299")));
    QTRY_VERIFY(t.kept().contains(last) && !t.kept().contains(last + 1));
    QCOMPARE(t.kept().last(), last);
}

// A line far longer than a screen shows in pieces of a few thousand characters: the pieces around
// the caret keep their glyphs like short paragraphs, and the rest of the line keeps none.
void TestKeystrokeWork::longParagraphKeepsNothing()
{
    const QString longOne(CaretLayout::kMaxKeptLength + 10, QChar(u'长'));
    Window t(QStringLiteral("短段\r\n") + longOne + QStringLiteral("\r\n短段"));
    QVERIFY(WindowDriver::showFocused(*t.w));
    const int last = t.text1()->document()->blockCount() - 1;
    QVERIFY(last > 3);
    t.caretTo(1);
    QTest::keyClick(t.text1(), Qt::Key_Right);
    QTRY_COMPARE(t.kept(), (QList<int>{0, 1}));
    QTest::keyClick(t.text1(), Qt::Key_Down);
    QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, QStringLiteral("文"), Qt::NoModifier);
    QCOMPARE(t.text1()->textCursor().blockNumber(), 1);
    QTRY_COMPARE(t.kept(), (QList<int>{0, 1, 2}));
    QTest::keyClick(t.text1(), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(t.kept(), (QList<int>{last - 1, last}));
    for (QTextBlock b = t.text1()->document()->firstBlock(); b.isValid(); b = b.next())
        QVERIFY(b.length() <= CaretLayout::kMaxKeptLength);
}

void TestKeystrokeWork::textShapedInInstalledFaces_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("face");
    QTest::newRow("no font set") << ""
                                 << "";
    QTest::newRow("宋体 from a Windows settings file") << "stored"
                                                       << "宋体";
    QTest::newRow("宋体 chosen in the font dialog") << "dialog"
                                                    << "宋体";
    QTest::newRow("a generic face chosen") << "dialog"
                                           << "Serif";
}

void TestKeystrokeWork::textShapedInInstalledFaces()
{
    QFETCH(QString, how);
    QFETCH(QString, face);
    const QString sample = QStringLiteral("中文，abc。123“写作”");
    QList<std::pair<QString, QString>> settings;
    if (how == QLatin1String("stored"))
        settings = {{QStringLiteral("字体"), face}, {QStringLiteral("字号"), QStringLiteral("10.5")}};
    Window t(sample, settings);
    if (how == QLatin1String("dialog")) {
        QFont chosen(face);
        chosen.setPointSizeF(12);
        t.prompts.fontAnswers.append(FontChoice{chosen, QColor(Qt::black)});
        t.w->action(QStringLiteral("mFont"))->trigger();
    }
    const QFont asked = t.text1()->font();
    const QFont shaped = t.text1()->document()->defaultFont();
    // The box's own font reads as chosen; it is the one stored.
    if (!face.isEmpty()) QCOMPARE(asked.family(), face);
    QCOMPARE(shaped.pointSizeF(), asked.pointSizeF());
    // Named by the face that draws its Latin text, then the one that draws its Chinese.
    QStringList named;
    for (const QString& f : shaped.families()) {
        QVERIFY2(QFontDatabase::families().contains(f, Qt::CaseInsensitive), qPrintable(f));
        named.append(f.toLower());
    }
    QVERIFY(named.size() <= 2);
    QCOMPARE(named.value(0), QFontInfo(asked).family().toLower());
    QCOMPARE(named.last(), facesDrawing(QStringLiteral("中"), asked).value(0));
    // The same faces draw the text as fallback from the asked font would.
    QCOMPARE(facesDrawing(sample, shaped), facesDrawing(sample, asked));
}

// Naming the faces must not cost a character the face that fallback would have found for it: those
// beyond the Basic Multilingual Plane, which neither named face has, above all.
void TestKeystrokeWork::noCharacterLosesItsFace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::newRow("U+20000, a stored 宋体") << QString::fromUcs4(U"\U00020000") << "宋体";
    QTest::newRow("U+2A6D6, a stored 宋体") << QString::fromUcs4(U"\U0002A6D6") << "宋体";
    QTest::newRow("U+20000 among hanzi, a generic face") << QString::fromUcs4(U"写\U00020000作") << "Serif";
    QTest::newRow("punctuation") << QStringLiteral("，。、；：？！“”‘’（）《》「」…—") << "宋体";
    QTest::newRow("Latin") << QStringLiteral("Chapter 12: \"Well,\" she said.") << "宋体";
}

void TestKeystrokeWork::noCharacterLosesItsFace()
{
    QFETCH(QString, text);
    QFETCH(QString, face);
    Window t(QStringLiteral("第一段"),
             {{QStringLiteral("字体"), face}, {QStringLiteral("字号"), QStringLiteral("12")}});
    const QFont asked = t.text1()->font();
    if (missingGlyphs(text, asked) > 0) QSKIP("No installed face draws these characters");
    QCOMPARE(missingGlyphs(text, t.text1()->document()->defaultFont()), 0);
    // And so the editor draws them.
    t.text1()->setPlainText(text);
    const QTextDocument* doc = t.text1()->document();
    doc->documentLayout()->blockBoundingRect(doc->firstBlock()); // lays the paragraph out
    const QTextLayout* layout = doc->firstBlock().layout();
    QVERIFY(layout->lineCount() > 0);
    int missing = 0;
    for (const QGlyphRun& run : layout->glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) ++missing;
    QCOMPARE(missing, 0);
}

QTEST_MAIN(TestKeystrokeWork)
#include "test_keystroke_work.moc"
