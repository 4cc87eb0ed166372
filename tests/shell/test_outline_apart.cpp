// A book's 大纲 and 细纲 are plans, not its text: 一键排版, 检查全书 and book-wide replace over the
// book, from either shelf, leave them out and byte for byte, and replace takes them in only when
// the author ticks 包括大纲和细纲. The real manuscripts stand beside them.
#include "book/searchpanel.h"
#include "checks/checkdesk.h"
#include "checks/checkpanel.h"
#include "shell/mainwindow.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

namespace {
const QString kBook = QStringLiteral("真实书稿");
// Words every tool has something to do with: a 错别字, and punctuation typesetting mends.
const QString kWrong = QStringLiteral("再接再励");
const QString kRight = QStringLiteral("再接再厉");
const QString kLine = QStringLiteral("林远再接再励,好...");

struct Window : WindowFixture {
    Window()
    {
        write(QStringLiteral("checks/错别字.txt"), gbk(QStringLiteral("再接再励\t再接再厉\r\n")));
        const QString make = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
        if (!make.isEmpty() && QFileInfo::exists(make))
            QCOMPARE(QProcess::execute(QStringLiteral("python3"), {make, root}), 0);
        write(QStringLiteral("Book/真实书稿/卷一/错字一.txt"), gbk(kLine + QStringLiteral("\r\n")));
        // The plans in the forms other editors leave: GBK CR LF, UTF-16 LE, CR only, and a card.
        write(outlineFile(), gbk(QStringLiteral("全书大纲\r\n") + kLine + QStringLiteral("\r\n")));
        write(QStringLiteral("Data/真实书稿/细纲/卷一/错字一.txt"),
              Codec::encode(QStringLiteral("计划字数：3000\n") + kLine + QStringLiteral("\n"), TextEncoding::Utf16Le));
        write(QStringLiteral("Data/真实书稿/细纲/楔子.txt"), gbk(QStringLiteral("状态：待写\r") + kLine));
        write(cardFile(), gbk(kLine + QStringLiteral("\r\n")));
    }
    ~Window()
    {
        if (w) w->hide();
    }
    static QString outlineFile() { return QStringLiteral("Data/真实书稿/大纲.txt"); }
    static QString cardFile() { return QStringLiteral("Data/真实书稿/人物/林远.txt"); }
    void start()
    {
        WindowFixture::start();
        QVERIFY(WindowDriver::showFocused(*w));
        QTRY_VERIFY_WITH_TIMEOUT(!w->findChild<CheckDesk*>(QStringLiteral("checkDesk"))->isLoading(), 20000);
    }
    QPlainTextEdit* edit() const { return w->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
    BookSearchPanel* searchPanel() const { return w->findChild<BookSearchPanel*>(); }
    CheckPanel* checkPanel() const { return w->findChild<CheckPanel*>(QStringLiteral("checkPanel")); }

    // Switches the tree to a shelf (0 the works, 1 写作资料) as the author clicks its tab.
    void shelf(int index)
    {
        QTabBar* bar = w->findChild<QTabBar*>(QStringLiteral("Tab1"));
        if (bar->currentIndex() != index) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QTRY_COMPARE(bar->currentIndex(), index);
        tree()->expandAll();
    }
    // Every file of the application's shelves with its bytes.
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> out;
        for (const char* shelfFolder : {"Book", "Data"}) {
            QDirIterator it(path(QString::fromLatin1(shelfFolder)), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString p = it.next();
                QFile f(p);
                if (f.open(QIODevice::ReadOnly)) out.insert(p.mid(root.size() + 1), f.readAll());
            }
        }
        return out;
    }

    // Ctrl+Shift+F, the word typed into the find field, then the replacement typed and Enter: the
    // preview of a replace over the book.
    void previewReplace(bool outlines)
    {
        QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QLineEdit* find = searchPanel()->findChild<QLineEdit*>(QStringLiteral("findText"));
        QTRY_VERIFY(find->hasFocus());
        QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, kWrong, Qt::NoModifier);
        auto* box = searchPanel()->findChild<QCheckBox*>(QStringLiteral("outlineBox"));
        QVERIFY(box);
        if (box->isChecked() != outlines) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QCOMPARE(box->isChecked(), outlines);
        QLineEdit* with = searchPanel()->findChild<QLineEdit*>(QStringLiteral("replaceText"));
        with->setFocus();
        QTest::sendKeyEvent(QTest::Click, with, Qt::Key_unknown, kRight, Qt::NoModifier);
        QSignalSpy done(searchPanel(), &BookSearchPanel::searchFinished);
        QTest::keyClick(with, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    }
    void apply()
    {
        auto* button = searchPanel()->findChild<QPushButton*>(QStringLiteral("applyButton"));
        QVERIFY(button->isEnabled());
        QSignalSpy done(searchPanel(), &BookSearchPanel::applied);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(done.count(), 1);
    }
    // 工具 → 检查全书, as the author picks it with the keyboard.
    void checkBook()
    {
        edit()->setFocus();
        QTest::keyClick(edit(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QSignalSpy done(checkPanel(), &CheckPanel::finished);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    }
    // The chapters a tool's list names, each row's text up to its count.
    static QStringList rows(const QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0).section(QStringLiteral("（"), 0, 0);
        return out;
    }
};
} // namespace

class TestOutlineApart : public QObject {
    Q_OBJECT
private slots:
    void bookToolsLeaveOutlinesOut_data();
    void bookToolsLeaveOutlinesOut();
    void replaceTakesOutlinesInWhenTicked();
};

void TestOutlineApart::bookToolsLeaveOutlinesOut_data()
{
    QTest::addColumn<QString>("tool");   // typeset | replace | check
    QTest::addColumn<int>("shelf");      // the tab the author works from
    QTest::addColumn<QString>("listed"); // the chapter of that shelf the tool lists
    for (const char* tool : {"typeset", "replace", "check"}) {
        QTest::addRow("%s, the works shelf", tool) << tool << 0 << "真实书稿\\卷一\\错字一";
        QTest::addRow("%s, 写作资料", tool) << tool << 1 << "真实书稿\\人物\\林远";
    }
}

// The book chosen on either shelf: the tool lists the chapter (or card) it has work in, never the
// 大纲 or a 细纲, and after an apply every file but that one is byte for byte what it was.
void TestOutlineApart::bookToolsLeaveOutlinesOut()
{
    QFETCH(QString, tool);
    QFETCH(int, shelf);
    QFETCH(QString, listed);
    Window t;
    const QMap<QString, QByteArray> before = t.files();
    t.start();
    t.shelf(shelf);
    t.click(listed);
    QTreeWidget* list = nullptr;
    if (tool == QStringLiteral("typeset")) {
        t.action(QStringLiteral("nType"))->trigger();
        list = t.searchPanel()->results();
    } else if (tool == QStringLiteral("replace")) {
        t.previewReplace(false);
        list = t.searchPanel()->results();
    } else {
        t.checkBook();
        list = t.checkPanel()->findChild<QTreeWidget*>(QStringLiteral("checkResults"));
    }
    const QStringList shown = Window::rows(list);
    QVERIFY2(shown.contains(listed), qPrintable(shown.join(QLatin1Char('|'))));
    for (const QString& row : shown)
        QVERIFY2(!row.contains(QStringLiteral("大纲")) && !row.contains(QStringLiteral("细纲")), qPrintable(row));
    if (tool != QStringLiteral("check")) t.apply();
    WindowDriver::tick(*t.w);

    const QString changed = (shelf == 0 ? QStringLiteral("Book/") : QStringLiteral("Data/"))
                            + QString(listed).replace(QLatin1Char('\\'), QLatin1Char('/')) + QStringLiteral(".txt");
    const QMap<QString, QByteArray> after = t.files();
    for (auto it = before.begin(); it != before.end(); ++it) {
        // Other chapters of the book with work in them may change too; the plans never.
        if (it.key() == changed || (it.key().startsWith(QStringLiteral("Book/")) && tool != QStringLiteral("check")))
            continue;
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    if (tool != QStringLiteral("check")) QVERIFY(after.value(changed) != before.value(changed));
}

// Ticked in, a replace over the 写作资料 book reaches the 大纲 and the 细纲, each changed in its own
// encoding and line ends, and the box starts unticked again in the next session.
void TestOutlineApart::replaceTakesOutlinesInWhenTicked()
{
    Window t;
    t.start();
    t.shelf(1);
    t.click(QStringLiteral("真实书稿\\人物\\林远"));
    t.previewReplace(true);
    const QStringList shown = Window::rows(t.searchPanel()->results());
    for (const QString& title : {QStringLiteral("真实书稿\\人物\\林远"), QStringLiteral("真实书稿\\细纲\\卷一\\错字一"),
                                 QStringLiteral("真实书稿\\细纲\\楔子"), QStringLiteral("真实书稿\\大纲")})
        QVERIFY2(shown.contains(title), qPrintable(shown.join(QLatin1Char('|'))));
    t.apply();
    const QString fixed = QStringLiteral("林远再接再厉,好...");
    QCOMPARE(t.file(Window::outlineFile()), gbk(QStringLiteral("全书大纲\r\n") + fixed + QStringLiteral("\r\n")));
    QCOMPARE(t.file(QStringLiteral("Data/真实书稿/细纲/卷一/错字一.txt")),
             Codec::encode(QStringLiteral("计划字数：3000\n") + fixed + QStringLiteral("\n"), TextEncoding::Utf16Le));
    QCOMPARE(t.file(QStringLiteral("Data/真实书稿/细纲/楔子.txt")), gbk(QStringLiteral("状态：待写\r") + fixed));

    t.w.reset();
    t.start();
    QVERIFY(!t.searchPanel()->findChild<QCheckBox*>(QStringLiteral("outlineBox"))->isChecked());
}

QTEST_MAIN(TestOutlineApart)
#include "test_outline_apart.moc"
