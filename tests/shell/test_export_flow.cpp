// Exporting from the real main window: the 文件 menu by its keys and the tree popup by the mouse,
// the questions and their remembered answers, pending text saved into the export, a target that
// exists or lies in a shelf, a long export cancelled with Esc in its progress window, and names
// holding '&' or markup shown as written in the real boxes.
#include "book/exportcommand.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

namespace {
struct Window : WindowFixture {

    Window()
    {
        folder.write(QStringLiteral("Book/长河/第一卷/第一章.txt"), gbk(QStringLiteral("　　天亮了。\r\n")));
        folder.write(QStringLiteral("Book/长河/第一卷/第二章.txt"), gbk(QStringLiteral("第二章的字")));
        folder.write(QStringLiteral("Book/长河/第三章.txt"), gbk(QStringLiteral("尾声")));
        folder.mkdir(QStringLiteral("out"));
    }
    ~Window()
    {
        if (w) w->hide();
    }
    // A left click on a node, as the author selects it.
    void click(const QString& fullPath)
    {
        WindowDriver::click(*w, fullPath);
        QCOMPARE(tree()->currentItem(), WindowDriver::node(*w, fullPath));
    }
    // 文件 by Alt+F, then 导出 by its letter E, each key pressed and released.
    void exportFromFileMenu()
    {
        QVERIFY(WindowDriver::showFocused(*w));
        QTest::keyClick(text1(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget(), menu(QStringLiteral("mFile")));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_E);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // A right click on the node opens the tree popup; a left click on 导出 in it.
    void exportFromTreePopup(const QString& fullPath)
    {
        QTreeWidgetItem* item = WindowDriver::node(*w, fullPath);
        QVERIFY(item);
        const QPoint at = tree()->visualItemRect(item).center();
        QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, at);
        QMenu* popup = menu(QStringLiteral("mNewc"));
        QTRY_VERIFY(popup->isVisible());
        QAction* item2 = w->action(QStringLiteral("nExport"));
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item2).center());
        QTRY_VERIFY(!popup->isVisible());
    }
    QStringList asked(const QString& kind) const
    {
        QStringList out;
        for (const auto& a : prompts.asked)
            if (a.kind == kind) out << a.text;
        return out;
    }
    QStringList outFiles() const
    {
        return QDir(folder.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    }
};

// The real boxes; only the file dialog, the platform's own, is answered with a path.
struct RealBoxes : QtPrompts {
    QString target;
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return target; }
};

// A button's text as Qt shows it: '&' before a character marks a shortcut and is not shown.
QString shownCaption(const QString& text)
{
    QAction a(text);
    return a.iconText();
}

// A chapter's worth of made-up hanzi in lines of eighty.
QByteArray longChapter(int seed, int lines)
{
    QRandomGenerator random(seed);
    QString s;
    s.reserve(lines * 83);
    for (int i = 0; i < lines; ++i) {
        for (int k = 0; k < 80; ++k) s += QChar(char16_t(0x4e00 + random.bounded(3000)));
        s += QStringLiteral("。\r\n");
    }
    return gbk(s);
}
} // namespace

class TestExportFlow : public QObject {
    Q_OBJECT
private slots:
    void fileMenuExportsBookWithPendingText();
    void treePopupExportsEpubAskingTitleOnce();
    void existingTargetIsReplacedOnlyWhenAsked_data();
    void existingTargetIsReplacedOnlyWhenAsked();
    void targetInsideShelfIsRefused();
    void escInProgressWindowLeavesNothing();
    void longEpubShowsProgressAndStopsOnEsc();
    void namesShowAsWritten_data();
    void namesShowAsWritten();
};

void TestExportFlow::fileMenuExportsBookWithPendingText()
{
    Window t;
    t.start();
    // The first chapter open with text typed and not yet saved, then the book selected.
    t.click(QStringLiteral("长河\\第一卷\\第一章"));
    WindowDriver::typeAtEnd(*t.w, QStringLiteral("新写的一句。"));
    t.click(QStringLiteral("长河"));
    // Whole book; TXT; UTF-8; LF.
    t.prompts.choiceAnswers = {0, 0, 1, 1};
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("out/长河"))};
    t.exportFromFileMenu();
    const QStringList choices = t.asked(QStringLiteral("choose"));
    QCOMPARE(choices.size(), 4);
    QCOMPARE(t.prompts.asked.at(0).defaultText, QStringLiteral("本卷“第一卷”|全书《长河》|整个书架“个人作品”|取消")
                                                    .replace(QStringLiteral("本卷“第一卷”|"), QString()));
    const QString expected =
        QStringLiteral("第一卷\n第一章\n　　天亮了。新写的一句。\n\n第二章\n第二章的字\n\n第三章\n尾声\n");
    QCOMPARE(t.folder.read(QStringLiteral("out/长河.txt")), expected.toUtf8());
    // The pending text went to its chapter first, in the chapter's own encoding.
    QCOMPARE(t.folder.read(QStringLiteral("Book/长河/第一卷/第一章.txt")),
             gbk(QStringLiteral("　　天亮了。新写的一句。\r\n")));
    QCOMPARE(t.prompts.messages().size(), 1);
    QVERIFY(t.prompts.messages().first().text.contains(QStringLiteral("已导出 3 章")));

    // The next export offers the same answers: Enter on every question takes them.
    t.prompts.clear();
    t.click(QStringLiteral("长河\\第一卷"));
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("out/卷.txt"))};
    t.exportFromFileMenu();
    QCOMPARE(t.asked(QStringLiteral("choose")).size(), 4);
    QVERIFY(t.prompts.asked.first().defaultText.startsWith(QStringLiteral("本卷“第一卷”|全书《长河》")));
    QCOMPARE(t.folder.read(QStringLiteral("out/卷.txt")),
             QStringLiteral("第一章\n　　天亮了。新写的一句。\n\n第二章\n第二章的字\n").toUtf8());
    // The dialog opened where the last export went.
    QCOMPARE(t.prompts.asked.at(4).kind, QStringLiteral("saveFile"));
    QCOMPARE(t.prompts.asked.at(4).defaultText, t.folder.path(QStringLiteral("out/第一卷.txt")));
}

void TestExportFlow::treePopupExportsEpubAskingTitleOnce()
{
    Window t;
    t.start();
    t.click(QStringLiteral("长河"));
    // Whole book; EPUB; then title and author.
    t.prompts.choiceAnswers = {0, 1};
    t.prompts.inputAnswers = {QStringLiteral("长河落日"), QStringLiteral("青禾")};
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("out/长河.epub"))};
    t.exportFromTreePopup(QStringLiteral("长河"));
    QCOMPARE(t.asked(QStringLiteral("input")).size(), 2);
    QCOMPARE(t.outFiles(), QStringList{QStringLiteral("长河.epub")});
    QVERIFY(t.folder.read(QStringLiteral("out/长河.epub")).startsWith("PK\x03\x04"));
    // Remembered in the settings file under the book's place, not in the book.
    const QString ini = Codec::decode(t.folder.read(QStringLiteral("config.ini"))).text;
    QVERIFY2(ini.contains(QStringLiteral("Book\\长河=长河落日")), qPrintable(ini));
    QCOMPARE(QDir(t.folder.path(QStringLiteral("Book/长河"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("第三章.txt")});

    // Asked once: the next export of the book asks no title, and EPUB is offered first.
    t.prompts.clear();
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("out/又一次.epub"))};
    t.exportFromTreePopup(QStringLiteral("长河"));
    QCOMPARE(t.asked(QStringLiteral("input")).size(), 0);
    QVERIFY(t.folder.exists(QStringLiteral("out/又一次.epub")));
}

void TestExportFlow::existingTargetIsReplacedOnlyWhenAsked_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("Enter keeps it") << -1 << false;
    QTest::newRow("替换") << 0 << true;
}

void TestExportFlow::existingTargetIsReplacedOnlyWhenAsked()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    Window t;
    t.folder.write(QStringLiteral("out/长河.txt"), "old");
    t.start();
    t.click(QStringLiteral("长河"));
    // Whole book; TXT; 936; CR LF; then the question about the file that exists.
    t.prompts.choiceAnswers = {0, 0, 0, 0};
    if (answer >= 0) t.prompts.choiceAnswers << answer;
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("out/长河.txt"))};
    t.exportFromFileMenu();
    const QStringList choices = t.asked(QStringLiteral("choose"));
    QCOMPARE(choices.size(), 5);
    QVERIFY(choices.last().contains(QStringLiteral("已经存在")));
    QCOMPARE(t.folder.read(QStringLiteral("out/长河.txt")) == "old", !replaced);
    if (replaced) QVERIFY(t.folder.read(QStringLiteral("out/长河.txt")).startsWith(gbk(QStringLiteral("第一卷\r\n"))));
    QCOMPARE(t.outFiles(), QStringList{QStringLiteral("长河.txt")});
}

void TestExportFlow::targetInsideShelfIsRefused()
{
    Window t;
    t.start();
    t.click(QStringLiteral("长河"));
    t.prompts.choiceAnswers = {0, 0, 0, 0};
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("Book/长河/全书.txt"))};
    t.exportFromFileMenu();
    QCOMPARE(t.prompts.messages().size(), 1);
    QVERIFY(t.prompts.messages().first().text.contains(QStringLiteral("书架")));
    QVERIFY(!t.folder.exists(QStringLiteral("Book/长河/全书.txt")));
}

void TestExportFlow::escInProgressWindowLeavesNothing()
{
    Window t;
    // Enough chapters that the export is still reading when Esc arrives.
    for (int i = 1; i <= 400; ++i)
        t.folder.write(QStringLiteral("Book/大书/第%1章.txt").arg(i), gbk(QStringLiteral("字").repeated(2000)));
    t.start();
    t.w->findChild<ExportCommand*>()->setProgressDelay(0);
    t.click(QStringLiteral("大书"));
    t.prompts.choiceAnswers = {0, 0, 0, 0};
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("out/大书.txt"))};
    bool pressed = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* progress = t.w->findChild<QProgressDialog*>(QStringLiteral("prgExport"));
        if (pressed || !progress || !progress->isVisible()) return;
        pressed = true;
        // Esc goes where the keyboard focus is in the progress window, as the author's key does.
        QWidget* focus = progress->focusWidget() ? progress->focusWidget() : progress;
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    watch.start();
    t.exportFromFileMenu();
    watch.stop();
    QVERIFY(pressed);
    QCOMPARE(t.outFiles(), QStringList());
    QCOMPARE(t.prompts.messages().size(), 0);
    QVERIFY(t.w->statusBar()->currentMessage().contains(QStringLiteral("取消")));
}

void TestExportFlow::longEpubShowsProgressAndStopsOnEsc()
{
    Window t;
    // Millions of characters: read in a moment, laid out and compressed for much longer.
    constexpr int kChapters = 40;
    for (int i = 1; i <= kChapters; ++i)
        t.folder.write(QStringLiteral("Book/巨著/第%1章.txt").arg(i), longChapter(i, 5000));
    t.start();
    t.click(QStringLiteral("巨著"));
    // Whole book; EPUB; title and author. The progress window keeps its own delay.
    t.prompts.choiceAnswers = {0, 1};
    t.prompts.inputAnswers = {QStringLiteral("巨著"), QStringLiteral("青禾")};
    t.prompts.fileAnswers = {t.folder.path(QStringLiteral("out/巨著.epub"))};
    bool pressed = false;
    QElapsedTimer clock;
    qint64 shownAt = -1, pressedAt = -1;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* progress = t.w->findChild<QProgressDialog*>(QStringLiteral("prgExport"));
        if (pressed || !progress || !progress->isVisible()) return;
        if (shownAt < 0) shownAt = clock.elapsed();
        // Every chapter read: the book is being laid out and compressed.
        if (progress->value() != kChapters) return;
        pressed = true;
        pressedAt = clock.elapsed();
        QWidget* focus = progress->focusWidget() ? progress->focusWidget() : progress;
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    watch.start();
    clock.start();
    t.exportFromFileMenu();
    watch.stop();
    qInfo("progress window seen after %lld ms, Esc at %lld ms, export over at %lld ms", shownAt, pressedAt,
          clock.elapsed());
    QVERIFY2(pressed, "the progress window was not there while the book was compressed");
    QCOMPARE(t.outFiles(), QStringList());
    QCOMPARE(t.prompts.messages().size(), 0);
    QVERIFY(t.w->statusBar()->currentMessage().contains(QStringLiteral("取消")));
}

void TestExportFlow::namesShowAsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ampersand and angle brackets") << QStringLiteral("奇&怪‹书>");
    QTest::newRow("a tag") << QStringLiteral("<b>粗&体");
    QTest::newRow("quotes and a doubled ampersand") << QStringLiteral("甲&&乙 \"丙\" '丁' <i>");
}

void TestExportFlow::namesShowAsWritten()
{
    QFETCH(QString, name);
    Window t;
    t.folder.write(QStringLiteral("Book/%1/第一章.txt").arg(name), gbk(QStringLiteral("字")));
    RealBoxes boxes;
    boxes.target = t.folder.path(QStringLiteral("out/%1.txt").arg(name));
    WindowDriver::start(t.w, t.folder.app(), boxes);
    t.click(name);
    // Each box as it comes up: what it shows is noted, then Enter takes its default.
    QStringList buttons;
    QStringList richLabels;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || box->objectName() == QStringLiteral("prgExport")) return;
        for (const QPushButton* b : box->findChildren<QPushButton*>()) buttons << b->text();
        for (const QLabel* l : box->findChildren<QLabel*>())
            if (l->textFormat() != Qt::PlainText && Qt::mightBeRichText(l->text())) richLabels << l->text();
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    });
    watch.start();
    t.exportFromFileMenu();
    watch.stop();
    QVERIFY(QFile::exists(boxes.target));
    const QString scope = QStringLiteral("全书《%1》").arg(name);
    QString offered;
    for (const QString& b : buttons)
        if (shownCaption(b) == scope) offered = b;
    QVERIFY2(!offered.isEmpty(), qPrintable(buttons.join(u'|')));
    QVERIFY2(QKeySequence::mnemonic(offered).isEmpty(), qPrintable(offered));
    // The box that tells where the file went shows its path as written, not as markup.
    QVERIFY2(richLabels.isEmpty(), qPrintable(richLabels.join(u'|')));
}

QTEST_MAIN(TestExportFlow)
#include "test_export_flow.moc"
