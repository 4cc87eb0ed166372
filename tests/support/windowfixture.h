#pragma once
// The real main window over a temporary application folder, as window tests start it: the folder,
// the prompts that answer its questions, the window, and the steps every such test takes (write a
// chapter, start, open a chapter, type, let the auto-save tick) and the things it looks at. A test
// derives its own Window from it for what only that test does. Header-only, as windowdriver.h.
#include "settings/config.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "works/treeview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>

#include <memory>

template <typename PromptsType> struct WindowFixtureOf {
    // The application folder is a fresh temporary one, or appRoot when a test brings its own.
    explicit WindowFixtureOf(const QString& appRoot = QString()) : root(appRoot.isEmpty() ? folder.root() : appRoot) {}

    TestFolder folder;
    QString root;
    PromptsType prompts;
    std::unique_ptr<MainWindow> w;

    AppFolder app() const { return AppFolder(root); }
    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    // Writes bytes to a file of the application folder, making the folders on the way.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    QByteArray file(const QString& relative) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The chapter the next start opens.
    void lastOpened(const QString& fullPath) const { Config(app()).WriteConfig(QStringLiteral("最后打开"), fullPath); }

    // Makes, loads and shows the window with the tree expanded.
    void start() { WindowDriver::start(w, app(), prompts); }
    // Only makes the window, as the program does before it loads anything.
    void make() { w = std::make_unique<MainWindow>(app(), prompts); }
    // Shown, active, the focus in the text.
    bool show() { return WindowDriver::showFocused(*w); }

    // The window's parts, as WindowDriver finds them.
    TextBox box() const { return WindowDriver::textBox(*w); }
    QPlainTextEdit* text1() const { return WindowDriver::text1(*w); }
    QString text() const { return box().text(); }
    TreeView* tree() const { return WindowDriver::tree(*w); }
    QTabBar* tabs() const { return WindowDriver::tabs(*w); }
    QToolBar* toolbar() const { return WindowDriver::toolbar(*w); }
    QAction* toolButton(int index) const { return WindowDriver::toolButton(*w, index); }
    QLabel* statusPanel(int i) const { return WindowDriver::statusPanel(*w, i); }
    // The text of status panel i.
    QString panel(int i) const { return statusPanel(i)->text(); }
    QMenu* menu(const QString& name) const { return WindowDriver::menu(*w, name); }
    QAction* action(const QString& name) const { return w->action(name); }
    QTimer* autoSaveTimer() const { return WindowDriver::autoSaveTimer(*w); }
    QTimer* hourlyTimer() const { return WindowDriver::hourlyTimer(*w); }

    QTreeWidgetItem* node(const QString& fullPath) const { return WindowDriver::node(*w, fullPath); }
    void click(const QString& fullPath) { WindowDriver::click(*w, fullPath); }
    void type(const QString& s) { WindowDriver::typeAtEnd(*w, s); }
    // One tick of the auto-save, as the timer gives it.
    void tick() { WindowDriver::tick(*w); }

    // The tree's node at fullPath made current, as a click or the arrow keys make it.
    void select(const QString& fullPath)
    {
        QTreeWidgetItem* item = node(fullPath);
        QVERIFY2(item, qPrintable(fullPath));
        tree()->setCurrentItem(item);
    }
    // Runs an item of the tree popup as the author picks it.
    void popup(const QString& name)
    {
        QAction* item = w->action(name);
        QVERIFY(menu(QStringLiteral("mNewc"))->actions().contains(item));
        item->trigger();
    }
    // The tree's open label edit, or null.
    QLineEdit* labelEditor() const
    {
        for (QLineEdit* e : WindowDriver::tree(*w)->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Types a label with real keys into the open label edit, replacing what it holds, and presses
    // Enter (press and release).
    void typeLabel(const QString& text)
    {
        QLineEdit* editor = labelEditor();
        QVERIFY(editor);
        editor->selectAll();
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, text, Qt::NoModifier);
        QCOMPARE(editor->text(), text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!labelEditor());
    }
    // The author goes to another window and comes back: the moment outside changes are looked for.
    void leaveAndReturn()
    {
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w->isActiveWindow());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
};

using WindowFixture = WindowFixtureOf<ScriptedPrompts>;
