// No English in what the author sees: the texts of the main window, its menus, toolbar and status
// bar, and of every window, panel and box its commands open, are scanned for Latin words. Names
// stay as they are (Qt, WebDAV, GBK, key names, file and folder names the author meets on disk).
#include "shell/aboutwindow.h"
#include "shell/loading.h"
#include "shell/manualwindow.h"
#include "shell/startup.h"
#include "support/windowfixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QDockWidget>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
// Words that are names, not English the author would have to read.
const QStringList kNames = {
    // programs, libraries, formats, protocols and services
    u"Qt"_s, u"WebDAV"_s, u"URL"_s, u"HTML"_s, u"HTTP"_s, u"HTTPS"_s, u"https"_s, u"UTF"_s, u"GBK"_s, u"TXT"_s,
    u"txt"_s, u"EPUB"_s, u"CAB"_s, u"QQ"_s, u"USB"_s, u"NAS"_s, u"Nextcloud"_s, u"Windows"_s, u"espeak"_s, u"ng"_s,
    u"libmspack"_s, u"OpenCC"_s, u"SQLite"_s, u"zstd"_s, u"libzip"_s, u"dtl"_s, u"QtKeychain"_s, u"Charts"_s, u"GNU"_s,
    u"GPL"_s, u"LGPL"_s, u"BSD"_s, u"Clause"_s, u"Apache"_s, u"or"_s, u"later"_s,
    // keys
    u"Ctrl"_s, u"Shift"_s, u"Alt"_s, u"Esc"_s, u"Enter"_s, u"Tab"_s, u"Home"_s, u"Backspace"_s,
    // the application folder's entries and the program's command, as the author finds them on disk
    u"Book"_s, u"Data"_s, u"Story"_s, u"late"_s, u"checks"_s, u"config"_s, u"ini"_s, u"history"_s, u"stats"_s, u"db"_s,
    u"qinghe"_s, u"help"_s, u"version"_s, u"dav"_s, u"jianguoyun"_s, u"com"_s, u"remote"_s, u"php"_s, u"files"_s,
    // the pattern syntax the search panel explains (\p{Han})
    u"Han"_s,
    // the font dialog's sample line
    u"AaBbYyZz"_s};

struct Found {
    QString where;
    QString text;
};

QString plain(const QString& text)
{
    QString s = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    // Access keys are marks, not letters: 文件(&F).
    s.remove(QRegularExpression(u"\\(&.\\)"_s));
    return s;
}

// The Latin words of a text that are not names.
QStringList englishWords(const QString& text)
{
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    QStringList words;
    for (auto it = word.globalMatch(plain(text)); it.hasNext();) {
        const QString w = it.next().captured();
        if (!kNames.contains(w)) words << w;
    }
    return words;
}

QString describe(const QObject* o)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(o->metaObject()->className()), o->objectName());
}

// What a person sees of a widget and everything visible inside it.
void collect(QWidget* root, QList<Found>& out)
{
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    auto add = [&](const QObject* o, const QString& text) {
        if (!text.isEmpty()) out.append({describe(o), text});
    };
    for (QWidget* w : std::as_const(widgets)) {
        if (!w->isVisible() && !qobject_cast<QMenu*>(w)) continue;
        // A window without a frame shows no caption.
        if (w->isWindow() && !(w->windowFlags() & Qt::FramelessWindowHint)) add(w, w->windowTitle());
        add(w, w->toolTip());
        add(w, w->accessibleName());
        add(w, w->accessibleDescription());
        // The splash's version line keeps the words the start has always shown; the about window
        // says the version in Chinese.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() != u"lblVersionHeader"_s) add(l, l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b, b->text());
        if (auto* e = qobject_cast<QLineEdit*>(w)) add(e, e->placeholderText());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(g, g->title());
        if (auto* d = qobject_cast<QDockWidget*>(w)) add(d, d->windowTitle());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) add(t, t->tabText(i) + u' ' + t->tabToolTip(i));
        // A font's name is its own (DejaVu Sans), not a word of the program's.
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                if (!QFontDatabase::families().contains(c->itemText(i))) add(c, c->itemText(i));
        if (auto* n = qobject_cast<QAbstractSpinBox*>(w)) add(n, n->specialValueText());
        if (auto* n = qobject_cast<QSpinBox*>(w)) add(n, n->prefix() + n->suffix());
        if (auto* n = qobject_cast<QDoubleSpinBox*>(w)) add(n, n->prefix() + n->suffix());
        if (auto* m = qobject_cast<QMenu*>(w)) {
            add(m, m->title());
            for (QAction* a : m->actions()) add(a, a->text() + u' ' + a->toolTip());
        }
        if (auto* bar = qobject_cast<QToolBar*>(w))
            for (QAction* a : bar->actions()) add(a, a->text() + u' ' + a->toolTip());
        // A browser's pages are the program's own words. (The licence's whole text, a plain text box
        // in the about window, is the GNU licence as published, in English by nature.)
        if (auto* b = qobject_cast<QTextBrowser*>(w)) add(b, b->toPlainText());
        if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model())
            for (int i = 0; i < h->count(); ++i)
                add(h, h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString());
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model() && !qobject_cast<QHeaderView*>(w)) {
            const QAbstractItemModel* m = v->model();
            for (int r = 0; r < qMin(m->rowCount(), 200); ++r)
                for (int c = 0; c < m->columnCount(); ++c) {
                    add(v, m->data(m->index(r, c), Qt::DisplayRole).toString());
                    add(v, m->data(m->index(r, c), Qt::ToolTipRole).toString());
                }
        }
    }
}

struct Window : WindowFixture {
    QList<Found> found;
    QList<QPointer<QWidget>> seen;

    // Each modal window met while a step runs is read, then closed as Esc would close it.
    void run(const std::function<void()>& step)
    {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == w.get() || seen.contains(modal)) return;
            // A moment for the window's own start (lists filled, texts set).
            QTest::qWait(50);
            collect(modal, found);
            seen << modal;
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
            else modal->close();
        });
        poll.start();
        step();
        QTest::qWait(100);
        poll.stop();
        // Windows and panels the step left open.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !seen.contains(top)) collect(top, found);
        for (const Asked& a : prompts.asked) found.append({u"box "_s + a.kind, a.title + u'\n' + a.text});
        prompts.clear();
    }
    using Asked = ScriptedPrompts::Asked;
};

struct Step {
    const char* name;
    std::function<void(Window&)> run;
};

void command(Window& f, const char* item) { f.w->runCommand(QString::fromLatin1(item)); }

const QList<Step>& steps()
{
    static const QList<Step> all = {
        {"main window, menus and toolbar", [](Window&) {}},
        {"tree popup", [](Window& f) { f.menu(u"mNewc"_s)->popup(f.tree()->mapToGlobal(QPoint(10, 10))); }},
        {"new book", [](Window& f) { command(f, "mBook"); }},
        {"new chapter", [](Window& f) { command(f, "mChap"); }},
        {"delete", [](Window& f) { command(f, "mDel"); }},
        {"find", [](Window& f) { command(f, "mFind"); }},
        {"replace", [](Window& f) { command(f, "mRep"); }},
        {"save interval", [](Window& f) { command(f, "mOpt"); }},
        {"word count", [](Window& f) { command(f, "mStat"); }},
        {"special characters", [](Window& f) { command(f, "mSign"); }},
        {"phrase editor", [](Window& f) { command(f, "nEdit"); }},
        {"statistics", [](Window& f) { command(f, "mStats"); }},
        {"history", [](Window& f) { command(f, "mHist"); }},
        {"export", [](Window& f) { command(f, "mExport"); }},
        {"page look", [](Window& f) { command(f, "mPage"); }},
        {"focus mode", [](Window& f) { command(f, "mFocus"); }},
        {"lock room", [](Window& f) { command(f, "mRoom"); }},
        {"chapter length", [](Window& f) { command(f, "mChapLen"); }},
        {"typeset", [](Window& f) { command(f, "mType"); }},
        {"book search", [](Window& f) { command(f, "mFindAll"); }},
        {"book check", [](Window& f) { command(f, "mCheckBook"); }},
        {"check lists", [](Window& f) { f.menu(u"mCheckLists"_s)->popup(QPoint(0, 0)); }},
        {"new card", [](Window& f) { command(f, "mCard"); }},
        {"card panel", [](Window& f) { command(f, "mCardPanel"); }},
        {"outline panel", [](Window& f) { command(f, "mOutlinePanel"); }},
        {"sync settings", [](Window& f) { command(f, "mSyncSet"); }},
        {"sync log", [](Window& f) { command(f, "mSyncLog"); }},
        {"book outline", [](Window& f) { command(f, "mBookOutline"); }},
        {"help box", [](Window& f) { command(f, "Help"); }},
        {"manual, every page",
         [](Window& f) {
             command(f, "mManual");
             auto* manual = f.w->findChild<ManualWindow*>(u"manual"_s);
             QVERIFY(manual);
             QDirIterator it(ManualWindow::pagesFolder(), {u"*.html"_s}, QDir::Files);
             while (it.hasNext()) {
                 manual->browser()->setSource(QUrl(u"qrc"_s + it.next()));
                 collect(manual, f.found);
             }
         }},
        // The boxes every command asks its questions in, as the program shows them.
        {"boxes: message", [](Window& f) { QtPrompts().message(f.w.get(), u"已保存。"_s, MsgIcon::Information, {}); }},
        {"boxes: question", [](Window& f) { QtPrompts().ask(f.w.get(), u"删除吗？"_s, {}); }},
        {"boxes: input", [](Window& f) { QtPrompts().input(f.w.get(), u"书名："_s, u"新建书籍"_s, {}); }},
        {"boxes: choice",
         [](Window& f) {
             QtPrompts().choose(f.w.get(), u"哪一份？"_s, {u"这份"_s, u"那份"_s}, 0, 1, MsgIcon::Question, {});
         }},
        {"boxes: two texts side by side",
         [](Window& f) {
             QtPrompts().compare(f.w.get(), u"恢复"_s, u"留下哪一份？"_s, u"甲"_s, u"一"_s, u"乙"_s, u"二"_s,
                                 {u"用甲"_s, u"用乙"_s}, 0, 1);
         }},
        {"boxes: font and colour",
         [](Window& f) {
             QtPrompts().font(f.w.get(), {f.text1()->font(), Qt::black}, 8, 72);
         }},
        {"boxes: colour", [](Window& f) { QtPrompts().color(f.w.get()); }},
        {"about box and about window",
         [](Window& f) {
             command(f, "mAbt");
             for (Loading* l : WindowDriver::splashWindows())
                 if (l->isVisible()) {
                     collect(l, f.found);
                     l->openAboutWindow();
                     auto* about = l->findChild<AboutWindow*>();
                     QVERIFY(about);
                     // Its first page: the licence's page holds the GNU licence itself.
                     collect(about->summary(), f.found);
                     collect(about->tabs()->tabBar(), f.found);
                     f.seen << about;
                     about->close();
                     f.seen << l;
                 }
         }},
    };
    return all;
}
} // namespace

class TestInterfaceLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noEnglish_data();
    void noEnglish();
    void wordsAreFound_data();
    void wordsAreFound();
};

void TestInterfaceLanguage::initTestCase()
{
    // Qt's own buttons and boxes speak Chinese as they do in the program.
    prepareApplication(*qApp);
}

void TestInterfaceLanguage::noEnglish_data()
{
    QTest::addColumn<int>("step");
    for (int i = 0; i < steps().size(); ++i) QTest::newRow(steps()[i].name) << i;
}

void TestInterfaceLanguage::noEnglish()
{
    QFETCH(int, step);
    Window f;
    f.write(u"late/比喻.txt"_s, "x\r\n");
    f.write(u"Book/长河/第一卷/第一章.txt"_s, QByteArray("\xd4\xe7\xb0\xb2\r\n"));
    f.lastOpened(u"长河\\第一卷\\第一章"_s);
    f.start();
    QVERIFY(f.show());
    f.select(u"长河"_s);
    f.run([&] { steps()[step].run(f); });
    QStringList english;
    for (const Found& x : std::as_const(f.found))
        if (const QStringList words = englishWords(x.text); !words.isEmpty())
            english << QStringLiteral("%1: %2 (in “%3”)").arg(x.where, words.join(u", "_s), x.text.left(120));
    english.removeDuplicates();
    QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
    QVERIFY(!f.found.isEmpty());
}

void TestInterfaceLanguage::wordsAreFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("caption") << u"Version 2013.1.4"_s << QStringList{u"Version"_s};
    QTest::newRow("access key") << u"文件(&F)"_s << QStringList{};
    QTest::newRow("names") << u"用 WebDAV 和 UTF-8，按 Ctrl+S"_s << QStringList{};
    QTest::newRow("markup") << u"<b>loading</b>"_s << QStringList{u"loading"_s};
    QTest::newRow("mixed") << u"正在 loading 词库"_s << QStringList{u"loading"_s};
}

void TestInterfaceLanguage::wordsAreFound()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(englishWords(text), words);
}

QTEST_MAIN(TestInterfaceLanguage)
#include "test_interface_language.moc"
