// Chapter history in the real main window: versions kept at the moments the author does not think
// of (first change, switching chapters, closing, replace-all, another program's change, renames
// and deletes in the tree), the history window with its differences, restoring a version as one
// change that Ctrl+Z takes back (a stray byte of an old file included), deleted chapters brought
// back, a window that opens while versions are still being written, and a database deleted while
// the program runs made afresh.
#include "editor/manuscript.h"
#include "history/history.h"
#include "history/historywindow.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace {
struct Window : WindowFixture {
    Config config{folder.app()};

    History* history() const { return w->findChild<History*>(); }
    // The versions of the chapter at relative, newest first, as (reason, text).
    QList<std::pair<KeepReason, QString>> versions(const QString& relative) const
    {
        QList<std::pair<KeepReason, QString>> out;
        history()->sync();
        HistoryStore* store = history()->reader();
        if (!store) return out;
        const std::optional<qint64> id = store->chapterAt(folder.path(relative));
        if (!id) return out;
        for (const VersionInfo& v : store->versions(*id)) out.append({v.reason, store->text(v.id).value_or(QString())});
        return out;
    }
    // The book 书 with the chapters 甲 and 乙, the program started on 甲 and in front.
    bool startOnTwoChapters(const QString& first, const QString& second)
    {
        folder.write(QStringLiteral("Book/书/甲.txt"), gbk(first + QStringLiteral("\r\n")));
        folder.write(QStringLiteral("Book/书/乙.txt"), gbk(second + QStringLiteral("\r\n")));
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\甲"));
        start();
        return WindowDriver::showFocused(*w);
    }
    HistoryWindow* historyWindow() const { return w->findChild<HistoryWindow*>(); }
    void press(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

enum class Step { Switch, Close, ReplaceAll, ChangedElsewhere, Rename, Delete };
} // namespace

Q_DECLARE_METATYPE(Step)

class TestHistoryFlow : public QObject {
    Q_OBJECT
private slots:
    void versionKeptAt_data();
    void versionKeptAt();
    void readingStoresNothing();
    void windowShowsDifferencesAndRestoresUndoably();
    void restoreGivesBackStrayBytes();
    void windowOpensWhileVersionsAreQueued();
    void chapterNameOnItsTabAsWritten();
    void deletedChapterComesBack_data();
    void deletedChapterComesBack();
    void brokenDatabaseNeverStopsASave();
    void deletedDatabaseIsToldAndMadeAfresh();
};

void TestHistoryFlow::versionKeptAt_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("chapterAfter");
    QTest::addColumn<int>("reason");
    QTest::newRow("another chapter opened") << Step::Switch << "Book/书/甲.txt" << int(KeepReason::Leaving);
    QTest::newRow("text closed") << Step::Close << "Book/书/甲.txt" << int(KeepReason::Leaving);
    QTest::newRow("replace-all") << Step::ReplaceAll << "Book/书/甲.txt" << int(KeepReason::BeforeReplaceAll);
    QTest::newRow("changed by another program")
        << Step::ChangedElsewhere << "Book/书/甲.txt" << int(KeepReason::ChangedElsewhere);
    QTest::newRow("renamed in the tree") << Step::Rename << "Book/书/丙.txt" << int(KeepReason::BeforeRename);
    QTest::newRow("deleted in the tree") << Step::Delete << "" << int(KeepReason::BeforeDelete);
}

void TestHistoryFlow::versionKeptAt()
{
    QFETCH(Step, step);
    QFETCH(QString, chapterAfter);
    QFETCH(int, reason);
    Window t;
    QVERIFY(t.startOnTwoChapters(QStringLiteral("甲的旧稿"), QStringLiteral("乙")));
    // Opening keeps nothing; the first change keeps the text as it was opened.
    t.history()->sync();
    QVERIFY(t.versions(QStringLiteral("Book/书/甲.txt")).isEmpty());
    t.type(QStringLiteral("新字"));
    t.tick();
    QCOMPARE(t.versions(QStringLiteral("Book/书/甲.txt")),
             (QList<std::pair<KeepReason, QString>>{{KeepReason::Opened, QStringLiteral("甲的旧稿")}}));

    switch (step) {
    case Step::Switch: t.click(QStringLiteral("书\\乙")); break;
    case Step::Close: t.w->action(QStringLiteral("mClose"))->trigger(); break;
    case Step::ReplaceAll:
        t.box().select(2, 1);
        t.prompts.inputAnswers << QStringLiteral("新");
        QTest::keyClick(t.text1(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(t.text(), QStringLiteral("甲的新稿新字"));
        break;
    case Step::ChangedElsewhere: {
        t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("别的程序写的\r\n")));
        QEvent activated(QEvent::ActivationChange);
        QApplication::sendEvent(t.w.get(), &activated);
        QCOMPARE(t.text(), QStringLiteral("别的程序写的"));
        break;
    }
    case Step::Rename: {
        t.click(QStringLiteral("书\\甲"));
        t.w->action(QStringLiteral("nEdt"))->trigger();
        auto* editor = t.tree()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("丙"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(t.folder.exists(QStringLiteral("Book/书/丙.txt")));
        break;
    }
    case Step::Delete:
        t.click(QStringLiteral("书\\甲"));
        t.w->action(QStringLiteral("mDel"))->trigger();
        QVERIFY(!t.folder.exists(QStringLiteral("Book/书/甲.txt")));
        break;
    }
    t.history()->sync();
    if (step == Step::Delete) {
        HistoryStore* store = t.history()->reader();
        const QList<ChapterInfo> gone = store->deletedChapters();
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone[0].path, t.folder.path(QStringLiteral("Book/书/甲.txt")));
        QCOMPARE(gone[0].versions, 2);
        return;
    }
    const auto kept = t.versions(chapterAfter);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(int(kept[0].first), reason);
    QCOMPARE(kept[0].second, QStringLiteral("甲的旧稿新字"));
    QCOMPARE(kept[1].second, QStringLiteral("甲的旧稿"));
}

void TestHistoryFlow::readingStoresNothing()
{
    Window t;
    QVERIFY(t.startOnTwoChapters(QStringLiteral("甲的旧稿"), QStringLiteral("乙的旧稿")));
    // Chapters opened and read, never changed: their texts made ready for a first change go again.
    t.click(QStringLiteral("书\\乙"));
    t.click(QStringLiteral("书\\甲"));
    t.history()->sync();
    QVERIFY(t.versions(QStringLiteral("Book/书/乙.txt")).isEmpty());
    t.w.reset();
    HistoryStore store(t.folder.path(QStringLiteral("history.db")), t.folder.root(), QStringLiteral("after"));
    QVERIFY(store.open(false));
    QCOMPARE(store.storedBytes(), 0);
}

void TestHistoryFlow::windowShowsDifferencesAndRestoresUndoably()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("第一段。\r\n他推开门，雪落了一地。\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\甲"));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("又一句。"));
    t.tick();
    const QString written = t.text();

    t.w->action(QStringLiteral("mHist"))->trigger();
    HistoryWindow* window = t.historyWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->versionCount(), 1);
    // The version beside the current text: one difference, the sentence added.
    QCOMPARE(window->diff().parts.size(), 1);
    QCOMPARE(window->diff().added, 4);
    QCOMPARE(window->diff().removed, 0);
    QCOMPARE(window->findChild<QPlainTextEdit*>(QStringLiteral("versionText"))->toPlainText(),
             QStringLiteral("第一段。\n他推开门，雪落了一地。"));
    t.press(window->findChild<QPushButton*>(QStringLiteral("nextDifference")));
    QCOMPARE(window->currentPart(), 0);
    QCOMPARE(window->findChild<QPlainTextEdit*>(QStringLiteral("currentText"))->textCursor().selectedText(),
             QStringLiteral("又一句。"));

    t.press(window->findChild<QPushButton*>(QStringLiteral("restoreVersion")));
    QCOMPARE(t.text(), QStringLiteral("第一段。\r\n他推开门，雪落了一地。"));
    // The replaced text was kept first, and the window lists it once it is written.
    QTRY_COMPARE(window->versionCount(), 2);
    QCOMPARE(t.versions(QStringLiteral("Book/书/甲.txt")).value(0), std::pair(KeepReason::BeforeRestore, written));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!t.historyWindow());

    // Saved by the ordinary path, and one Ctrl+Z takes the whole restore back.
    t.tick();
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/甲.txt")),
             gbk(QStringLiteral("第一段。\r\n他推开门，雪落了一地。\r\n")));
    QVERIFY(WindowDriver::showFocused(*t.w));
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), written);
    t.tick();
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(written + QStringLiteral("\r\n")));
}

void TestHistoryFlow::restoreGivesBackStrayBytes()
{
    Window t;
    // An old file with a byte that decodes to nothing.
    const QByteArray original =
        gbk(QStringLiteral("旧稿的一行")) + QByteArray("\xfe\r\n") + gbk(QStringLiteral("第二行\r\n"));
    t.folder.write(QStringLiteral("Book/书/旧.txt"), original);
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\旧"));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("新添"));
    t.tick();
    QVERIFY(t.folder.read(QStringLiteral("Book/书/旧.txt")) != original);

    t.w->action(QStringLiteral("mHist"))->trigger();
    HistoryWindow* window = t.historyWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->versionCount(), 1);
    t.press(window->findChild<QPushButton*>(QStringLiteral("restoreVersion")));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!t.historyWindow());
    t.tick();
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/旧.txt")).toHex(' '), original.toHex(' '));
}

void TestHistoryFlow::windowOpensWhileVersionsAreQueued()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\甲"));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    const QString chapter = t.folder.path(QStringLiteral("Book/书/甲.txt"));
    t.history()->keepVersion(chapter, QStringLiteral("早先的一稿"), KeepReason::Opened);
    t.history()->sync();
    // As a book-wide change leaves it: many versions handed to the writer at once, each unlike the
    // one before so every one is written.
    constexpr int kQueued = 200;
    QRandomGenerator random(7);
    QString text;
    for (int i = 0; i < 20000; ++i) text += QChar(char16_t(0x4e00 + random.bounded(20000)));
    for (int k = 0; k < kQueued; ++k) {
        text[random.bounded(int(text.size()))] = QChar(char16_t(0x4e00 + k));
        text += QString::number(k);
        t.history()->keepVersion(chapter, text, KeepReason::BeforeBookChange);
    }

    t.w->action(QStringLiteral("mHist"))->trigger();
    HistoryWindow* window = t.historyWindow();
    QVERIFY(window);
    // Open with what was written before; the writer is still at its queue.
    QVERIFY(t.history()->queued() > 0);
    QVERIFY(window->versionCount() >= 1);
    QVERIFY(window->versionCount() <= kQueued);
    auto* note = window->findChild<QLabel*>(QStringLiteral("historyNote"));
    QVERIFY2(note->text().contains(QStringLiteral("正在写入")), qPrintable(note->text()));
    // The author looks at a version meanwhile; it stays selected as the others come in.
    window->selectVersion(window->versionCount() - 1);
    auto* view = window->findChild<QPlainTextEdit*>(QStringLiteral("versionText"));
    QCOMPARE(view->toPlainText(), QStringLiteral("早先的一稿"));
    QTRY_COMPARE_WITH_TIMEOUT(window->versionCount(), kQueued + 1, 60000);
    QCOMPARE(t.history()->queued(), 0);
    QCOMPARE(view->toPlainText(), QStringLiteral("早先的一稿"));
    QCOMPARE(window->findChild<QListWidget*>(QStringLiteral("versionList"))->currentRow(), kQueued);
    QVERIFY2(!note->text().contains(QStringLiteral("正在写入")), qPrintable(note->text()));
    window->close();
}

void TestHistoryFlow::chapterNameOnItsTabAsWritten()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/奇&怪‹章>.txt"), gbk(QStringLiteral("字\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\奇&怪‹章>"));
    t.start();
    t.w->action(QStringLiteral("mHist"))->trigger();
    HistoryWindow* window = t.historyWindow();
    QVERIFY(window);
    const QString tab = window->findChild<QTabWidget*>()->tabText(0);
    // Shown as Qt shows a tab: '&' before a character would underline it instead.
    QCOMPARE(QAction(tab).iconText(), QStringLiteral("奇&怪‹章>"));
    QVERIFY2(QKeySequence::mnemonic(tab).isEmpty(), qPrintable(tab));
    window->close();
}

void TestHistoryFlow::deletedChapterComesBack_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("at its place") << false << false;
    QTest::newRow("its folder gone: into the draft box") << true << false;
    QTest::newRow("its name taken again: into the draft box") << false << true;
}

void TestHistoryFlow::deletedChapterComesBack()
{
    QFETCH(bool, folderGone);
    QFETCH(bool, nameTaken);
    Window t;
    t.folder.write(QStringLiteral("Book/书/卷/甲.txt"), gbk(QStringLiteral("甲的全文\r\n")));
    t.folder.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("乙\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\乙"));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    // Never opened: the text on disk is kept before the delete.
    t.click(QStringLiteral("书\\卷\\甲"));
    t.click(QStringLiteral("书\\乙"));
    t.click(QStringLiteral("书\\卷\\甲"));
    t.w->action(QStringLiteral("mDel"))->trigger();
    if (folderGone) {
        t.click(QStringLiteral("书\\卷"));
        t.w->action(QStringLiteral("mDel"))->trigger();
        QVERIFY(!t.folder.exists(QStringLiteral("Book/书/卷")));
    }
    const QByteArray other = gbk(QStringLiteral("同名的新一章\r\n"));
    if (nameTaken) t.folder.write(QStringLiteral("Book/书/卷/甲.txt"), other);
    t.w->action(QStringLiteral("mHist"))->trigger();
    HistoryWindow* window = t.historyWindow();
    QVERIFY(window);
    auto* tabs = window->findChild<QTabWidget*>();
    tabs->setCurrentIndex(1);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("deletedList"));
    QTRY_COMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().contains(QStringLiteral("甲.txt")));
    t.press(window->findChild<QPushButton*>(QStringLiteral("restoreChapter")));
    QCOMPARE(list->count(), 0);
    const QByteArray expected = gbk(QStringLiteral("甲的全文\r\n"));
    if (!folderGone && !nameTaken) {
        QCOMPARE(t.folder.read(QStringLiteral("Book/书/卷/甲.txt")), expected);
    } else {
        // Never over a file: the one that took the name keeps its text.
        if (nameTaken) QCOMPARE(t.folder.read(QStringLiteral("Book/书/卷/甲.txt")), other);
        else QVERIFY(!t.folder.exists(QStringLiteral("Book/书/卷")));
        QStringList found;
        for (QDirIterator it(t.folder.path(QStringLiteral("Book")), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString f = it.next();
            QFile file(f);
            if (file.open(QIODevice::ReadOnly) && file.readAll() == expected) found << f;
        }
        QCOMPARE(found.size(), 1);
        QVERIFY2(found[0].contains(QStringLiteral("草稿")), qPrintable(found[0]));
    }
    QVERIFY(t.prompts.messages().constLast().text.startsWith(QStringLiteral("已恢复为")));
    window->close();
}

void TestHistoryFlow::brokenDatabaseNeverStopsASave()
{
    Window t;
    const QByteArray garbage(8192, 'x');
    t.folder.write(QStringLiteral("history.db"), garbage);
    QVERIFY(t.startOnTwoChapters(QStringLiteral("甲"), QStringLiteral("乙")));
    // Found as the chapter opens: the version as opened is made ready then.
    QTRY_VERIFY(t.history()->isPaused());
    const QString shown = t.w->statusBar()->currentMessage();
    QVERIFY2(shown.contains(QStringLiteral("历史版本已暂停")) && shown.contains(QStringLiteral("数据库已损坏")),
             qPrintable(shown));
    QStringList told;
    connect(t.w->statusBar(), &QStatusBar::messageChanged, this, [&told](const QString& m) {
        if (m.contains(QStringLiteral("历史版本已暂停"))) told << m;
    });
    t.type(QStringLiteral("一"));
    t.tick();
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲一\r\n")));
    // Writing, switching and saving go on; the author is told once, never with a box.
    t.click(QStringLiteral("书\\乙"));
    t.type(QStringLiteral("二"));
    t.tick();
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/乙.txt")), gbk(QStringLiteral("乙二\r\n")));
    t.history()->sync();
    QCoreApplication::processEvents();
    QCOMPARE(told.size(), 0);
    QVERIFY(t.prompts.asked.isEmpty());
    QCOMPARE(t.folder.read(QStringLiteral("history.db")), garbage);
}

void TestHistoryFlow::deletedDatabaseIsToldAndMadeAfresh()
{
    Window t;
    QVERIFY(t.startOnTwoChapters(QStringLiteral("甲"), QStringLiteral("乙")));
    QStringList told;
    connect(t.w->statusBar(), &QStatusBar::messageChanged, this, [&told](const QString& m) {
        if (m.contains(QStringLiteral("history.db"))) told << m;
    });
    t.type(QStringLiteral("一"));
    t.tick();
    t.history()->sync();
    QVERIFY(t.folder.exists(QStringLiteral("history.db")));
    // Deleted while the program runs; the next version is kept when another chapter opens.
    QVERIFY(QFile::remove(t.folder.path(QStringLiteral("history.db"))));
    t.click(QStringLiteral("书\\乙"));
    t.history()->sync();
    QTRY_COMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("新建")), qPrintable(told[0]));
    QVERIFY(t.prompts.asked.isEmpty());

    // What was kept after the delete is there after a restart.
    t.w.reset();
    t.start();
    const auto kept = t.versions(QStringLiteral("Book/书/甲.txt"));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0], std::pair(KeepReason::Leaving, QStringLiteral("甲一")));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestHistoryFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_history_flow.moc"
