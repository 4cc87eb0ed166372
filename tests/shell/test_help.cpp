// The manual (帮助 → 使用说明) and the about window over the about box, through the real window: every
// page and picture of the manual loads, its links lead where they say, each feature has its page,
// and the about window shows the version, the licence and the libraries.
#include "shell/aboutwindow.h"
#include "shell/loading.h"
#include "shell/manualwindow.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include <set>

using namespace Qt::StringLiterals;

namespace {
struct Link {
    QString href;
    int position = 0; // where in the document the link's text starts
};

// Every link of the page shown, in document order.
QList<Link> linksOf(const QTextDocument* doc)
{
    QList<Link> links;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && !f.charFormat().anchorHref().isEmpty())
                links.append({f.charFormat().anchorHref(), f.position()});
        }
    return links;
}

// Every picture the page shows, as its source names it.
QStringList picturesOf(const QTextDocument* doc)
{
    QStringList names;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

// The places a link may jump to inside the page.
std::set<QString> anchorNamesOf(const QTextDocument* doc)
{
    std::set<QString> names;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            for (const QString& n : it.fragment().charFormat().anchorNames()) names.insert(n);
    return names;
}

QStringList manualPages()
{
    QStringList pages;
    QDirIterator it(ManualWindow::pagesFolder(), {u"*.html"_s}, QDir::Files);
    while (it.hasNext()) pages << QFileInfo(it.next()).fileName();
    pages.sort();
    return pages;
}

QUrl pageUrl(const QString& page) { return ManualWindow::contentsPage().resolved(QUrl(page)); }

// A left click on a link, where the browser draws it, as the author clicks it.
void clickLink(QTextBrowser* browser, int position)
{
    QTextCursor c(browser->document());
    c.setPosition(position + 1);
    browser->setTextCursor(c);
    browser->ensureCursorVisible();
    const QPoint at = browser->cursorRect(c).center() - QPoint(browser->fontMetrics().averageCharWidth() / 2, 0);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
}

struct Window : WindowFixture {
    ManualWindow* openManual()
    {
        w->action(u"mManual"_s)->trigger();
        auto* manual = w->findChild<ManualWindow*>(u"manual"_s);
        if (manual) [[maybe_unused]]
            bool shown = QTest::qWaitForWindowExposed(manual);
        return manual;
    }
};
} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void manualOpensAtTheContents();
    void everyPageAndPictureLoads();
    void contentsLinksOpenTheirPages();
    void featurePages_data();
    void featurePages();
    void menuPathsAreTheWindows();
    void helpBoxStays();
    void aboutWindowFromTheAboutBox();
};

void TestHelp::manualOpensAtTheContents()
{
    Window f;
    f.start();
    ManualWindow* manual = f.openManual();
    QVERIFY(manual);
    QVERIFY(manual->isVisible());
    QTextBrowser* browser = manual->findChild<QTextBrowser*>(u"manualText"_s);
    QVERIFY(browser);
    QCOMPARE(browser->source(), ManualWindow::contentsPage());
    QCOMPARE(browser->documentTitle(), u"青禾写作使用说明"_s);
    // A second 使用说明 brings the same window forward.
    QCOMPARE(f.openManual(), manual);
    QCOMPARE(f.w->findChildren<ManualWindow*>().size(), 1);
    // Closed, it keeps nothing: the next one starts at the contents again.
    browser->setSource(pageUrl(u"sync.html"_s));
    manual->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.w->findChildren<ManualWindow*>().isEmpty());
    ManualWindow* again = f.openManual();
    QVERIFY(again);
    QCOMPARE(again->browser()->source(), ManualWindow::contentsPage());
}

void TestHelp::everyPageAndPictureLoads()
{
    Window f;
    f.start();
    ManualWindow* manual = f.openManual();
    QVERIFY(manual);
    QTextBrowser* browser = manual->browser();
    const QStringList pages = manualPages();
    QVERIFY(pages.contains(u"index.html"_s));

    std::set<QString> reached{u"index.html"_s}, picturesShown;
    for (const QString& page : pages) {
        browser->setSource(pageUrl(page));
        QCOMPARE(browser->source(), pageUrl(page));
        QVERIFY2(!browser->documentTitle().isEmpty(), qPrintable(page + u" has no title"_s));
        QVERIFY2(browser->toPlainText().size() > 100, qPrintable(page));
        for (const QString& picture : picturesOf(browser->document())) {
            const QUrl url = browser->source().resolved(QUrl(picture));
            const QVariant bytes = browser->loadResource(QTextDocument::ImageResource, url);
            const QImage image = QImage::fromData(bytes.toByteArray());
            QVERIFY2(!image.isNull(), qPrintable(page + u": no picture "_s + picture));
            picturesShown.insert(url.fileName());
        }
        const QList<Link> links = linksOf(browser->document());
        for (const Link& link : links) {
            const QUrl url = browser->source().resolved(QUrl(link.href));
            QVERIFY2(url.scheme() == u"qrc"_s, qPrintable(page + u": a link out of the manual: "_s + link.href));
            QVERIFY2(QFile::exists(u":"_s + url.path()), qPrintable(page + u": a broken link "_s + link.href));
            reached.insert(url.fileName());
            if (url.hasFragment()) {
                QTextDocument target;
                QFile file(u":"_s + url.path());
                QVERIFY(file.open(QIODevice::ReadOnly));
                target.setHtml(QString::fromUtf8(file.readAll()));
                QVERIFY2(anchorNamesOf(&target).count(url.fragment()), qPrintable(page + u": no place "_s + link.href));
            }
        }
    }
    // Every page can be reached from a link and every picture is shown somewhere.
    for (const QString& page : pages) QVERIFY2(reached.count(page), qPrintable(page + u" is linked from nowhere"_s));
    qint64 pictureBytes = 0;
    QDirIterator it(ManualWindow::pagesFolder(), {u"*.png"_s}, QDir::Files);
    while (it.hasNext()) {
        const QFileInfo picture(it.next());
        QVERIFY2(picturesShown.count(picture.fileName()), qPrintable(picture.fileName() + u" is shown nowhere"_s));
        pictureBytes += picture.size();
    }
    QVERIFY(!picturesShown.empty());
    // The pictures are compiled into the program: they stay small.
    QVERIFY2(pictureBytes < 600 * 1024, qPrintable(QString::number(pictureBytes)));
}

void TestHelp::contentsLinksOpenTheirPages()
{
    Window f;
    f.start();
    ManualWindow* manual = f.openManual();
    QVERIFY(manual);
    QTextBrowser* browser = manual->browser();
    const QList<Link> links = linksOf(browser->document());
    QVERIFY(links.size() >= 10);
    auto* back = manual->findChild<QToolButton*>(u"manualBack"_s);
    auto* home = manual->findChild<QToolButton*>(u"manualHome"_s);
    QVERIFY(back && home);
    QVERIFY(!back->isEnabled());
    for (const Link& link : links) {
        clickLink(browser, link.position);
        QTRY_COMPARE(browser->source(), ManualWindow::contentsPage().resolved(QUrl(link.href)));
        QVERIFY(back->isEnabled());
        // Back to the contents with the key the 后退 button names.
        QTest::keyClick(manual, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(browser->source(), ManualWindow::contentsPage());
    }
    // 目录 from deep inside a page.
    clickLink(browser, links.last().position);
    QTRY_VERIFY(browser->source() != ManualWindow::contentsPage());
    QTest::mouseClick(home, Qt::LeftButton);
    QCOMPARE(browser->source(), ManualWindow::contentsPage());
}

void TestHelp::featurePages_data()
{
    // What the README describes for authors, each with the page that tells it and words the page
    // must hold (a heading, the menu path).
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("shelves and chapters")
        << u"shelves.html"_s << QStringList{u"个人作品"_s, u"文件 → 新建 → 章节"_s, u"删除条目"_s};
    QTest::newRow("auto-save") << u"saving.html"_s << QStringList{u"自动保存"_s, u"工具 → 保存间隔"_s};
    QTest::newRow("recovery") << u"saving.html"_s << QStringList{u"意外退出后的恢复"_s, u"恢复"_s, u"丢弃"_s};
    QTest::newRow("editing") << u"editing.html"_s << QStringList{u"编辑 → 撤消"_s, u"搜索 → 替换"_s};
    QTest::newRow("multi-level undo") << u"editing.html"_s << QStringList{u"编辑 → 多级撤消"_s, u"Ctrl+Y"_s};
    QTest::newRow("phrases") << u"phrases.html"_s << QStringList{u"工具 → 书写编辑"_s, u"帮助 → 更新词库"_s};
    QTest::newRow("auto-writing") << u"phrases.html"_s << QStringList{u"插入 → 自动书写"_s};
    QTest::newRow("reading aloud") << u"reading.html"_s
                                   << QStringList{u"工具 → 全文朗读"_s, u"工具 → 阅读选中"_s, u"工具 → 自动伴读"_s};
    QTest::newRow("statistics") << u"statistics.html"_s
                                << QStringList{u"工具 → 写作统计"_s, u"工具 → 字数统计"_s, u"每日目标"_s};
    QTest::newRow("history") << u"history.html"_s << QStringList{u"文件 → 历史版本"_s, u"恢复此版本"_s, u"恢复此章"_s};
    QTest::newRow("export") << u"export.html"_s << QStringList{u"文件 → 导出"_s, u"EPUB"_s};
    QTest::newRow("book search") << u"search.html"_s << QStringList{u"搜索 → 全书查找"_s, u"全部替换"_s};
    QTest::newRow("typesetting") << u"search.html"_s << QStringList{u"工具 → 一键排版"_s, u"工具 → 排版方式"_s};
    QTest::newRow("writing room") << u"room.html"_s
                                  << QStringList{u"查看 → 专注模式"_s, u"查看 → 页面外观"_s, u"查看 → 打字机滚动"_s};
    QTest::newRow("小黑屋") << u"room.html"_s << QStringList{u"工具 → 小黑屋"_s, u"工具 → 分章提醒"_s};
    QTest::newRow("checks") << u"checks.html"_s
                            << QStringList{u"工具 → 检查全书"_s, u"工具 → 输入时检查"_s, u"工具 → 检查清单"_s};
    QTest::newRow("cards") << u"cards.html"_s
                           << QStringList{u"工具 → 新建设定卡"_s, u"查看 → 设定卡面板"_s, u"查看 → 标出设定卡名字"_s};
    QTest::newRow("outlines") << u"outline.html"_s
                              << QStringList{u"查看 → 细纲"_s, u"新建细纲"_s, u"工具 → 全书大纲"_s, u"伏笔"_s};
    QTest::newRow("sync") << u"sync.html"_s
                          << QStringList{u"工具 → 同步设置"_s, u"工具 → 立即同步"_s, u"工具 → 同步记录"_s, u"坚果云"_s,
                                         u"另一台电脑的版本"_s};
}

void TestHelp::featurePages()
{
    QFETCH(QString, page);
    QFETCH(QStringList, words);
    Window f;
    f.start();
    ManualWindow* manual = f.openManual();
    QVERIFY(manual);
    // Reached from the contents as the author reaches it.
    const QList<Link> links = linksOf(manual->browser()->document());
    const auto link = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.href == page; });
    QVERIFY2(link != links.end(), qPrintable(page + u" is not in the contents"_s));
    clickLink(manual->browser(), link->position);
    QTRY_COMPARE(manual->browser()->source(), pageUrl(page));
    const QString text = manual->browser()->toPlainText();
    for (const QString& word : words) QVERIFY2(text.contains(word), qPrintable(page + u": no "_s + word));
}

void TestHelp::menuPathsAreTheWindows()
{
    // Every "菜单 → 命令" the manual names is a path through the window's menus, captions as the menus
    // show them without their access keys and dots.
    Window f;
    f.start();
    auto caption = [](QString text) {
        text.remove(QRegularExpression(u"\\(&.\\)"_s));
        text.remove(QRegularExpression(u"(\\.\\.\\.|…)$"_s));
        return text.remove(u'&');
    };
    // The manual sets every path in bold, and only paths start with a menu's title.
    static const QRegularExpression path(u"<b>((文件|编辑|搜索|查看|插入|工具|帮助)( → [^<]+)+)</b>"_s);
    int checked = 0;
    for (const QString& page : manualPages()) {
        QFile file(u":/manual/"_s + page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (auto it = path.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
            const QString found = it.next().captured(1);
            const QStringList steps = found.split(u" → "_s);
            QList<QAction*> actions = f.w->menuBar()->actions();
            QAction* step = nullptr;
            for (const QString& name : steps) {
                const auto at = std::find_if(actions.begin(), actions.end(),
                                             [&](QAction* a) { return caption(a->text()) == name; });
                step = at == actions.end() ? nullptr : *at;
                if (!step) break;
                actions = step->menu() ? step->menu()->actions() : QList<QAction*>();
            }
            QVERIFY2(step, qPrintable(page + u": no "_s + found));
            ++checked;
        }
    }
    QVERIFY(checked > 40);
}

void TestHelp::helpBoxStays()
{
    Window f;
    f.start();
    QTest::keyClick(f.text1(), Qt::Key_F1);
    QCOMPARE(f.prompts.messages().size(), 1);
    QCOMPARE(f.prompts.messages().first().title, u"帮助说明"_s);
    QVERIFY(f.w->findChildren<ManualWindow*>().isEmpty());
}

void TestHelp::aboutWindowFromTheAboutBox()
{
    Window f;
    f.write(u"late/比喻.txt"_s, "x\r\n");
    f.start();
    f.w->action(u"mAbt"_s)->trigger();
    Loading* box = nullptr;
    for (Loading* l : WindowDriver::splashWindows())
        if (l->isVisible()) box = l;
    QVERIFY(box);
    // The box keeps its own texts; the link sits where the progress bar was.
    QCOMPARE(box->lblLoad()->text(), u"软件开发：青禾娱乐网"_s);
    QVERIFY(box->prgLoad()->isHidden());
    QLabel* link = box->aboutLink();
    QVERIFY(link && link->isVisible());
    QVERIFY(link->text().contains((u"版本 "_s + QStringLiteral(QH_VERSION))));
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    auto* about = box->findChild<AboutWindow*>(u"about"_s);
    QVERIFY(about);
    QTRY_VERIFY(about->isVisible());
    QVERIFY(about->isModal());
    const QString text = about->summary()->toPlainText();
    QVERIFY2(text.contains((u"版本 "_s + QStringLiteral(QH_VERSION))), qPrintable(text));
    QVERIFY(text.contains(u"GPL-3.0-or-later"_s));
    const QStringList libraries = {u"Qt"_s,     u"espeak-ng"_s, u"libmspack"_s, u"OpenCC"_s,    u"zstd"_s,
                                   u"libzip"_s, u"SQLite"_s,    u"dtl"_s,       u"QtKeychain"_s};
    for (const QString& name : libraries) QVERIFY2(text.contains(name), qPrintable(name));
    // The link to the licence's whole text shows it, as the LICENSE file beside the sources has it.
    const QList<Link> links = linksOf(about->summary()->document());
    QCOMPARE(links.size(), 1);
    clickLink(about->summary(), links.first().position);
    auto* licence = about->findChild<QPlainTextEdit*>(u"licenceText"_s);
    QTRY_COMPARE(about->tabs()->currentWidget(), licence);
    QFile source(qEnvironmentVariable("QH_SOURCE_DIR") + u"/LICENSE"_s);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(licence->toPlainText(), QString::fromUtf8(source.readAll()));
    QVERIFY(licence->toPlainText().contains(u"GNU GENERAL PUBLIC LICENSE"_s));
    // Enter closes it; the about box stays until it is clicked.
    QTest::keyClick(licence, Qt::Key_Return);
    QTRY_VERIFY(!about->isVisible());
    QVERIFY(box->isVisible());
}

QTEST_MAIN(TestHelp)
#include "test_help.moc"
