// The book of real manuscripts written in 小黑屋: each chapter opened from the tree the room's left
// edge calls up, a letter typed at its start, saved by the auto-save; each file is its old bytes with
// that letter, and the room holds the whole time.
#include "editor/manuscript.h"
#include "room/focusmode.h"
#include "support/modal.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QComboBox>
#include <QDirIterator>
#include <QProcess>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
QString showBytes(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

struct Window : WindowFixture {
    QString relative(const QString& path) const { return QDir(root).relativeFilePath(path); }
    // 工具 → 小黑屋 with a goal of 字 the book will not reach, Enter.
    void enterRoom()
    {
        whenModal([](QDialog* dialog) {
            auto* amount = dialog->findChild<QSpinBox*>(u"roomAmount"_s);
            QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(amount, "5000");
            auto* unit = dialog->findChild<QComboBox*>(u"roomUnit"_s);
            unit->setFocus();
            QTest::keyClick(unit, Qt::Key_Down);
            QTest::keyClick(unit, Qt::Key_Return);
        });
        action(u"mRoom"_s)->trigger();
        QTRY_VERIFY(w->isFullScreen());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    bool inRoom() const
    {
        return w->findChild<FocusMode*>(u"FocusMode"_s)->isActive()
               && w->findChild<QWidget*>(u"roomBar"_s)->isVisible();
    }
    // The tree the left edge calls up, and a click at the start of the chapter's name.
    void openFromTheEdge(QTreeWidgetItem* chapter)
    {
        QTest::mouseMove(w->windowHandle(), QPoint(w->width() / 2, w->height() / 2));
        QTest::mouseMove(w->windowHandle(), QPoint(1, w->height() / 2));
        QTRY_VERIFY(tree()->isVisible());
        clickName(chapter);
    }
    // A left click on the start of a chapter's name: long names reach past the tree's right edge.
    void clickName(QTreeWidgetItem* chapter)
    {
        TreeView* tv = tree();
        tv->scrollToItem(chapter);
        const QRect place = tv->visualItemRect(chapter);
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, QPoint(place.left() + 8, place.center().y()));
    }
};
} // namespace

class TestRoomBook : public QObject {
    Q_OBJECT
private slots:
    void wholeBookTakesOneLetterEachInTheRoom();
};

void TestRoomBook::wholeBookTakesOneLetterEachInTheRoom()
{
    const QString script = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (!QFileInfo::exists(script)) QSKIP("the script that makes the book of real manuscripts is not here");
    Window t;
    QCOMPARE(QProcess::execute(u"python3"_s, {script, t.root}), 0);
    QMap<QString, QByteArray> before;
    QDirIterator files(t.path(u"Book"_s), {u"*.txt"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        before.insert(path, t.folder.read(t.relative(path)));
    }
    t.start();
    QVERIFY(t.show());
    // One letter is one letter: no indent put before it in an empty chapter.
    if (t.action(u"mInd"_s)->isChecked()) t.action(u"mInd"_s)->trigger();
    QList<QTreeWidgetItem*> chapters;
    for (QTreeWidgetItemIterator it(t.tree()); *it; ++it)
        if (Node::isChapter(*it) && Node::tag(*it).contains(u"真实书稿"_s) && !Node::isMisencoded(*it)) chapters << *it;
    QVERIFY(chapters.size() >= 17);
    // The room is entered on the book's first chapter.
    t.clickName(chapters.first());
    QCOMPARE(t.w->findChild<Manuscript*>()->path(), Node::chapterFile(Node::tag(chapters.first())));
    t.enterRoom();
    QStringList typedInto;
    QStringList wrong;
    for (QTreeWidgetItem* chapter : std::as_const(chapters)) {
        const QString path = Node::chapterFile(Node::tag(chapter));
        t.openFromTheEdge(chapter);
        QCOMPARE(t.w->findChild<Manuscript*>()->path(), path);
        // A click into the page, the caret to the start, the letter.
        t.text1()->setFocus();
        QTest::keyClick(t.text1(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(t.text1(), Qt::Key_A);
        t.tick();
        const QByteArray old = before.value(path);
        const TextEncoding encoding = Codec::decode(old).encoding;
        const QByteArray mark = Codec::byteOrderMark(encoding);
        QByteArray expected = mark;
        Codec::encodeInto(u"a", encoding, expected);
        expected += old.mid(mark.size());
        // A chapter with no bytes at all is as good as new: it gets the break a new chapter has.
        if (old.isEmpty()) expected += "\r\n";
        const QByteArray saved = t.folder.read(t.relative(path));
        if (saved != expected) wrong << t.relative(path) + u": "_s + showBytes(saved.left(48));
        QVERIFY(t.inRoom());
        typedInto << path;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"\n"_s)));
    // The files not typed into are byte for byte what they were.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!typedInto.contains(it.key()))
            QVERIFY2(t.folder.read(t.relative(it.key())) == it.value(), qPrintable(it.key()));
    QVERIFY(t.prompts.messages().isEmpty());
}

QTEST_MAIN(TestRoomBook)
#include "test_room_book.moc"
