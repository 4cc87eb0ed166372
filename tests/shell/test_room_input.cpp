// The input method in the writing room through the real window: the caret rectangle the text box
// gives the input method, with and without a preedit, is where the caret is painted, whatever the
// look (column, spacing, indent), focus mode or 小黑屋, and typewriter scrolling.
#include "room/pagelook.h"
#include "support/modal.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
const QString kChapter = u"Book/书/章.txt"_s;

enum class Place { Window, Focus, Room };

struct Window : WindowFixture {
    Window(const QString& look, bool wholeWindow, bool typewriter)
    {
        QString wrapped;
        while (wrapped.size() < 400) wrapped += u"一句很长的话在栏里折成好几行，"_s;
        QString text = u"　　开头一行。\r\n"_s + wrapped + u"\r\n"_s;
        for (int i = 0; i < 60; ++i) text += u"第%1段。\r\n"_s.arg(i);
        write(kChapter, Codec::encodeGbk(text + u"最后一行"_s));
        lastOpened(u"书\\章"_s);
        const PageLooks looks{Config(app())};
        PageLook own = looks.own();
        own.lineSpacing = 2.0;
        own.paragraphSpacing = 1.0;
        own.indentChars = 2;
        own.columnChars = 30;
        looks.setOwn(own);
        if (!look.isEmpty()) looks.setCurrent(look);
        looks.setWholeWindow(wholeWindow);
        looks.setTypewriter(typewriter);
        start();
        show();
    }
    QPlainTextEdit* edit() const { return text1(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w->windowHandle(), k, mods); }

    // Where the caret is painted, in the box's coordinates: what a grab of the box shows with it
    // and not without it.
    QRect paintedCaret() const
    {
        QPlainTextEdit* e = edit();
        const int width = e->cursorWidth();
        e->setCursorWidth(3);
        const QImage with = e->grab().toImage();
        e->setCursorWidth(0);
        const QImage without = e->grab().toImage();
        e->setCursorWidth(width);
        QRect r;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) r |= QRect(x, y, 1, 1);
        return r;
    }
    // The caret as the input method asks for it, in the box's coordinates.
    QRect askedCaret() const
    {
        QInputMethodQueryEvent query(Qt::ImCursorRectangle);
        QCoreApplication::sendEvent(edit(), &query);
        return query.value(Qt::ImCursorRectangle).toRectF().toAlignedRect();
    }
};

// The input method's rectangle is the caret's line: the same left edge and foot as the painted caret
// (to within a pixel, as painting rounds), whose top may lie lower in a line of taller characters.
bool near(const QRect& asked, const QRect& painted)
{
    return qAbs(asked.left() - painted.left()) <= 1 && qAbs(asked.bottom() - painted.bottom()) <= 1
           && painted.top() >= asked.top() - 1;
}
} // namespace

Q_DECLARE_METATYPE(Place)

class TestRoomInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void inputMethodCaretIsThePaintedOne_data();
    void inputMethodCaretIsThePaintedOne();
};

void TestRoomInput::initTestCase()
{
    // A steady caret: a blink would hide it from a grab.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void TestRoomInput::inputMethodCaretIsThePaintedOne_data()
{
    QTest::addColumn<QString>("look");
    QTest::addColumn<bool>("wholeWindow");
    QTest::addColumn<bool>("typewriter");
    QTest::addColumn<Place>("place");
    const QString own = PageLooks::ownName();
    QTest::newRow("ordinary window") << QString() << false << false << Place::Window;
    QTest::newRow("ordinary window, own look on it") << own << true << false << Place::Window;
    QTest::newRow("focus mode, no look") << QString() << false << false << Place::Focus;
    QTest::newRow("focus mode, night look") << u"夜间"_s << false << false << Place::Focus;
    QTest::newRow("focus mode, own look, typewriter") << own << false << true << Place::Focus;
    QTest::newRow("小黑屋, no look") << QString() << false << false << Place::Room;
    QTest::newRow("小黑屋, own look, typewriter") << own << true << true << Place::Room;
}

void TestRoomInput::inputMethodCaretIsThePaintedOne()
{
    QFETCH(QString, look);
    QFETCH(bool, wholeWindow);
    QFETCH(bool, typewriter);
    QFETCH(Place, place);
    Window win(look, wholeWindow, typewriter);
    if (place == Place::Focus) {
        win.key(Qt::Key_F11);
        QTRY_VERIFY(win.w->isFullScreen());
    } else if (place == Place::Room) {
        whenModal([](QDialog* dialog) {
            auto* amount = dialog->findChild<QSpinBox*>(u"roomAmount"_s);
            QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(amount, "3000");
            auto* unit = dialog->findChild<QComboBox*>(u"roomUnit"_s);
            unit->setFocus();
            QTest::keyClick(unit, Qt::Key_Down);
            QTest::keyClick(unit, Qt::Key_Return);
        });
        win.action(u"mRoom"_s)->trigger();
        QTRY_VERIFY(win.w->isFullScreen());
        win.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        win.edit()->setFocus();
    }
    QPlainTextEdit* edit = win.edit();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    // The column stands off the box's left edge in the room and under a look.
    if (place != Place::Window || wholeWindow) QVERIFY(edit->viewport()->x() > 20);

    const QTextBlock wrapped = edit->document()->findBlockByNumber(1);
    QVERIFY(wrapped.layout()->lineCount() > 2);
    const QList<std::pair<QString, std::function<void()>>> carets{
        {u"start"_s, [&] { win.key(Qt::Key_Home, Qt::ControlModifier); }},
        {u"second paragraph's start"_s,
         [&] {
             win.key(Qt::Key_Home, Qt::ControlModifier);
             win.key(Qt::Key_Down);
             win.key(Qt::Key_Home);
         }},
        {u"inside a wrapped paragraph"_s,
         [&] {
             win.key(Qt::Key_Home, Qt::ControlModifier);
             for (int i = 0; i < 3; ++i) win.key(Qt::Key_Down);
             for (int i = 0; i < 5; ++i) win.key(Qt::Key_Right);
         }},
        {u"end"_s, [&] { win.key(Qt::Key_End, Qt::ControlModifier); }},
    };
    for (const auto& [name, go] : carets) {
        go();
        QApplication::processEvents();
        const QRect painted = win.paintedCaret();
        QVERIFY2(!painted.isEmpty(), qPrintable(name));
        QVERIFY(edit->viewport()->geometry().contains(painted));
        // Nothing of the room lies over the caret: 小黑屋's bar stands below the text.
        if (const QWidget* bar = win.w->findChild<QWidget*>(u"roomBar"_s); bar && bar->isVisible())
            QVERIFY2(!QRect(bar->mapTo(win.w.get(), QPoint()), bar->size())
                          .intersects(painted.translated(edit->mapTo(win.w.get(), QPoint()))),
                     qPrintable(name));
        const QRect asked = win.askedCaret();
        QVERIFY2(near(asked, painted), qPrintable(u"%1: asked (%2,%3 %4×%5), painted (%6,%7 %8×%9)"_s.arg(name)
                                                      .arg(asked.x())
                                                      .arg(asked.y())
                                                      .arg(asked.width())
                                                      .arg(asked.height())
                                                      .arg(painted.x())
                                                      .arg(painted.y())
                                                      .arg(painted.width())
                                                      .arg(painted.height())));
        // A preedit, as pinyin shows it while the candidates are up: the caret inside it.
        for (const int at : {5, 2}) {
            QInputMethodEvent preedit(u"ceshi"_s, {{QInputMethodEvent::Cursor, at, 1, QVariant()}});
            QCoreApplication::sendEvent(edit, &preedit);
            QApplication::processEvents();
            const QRect paintedIn = win.paintedCaret();
            const QRect askedIn = win.askedCaret();
            QVERIFY2(!paintedIn.isEmpty() && near(askedIn, paintedIn),
                     qPrintable(u"%1, preedit caret at %2: asked x %3 y %4-%5, painted x %6 y %7-%8"_s.arg(name)
                                    .arg(at)
                                    .arg(askedIn.x())
                                    .arg(askedIn.top())
                                    .arg(askedIn.bottom())
                                    .arg(paintedIn.x())
                                    .arg(paintedIn.top())
                                    .arg(paintedIn.bottom())));
        }
        QInputMethodEvent end;
        QCoreApplication::sendEvent(edit, &end);
    }
    // The preedits left nothing in the text.
    QVERIFY(win.text().startsWith(u"　　开头一行。\r\n"_s));
    QVERIFY(!edit->document()->isModified());
}

QTEST_MAIN(TestRoomInput)
#include "test_room_input.moc"
