#include "shell/mainwindow.h"

#include "book/exportcommand.h"
#include "book/searchpanel.h"
#include "cards/settingcards.h"
#include "checks/wordchecks.h"
#include "editor/caretlayout.h"
#include "editor/editing.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "history/history.h"
#include "outline/chapteroutlines.h"
#include "phrases/phraselibrary.h"
#include "room/pagelayout.h"
#include "room/writingroom.h"
#include "settings/looks.h"
#include "shell/mainwindow_controllers.h"
#include "shell/menutable.h"
#include "shell/notice.h"
#include "speech/espeakvoice.h"
#include "speech/readaloud.h"
#include "stats/statistics.h"
#include "sync/synccontroller.h"
#include "textbox/textboxedit.h"
#include "toolkit/imagelist.h"
#include "toolkit/paneedge.h"
#include "toolkit/prompts.h"
#include "toolkit/resolvedfont.h"
#include "toolkit/twips.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/shelves.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <utility>

namespace {
// The window's sizes in twips: its client area at start, the least outer size, and the bars.
// The status bar's panels are at least kPanelWidth wide.
constexpr int kClientWidth = 11880;
constexpr int kClientHeight = 8040;
constexpr int kMinOuterWidth = 8000;
constexpr int kMinOuterHeight = 6000;
constexpr int kToolbarHeight = 360;
constexpr int kStatusHeight = 255;
constexpr int kPanelWidth = 1440;
constexpr int kPanelPaceMs = 100;
// Where the works pane's width is kept once the author dragged its edge: twips, in config.ini.
const QString kWindowSection = QStringLiteral("窗口");
const QString kPaneWidthKey = QStringLiteral("作品栏宽度");
// What the client keeps beside docked panels: the text's width (some ten characters at a large
// font) and the pane's and text's height.
constexpr int kLeastTextWidth = 2880;
constexpr int kLeastTextHeight = 1440;
// The client's layout in twips, tops counted from the toolbar's top: a pane on the left with the
// shelf tabs over the works tree, the text box on the right. Heights follow the window, leaving a
// gap above its bottom edge (or the status bar's height, when that is taller).
constexpr int kPaneTop = 360; // the tabs and the text box begin right under the toolbar
constexpr int kPaneWidth = 2895;
constexpr int kPaneBottomGap = 225;
constexpr QRect kTreePlace(60, 720, 2775, 0); // its height reaches down to the pane's bottom gap
constexpr int kTextLeft = 2950;
// The text box is as wide as the window less this, which takes it 10 twips past the right edge.
constexpr int kTextWidthLess = 2940;
constexpr int kTextBottomGap = 255;
} // namespace

MainWindow::MainWindow(const AppFolder& folder, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), m_folder(folder), m_prompts(prompts), m_config(folder),
      m_controllers(std::make_unique<Controllers>())
{
    setObjectName(QStringLiteral("Fmwt"));
    setWindowTitle(QStringLiteral("青禾写作辅助软件"));
    setWindowIcon(ImageList::windowIcon());

    buildMenus();
    buildToolbar();
    buildClient();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(60000);
    m_saveTimer = new QTimer(this);
    m_saveTimer->setObjectName(QStringLiteral("TimerS"));
    m_saveTimer->setInterval(1000);
    m_network = new QNetworkAccessManager(this);
    m_network->setObjectName(QStringLiteral("Network"));

    setCommand(Command::Exit, [this] { close(); });
    setCommand(Command::StatusBar, [this] { toggleStatusBar(); });

    createControllers();
    wireWorks();
    wireManuscript();
    wireEditing();
    wirePhrases();
    wireSpeech();
    wireLooks();
    wireNotice();
    wireSplash();
    wireHistory();
    wireBook();
    wireStats();
    wireRoom();
    wireLockRoom();
    wireChecks();
    wireCards();
    wireOutline();
    wireSyncSettings();
    wireBookOutline();
    wireSync();
    for (const QString& name : unboundCommands())
        qWarning("MainWindow: command %s has no handler", qUtf8Printable(name));

    connect(m_textEdit, &QPlainTextEdit::textChanged, this, &MainWindow::onTextChanged);

    // The client area at its laid-out size, centred on the screen.
    int w = twips(kClientWidth);
    int h = twips(kClientHeight) + menuBar()->sizeHint().height();
    keepLeastSize();
    if (const QScreen* screen = this->screen()) {
        // A screen smaller than that (a large scale) gets a window that fits it, down to the least size.
        const QRect avail = screen->availableGeometry();
        w = qMax(qMin(w, avail.width()), minimumWidth());
        h = qMax(qMin(h, avail.height()), minimumHeight());
        resize(w, h);
        move(avail.center() - QPoint(w / 2, h / 2));
    } else resize(w, h);
    menuBar()->installEventFilter(this);
    m_client->installEventFilter(this);
    m_timer1->start();
}

void MainWindow::createControllers()
{
    Controllers& c = *m_controllers;
    c.treeCommands = new TreeCommands(
        m_tree, m_folder, m_prompts, [this] { return shelfKey(); }, this, this);
    c.manuscript = new Manuscript(m_textEdit, m_saveTimer, m_prompts, m_folder, this, this);
    c.recovery = std::make_unique<RecoveryCopy>(m_folder);
    QAction* ind = action(QStringLiteral("mInd"));
    c.editing = new Editing(
        m_textBox, m_prompts, [ind] { return ind && ind->isChecked(); }, this);
    new CaretLayout(m_textEdit);
    keepDocumentFontResolved(m_textEdit);
    c.phrases = new PhraseLibrary(
        m_folder, m_prompts, menu(QStringLiteral("mWrit")),
        // An ordinary change of the manuscript: its change steps follow.
        [this](const QString& text) { m_textBox.setSelText(text); }, this, this);
    // The voice is espeak-ng on the sound device, made on the first request.
    c.readAloud = new ReadAloud(
        m_textBox, m_prompts, [] { return std::make_unique<EspeakVoice>(); }, action(QStringLiteral("mSpek")), this);
    c.looks = new Looks(m_config, m_prompts, m_textEdit, this);
    // One network access manager for the notice page and its pictures; the phrase-library download
    // keeps a cookie-free one of its own.
    c.notice = new Notice(m_config, m_prompts, this, m_network, this);
    c.history = new History(m_folder, this);
    c.exporter = new ExportCommand(
        m_folder, m_prompts,
        [this] {
            return ExportCommand::Shelf{shelfKey(), m_tab1->tabText(qMax(0, m_tab1->currentIndex())),
                                        &m_tree->shelfEntry()};
        },
        [this] {
            // The node the popup and menu commands act on: the current node while it is selected.
            const QTreeWidgetItem* item = m_tree->currentItem();
            return item && item->isSelected() ? Node::entry(item) : nullptr;
        },
        [this] { return m_controllers->manuscript->flush(); }, this, this);
    c.bookSearch = new BookSearchPanel(this);
    // The statistics never stand in the way of writing: a database that fails is told once, here.
    c.stats = new Statistics(
        m_folder.root(), m_tree, m_textEdit->document(), {},
        [this](const QString& text) { statusBar()->showMessage(text, 15000); }, this);
    c.room = makeRoom();
    c.chapterReminder = makeChapterReminder();
    // One mark layer for the document; the word lists and the card names are its sources, in
    // that order.
    c.marks = new MarkLayer(m_textEdit->document());
    c.marks->showTipsOn(m_textEdit);
    QAction* checkWhileTyping = action(QStringLiteral("mCheckType"));
    WordChecks::Hooks checkHooks;
    checkHooks.markWhileTyping = [checkWhileTyping] { return checkWhileTyping->isChecked(); };
    checkHooks.selected = [this] { return Node::entry(m_tree->currentItem()); };
    checkHooks.shelf = [this]() -> const Works::Entry* { return &m_tree->shelfEntry(); };
    c.checks =
        new WordChecks(m_folder, m_prompts, c.manuscript, m_textEdit, c.marks, std::move(checkHooks), this, this);
    QAction* cardMarks = action(QStringLiteral("mCardMarks"));
    c.cards = new SettingCards(
        m_folder, m_prompts, c.manuscript, m_textEdit, c.marks, c.bookSearch,
        [cardMarks] { return cardMarks->isChecked(); }, this, this);
    c.outlines = new ChapterOutlines(m_folder, m_prompts, c.manuscript, m_textEdit, this, this);
    c.syncPasswords = std::make_unique<Sync::PasswordKeeper>(m_folder);
    c.syncLog = std::make_unique<Sync::SyncLog>(m_folder);
    c.sync = makeSync();
}

void MainWindow::buildMenus()
{
    for (const MenuItemRow& row : menuTable()) {
        const QString name = QString::fromUtf8(row.name);
        const QString parentName = QString::fromUtf8(row.parent);
        QMenu* parentMenu = parentName.isEmpty() ? nullptr : m_menus.value(parentName);
        if (row.submenu) {
            auto* m = new QMenu(QString::fromUtf8(row.caption), this);
            m->setObjectName(name);
            m_menus.insert(name, m);
            // The tree popup stays out of the menu bar.
            if (parentMenu) parentMenu->addMenu(m);
            else if (name != QLatin1String("mNewc")) menuBar()->addMenu(m);
            m_actions.insert(name, m->menuAction());
            continue;
        }
        auto* a = new QAction(this);
        a->setObjectName(name);
        if (QString::fromUtf8(row.caption) == QLatin1String("-")) {
            a->setSeparator(true);
            // Qt drops a separator at the top of a menu; one that opens a menu is meant to be seen.
            if (parentMenu && parentMenu->actions().isEmpty()) parentMenu->setSeparatorsCollapsible(false);
        } else {
            a->setText(QString::fromUtf8(row.caption));
            if (*row.shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(row.shortcut)));
            a->setEnabled(row.enabled);
            a->setCheckable(row.checkable);
            a->setChecked(row.checked);
            const Command command = row.command;
            connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
        }
        if (parentMenu) parentMenu->addAction(a);
        addAction(a); // shortcuts work wherever the focus is in the window
        m_actions.insert(name, a);
    }
}

void MainWindow::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setFixedHeight(twips(kToolbarHeight));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setAllowedAreas(Qt::TopToolBarArea);
    // The window has no command that hides the toolbar; its own switch stays off.
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    for (const ToolButtonRow& row : toolbarTable()) {
        QAction* a = nullptr;
        if (!*row.tooltip) {
            a = m_toolbar->addSeparator();
        } else {
            a = m_toolbar->addAction(ImageList::iconOn(row.image, m_toolbar->palette().color(QPalette::Window)),
                                     QString::fromUtf8(row.tooltip));
            a->setProperty("image", row.image);
            a->setToolTip(QString::fromUtf8(row.tooltip));
            a->setEnabled(row.enabled);
            const Command command = row.command;
            if (*row.menu) {
                const QString menuName = QString::fromUtf8(row.menu);
                connect(a, &QAction::triggered, this,
                        [this, menuName] { m_menus.value(menuName)->popup(QCursor::pos()); });
            } else {
                connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
            }
        }
        a->setObjectName(QStringLiteral("Toolbar1_%1").arg(row.index));
        a->setProperty("index", row.index);
        m_toolButtons.append(a);
    }
}

QString MainWindow::shelfTabsStyle(const QPalette* colours)
{
    // Text and background from the same palette, so that a dark theme keeps them apart. A style
    // sheet reads palette() from the application, not from the palette a page look gives the
    // window: with a look its colours are written out.
    const auto c = [colours](QPalette::ColorRole role, const char* name) {
        return colours ? colours->color(role).name() : QStringLiteral("palette(%1)").arg(QLatin1String(name));
    };
    return QStringLiteral("QTabBar::tab { padding: 3px 5px; border: 1px solid %1; border-bottom: none;"
                          " background: %2; color: %3; margin-right: 1px; }"
                          "QTabBar::tab:selected { background: %4; color: %5; }")
        .arg(c(QPalette::Mid, "mid"), c(QPalette::Button, "button"), c(QPalette::ButtonText, "button-text"),
             c(QPalette::Base, "base"), c(QPalette::Text, "text"));
}

void MainWindow::buildClient()
{
    m_client = new QWidget(this);
    setCentralWidget(m_client);

    m_tab1 = new QTabBar(m_client);
    m_tab1->setObjectName(QStringLiteral("Tab1"));
    m_tab1->setAccessibleName(QStringLiteral("书架"));
    m_tab1->setExpanding(false);
    m_tab1->setDrawBase(false);
    // Three shelf captions must fit the tree's width without scroll arrows.
    m_tab1->setUsesScrollButtons(false);
    m_tab1->setStyleSheet(shelfTabsStyle(nullptr));
    for (const Works::Shelf& s : Works::shelves()) {
        const int i = m_tab1->addTab(s.caption);
        m_tab1->setTabData(i, s.key);
    }
    m_tab1->setCurrentIndex(0);
    m_tabBody = new QWidget(m_client);
    m_tabBody->setObjectName(QStringLiteral("Tab1Body"));
    m_tabBody->setAutoFillBackground(true);

    m_tree = new TreeView(m_client);
    m_tree->setObjectName(QStringLiteral("TV"));
    m_tree->setAccessibleName(QStringLiteral("作品目录"));
    m_tree->setIconSize(QSize(16, 16));
    connect(m_tree, &TreeView::rightButtonReleased, this, &MainWindow::popupTreeMenu);

    // The pane's right edge: dragged, the pane widens or narrows; let go, the width is kept.
    m_paneEdge = new PaneEdge(m_client);
    m_paneEdge->setObjectName(QStringLiteral("TVEdge"));
    bool stored = false;
    const qint64 storedWidth = Config::toWhole(m_config.readIn(kWindowSection, kPaneWidthKey), &stored);
    if (stored && storedWidth > 0 && storedWidth < 1000000) m_paneWidth = twips(int(storedWidth));
    connect(m_paneEdge, &PaneEdge::dragged, this, [this](int x) {
        m_paneWidth = qMax(1, x);
        layoutClient();
        m_paneWidth = m_paneEdge->x();
    });
    connect(m_paneEdge, &PaneEdge::released, this, [this] {
        // Kept in twips, as every size of the window is given: the same width on another screen.
        m_config.writeIn(kWindowSection, kPaneWidthKey,
                         Config::valueText(qRound(m_paneEdge->x() * 1440.0 / twips(1440))));
    });

    // The page's own layout, so that a page look can space lines and paragraphs.
    m_textEdit =
        new TextBoxEdit(m_client, [](QTextDocument* doc) -> QPlainTextDocumentLayout* { return new PageLayout(doc); });
    m_textEdit->setObjectName(QStringLiteral("Text1"));
    m_textEdit->setAccessibleName(QStringLiteral("正文"));
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_textEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textBox = TextBox(m_textEdit);

    auto* sb = statusBar();
    sb->setObjectName(QStringLiteral("SB"));
    sb->setSizeGripEnabled(true);
    sb->setContentsMargins(0, 0, 0, 0);
    for (int i = 1; i <= 4; ++i) {
        auto* l = new QLabel(sb);
        l->setObjectName(QStringLiteral("SB%1").arg(i));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sb->addWidget(l);
        m_panels.append(l);
    }
    // Beside the panels, so that notes in the status bar never hide it.
    m_openFile = new QLabel(sb);
    m_openFile->setObjectName(QStringLiteral("SBFile"));
    m_openFile->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_openFile->hide();
    sb->addPermanentWidget(m_openFile);
    fitToFont();
    m_panelPace = new QTimer(this);
    m_panelPace->setSingleShot(true);
    m_panelPace->setInterval(kPanelPaceMs);
    connect(m_panelPace, &QTimer::timeout, this, [this] {
        bool drawn = false;
        for (QLabel* l : std::as_const(m_panels))
            if (!l->updatesEnabled()) {
                l->setUpdatesEnabled(true); // draws the newest text
                drawn = true;
            }
        if (drawn) m_panelPace->start();
    });
}

void MainWindow::fitToFont()
{
    if (!m_openFile) return;
    auto* sb = statusBar();
    // The interface font, named by the faces that draw it: the panels' Chinese is shaped on every
    // keystroke.
    sb->setFont(resolvedFont(font()));
    // The laid-out height where the panels' text fits in it, else what their text needs; the
    // status bar's layout keeps 3 pixels above them and 2 below.
    // Measured on Chinese, whose face (a fallback of the interface font's, often) sets the line's height.
    const QString sample = QStringLiteral("行：列：总长度：今日字");
    const int textHeight = QFontMetrics(sb->font()).boundingRect(QRect(0, 0, 2000, 2000), 0, sample).height()
                           + 2 * m_panels.first()->frameWidth();
    const int panelHeight = qMax(twips(kStatusHeight) - 5, textHeight);
    m_statusHeight = panelHeight + 5;
    sb->setFixedHeight(m_statusHeight);
    for (QLabel* l : std::as_const(m_panels)) {
        // A fixed size: a new text then repaints the panel alone instead of laying out the status
        // bar and the window again on every keystroke (setPanelText widens it when needed).
        l->setFixedSize(qMax(twips(kPanelWidth), l->sizeHint().width()), panelHeight);
    }
    m_openFile->setFixedHeight(panelHeight);
    if (m_openFile->isVisibleTo(sb)) showOpenFile(m_openFile->toolTip());
    // Docked panels leave the client room for the shelf captions, the text beside them and a few
    // lines of both.
    const QSize tabs = m_tab1->sizeHint();
    m_client->setMinimumSize(tabs.width() + twips(kTextLeft - kPaneWidth + kLeastTextWidth),
                             tabs.height() + twips(kLeastTextHeight));
}

void MainWindow::keepLeastSize()
{
    // The designed least size, or what the bars, the docked panels and the client need at this font.
    QSize need = layout() ? layout()->minimumSize() : QSize();
    // The main window's layout leaves out the status bar's panels, which never shrink.
    if (statusBar()->isVisibleTo(this)) need.setWidth(qMax(need.width(), statusBar()->minimumSizeHint().width()));
    const QSize least(qMax(twips(kMinOuterWidth), need.width()), qMax(twips(kMinOuterHeight), need.height()));
    if (minimumSize() != least) setMinimumSize(least);
}

bool MainWindow::event(QEvent* event)
{
    const bool done = QMainWindow::event(event);
    // A panel shown or hidden, a font changed: the window stays large enough for what it shows.
    if (event->type() == QEvent::LayoutRequest) keepLeastSize();
    return done;
}

int MainWindow::menuBarHeight() const
{
    const QMenuBar* bar = menuBar();
    if (!bar->isVisibleTo(this)) return 0;
    // Until the window's layout has run once the bar has no height of its own yet.
    if (isVisible()) return bar->height();
    return qMax(bar->heightForWidth(width()), bar->sizeHint().height());
}

void MainWindow::layoutClient()
{
    WritingRoom* room = m_controllers->room;
    if (room && room->layout()) return;
    // W and H: the client area with the strips under the toolbar and status bar included.
    const int top = twips(kToolbarHeight); // where the client strip under the toolbar ends
    // A docked panel (the book search) takes its strip from the client area, which then sets the size.
    const auto docks = findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const bool docked = std::any_of(docks.begin(), docks.end(),
                                    [](const QDockWidget* d) { return d->isVisible() && !d->isFloating(); });
    const int W = docked ? m_client->width() : width();
    const int H = docked ? m_client->height() + top + m_statusHeight : height() - menuBarHeight();
    // The bottom gaps assume a status bar of the drawn height; a taller one (the panel font
    // needs more on most desktops) would cover the last line and the scroll bar's arrow.
    auto bottom = [&](int gap) { return H - qMax(twips(gap), m_statusHeight) - top; };
    auto place = [&](QWidget* w, int left, int t, int width, int height) {
        // Never past the client's bottom, whatever the bars' real heights.
        const int y = t - top;
        w->setGeometry(left, y, qMax(0, width), qMax(0, qMin(height, m_client->height() - y)));
    };
    const QSize tabs = m_tab1->sizeHint();
    // The pane as wide as the author dragged it, or as designed; the tree and the text follow it.
    const int pane = paneWidthFor(W);
    const int wider = pane - twips(kPaneWidth);
    const int paneTop = twips(kPaneTop);
    place(m_tab1, 0, paneTop, pane, tabs.height());
    place(m_tabBody, 0, paneTop + tabs.height(), pane, bottom(kPaneBottomGap) - tabs.height());
    const QRect tree = twipRect(kTreePlace);
    // Below the shelf captions, which a large interface font makes taller than designed.
    const int treeTop = qMax(tree.y(), paneTop + tabs.height());
    place(m_tree, tree.x(), treeTop, tree.width() + wider, bottom(kPaneBottomGap) - (treeTop - top));
    const int textLeft = twips(kTextLeft) + wider;
    place(m_textEdit, textLeft, paneTop, W - twips(kTextWidthLess) - wider, bottom(kTextBottomGap));
    // The edge fills the gap between the pane and the text, as tall as the text.
    place(m_paneEdge, pane, paneTop, textLeft - pane, bottom(kTextBottomGap));
    if (room) room->applyColumn();
}

int MainWindow::paneWidthFor(int W) const
{
    // The three shelf captions fit without scroll arrows; the text keeps the pane's designed width.
    const int least = m_tab1->sizeHint().width();
    const int most = qMax(least, W - twips(kTextLeft - kPaneWidth) - twips(kPaneWidth));
    const int wanted = m_paneWidth > 0 ? m_paneWidth : qMax(twips(kPaneWidth), least);
    return std::clamp(wanted, least, most);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized()) return;
    layoutClient();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The menu bar has its real height only now; a layout made before would reach under the status bar.
    if (!isMinimized()) layoutClient();
    if (m_loaded) startSync();
}

void MainWindow::startSync()
{
    if (m_syncStarted) return;
    m_syncStarted = true;
    m_controllers->sync->windowShown();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The menu bar can change its height (wrapping, a font change) without the window changing size.
    if (watched == menuBar() && event->type() == QEvent::Resize && !isMinimized()) layoutClient();
    // A panel docked or undocked resizes the client area alone.
    if (watched == m_client && event->type() == QEvent::Resize && !isMinimized()) layoutClient();
    return QMainWindow::eventFilter(watched, event);
}

QMenu* MainWindow::createPopupMenu()
{
    // Qt's toolbar switch on a right click over the menu bar or toolbar: not a command of this window.
    return nullptr;
}

QAction* MainWindow::action(const QString& name) const { return m_actions.value(name); }
QMenu* MainWindow::menu(const QString& name) const { return m_menus.value(name); }

QAction* MainWindow::toolButton(int index) const
{
    return index >= 1 && index <= m_toolButtons.size() ? m_toolButtons.at(index - 1) : nullptr;
}

QLabel* MainWindow::panel(int i) const { return i >= 1 && i <= m_panels.size() ? m_panels.at(i - 1) : nullptr; }

void MainWindow::setPanelText(int i, const QString& text)
{
    QLabel* l = panel(i);
    if (!l || l->text() == text) return;
    // Measured again only when the number of characters changes: digits are all of one width.
    const bool sameLength = l->text().size() == text.size();
    // A panel is drawn at once, then at most every kPanelPaceMs while its text keeps changing: at
    // typing speed the line, column and total change with every key, faster than anyone reads
    // them, and drawing them was a good part of a keystroke's cost. The text itself is new at once.
    if (m_panelPace->isActive()) l->setUpdatesEnabled(false);
    else m_panelPace->start();
    l->setText(text);
    // The design width at least; a long line number or total widens the panel rather than cutting it.
    if (!sameLength) l->setFixedWidth(qMax(twips(kPanelWidth), l->sizeHint().width()));
}

void MainWindow::showOpenFile(const QString& path)
{
    m_openFile->setVisible(!path.isEmpty());
    m_openFile->setToolTip(path);
    // A long path is shortened in the middle, so both its start and the file's name stay readable.
    const QString text = QStringLiteral("打开的文件：%1").arg(path);
    m_openFile->setText(m_openFile->fontMetrics().elidedText(text, Qt::ElideMiddle, 3 * twips(kPanelWidth)));
}

QString MainWindow::shelfKey() const { return m_tab1->tabData(qMax(0, m_tab1->currentIndex())).toString(); }

void MainWindow::runCommand(Command command)
{
    const auto i = static_cast<std::size_t>(command);
    if (i >= m_commands.size() || !m_commands[i]) {
        qWarning("MainWindow: no handler for command %s", qUtf8Printable(itemOfCommand(command)));
        return;
    }
    m_commands[i]();
}

void MainWindow::runCommand(const QString& itemName)
{
    const Command command = commandOfItem(itemName);
    if (command == Command::None) {
        qWarning("MainWindow: no command named %s", qUtf8Printable(itemName));
        return;
    }
    runCommand(command);
}

void MainWindow::setCommand(Command command, std::function<void()> handler)
{
    const auto i = static_cast<std::size_t>(command);
    if (command == Command::None || i >= m_commands.size()) return;
    m_commands[i] = std::move(handler);
}

QStringList MainWindow::unboundCommands() const
{
    QStringList names;
    for (const Command command : tableCommands())
        if (!m_commands[static_cast<std::size_t>(command)]) names.append(itemOfCommand(command));
    return names;
}

void MainWindow::toggleStatusBar()
{
    // The action toggles its own check mark before the command runs.
    statusBar()->setVisible(action(QStringLiteral("mBar"))->isChecked());
}

void MainWindow::popupTreeMenu(const QPoint& globalPos) { m_menus.value(QStringLiteral("mNewc"))->popup(globalPos); }

void MainWindow::load()
{
    if (m_loaded) return;
    m_loaded = true;
    Controllers& c = *m_controllers;
    // Read-along starts at the beginning of the text.
    c.readAloud->setSpeakFrom(1);
    // The first shelf, with the chapter last opened selected and opened.
    c.treeCommands->loadShelf(m_folder.path(Works::kBookShelf));
    openSelectedChapter();
    // Stored font and colours, then the stored auto-save interval.
    c.looks->applyStored();
    c.room->applyLook();
    c.manuscript->applyStoredInterval();
    c.notice->open();
    // Text an earlier run could not save waits for the author's choice.
    c.manuscript->offerRecovery();
    c.cards->offerRecovery();
    c.outlines->offerRecovery();
    // Files asked for at the start come after the recovery question, which may save first.
    if (!m_filesAfterLoad.isEmpty()) openFiles(std::exchange(m_filesAfterLoad, {}));
    if (isVisible()) startSync();
}

void MainWindow::openFiles(const QStringList& files)
{
    if (!m_loaded) {
        m_filesAfterLoad += files;
        return;
    }
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (files.isEmpty()) return;
    m_controllers->manuscript->openChapter(files.first());
    if (files.size() > 1)
        statusBar()->showMessage(QStringLiteral("只打开了第一个文件，另外 %1 个没有打开").arg(files.size() - 1), 15000);
}

void MainWindow::onTextChanged()
{
    Controllers& c = *m_controllers;
    // Composing is no change: only committed text is.
    if (c.editing->composingOnly()) return;
    c.editing->updateCaretStatus();
    // The auto-save arms once the author pauses.
    c.manuscript->changed();
    // The text as opened is kept before its first change (loading the box is no change).
    if (c.manuscript->isPending()) c.history->changed();
    // Read-along restarts when the caret is at the start, and speaks what was typed.
    c.readAloud->resetIfCaretAtStart();
    if (action(QStringLiteral("mSpek"))->isChecked()) c.readAloud->readAlongStep();
    // The day's 字数 learns what the author changed; the box filled by the program, or with text
    // recovered from an earlier run (counted when it was typed), is no writing.
    c.stats->changeStep(c.manuscript->path(), c.manuscript->isLoading() || c.manuscript->isRestoring());
    // The card panel's list of the chapter's cards follows once the author pauses.
    c.cards->textChanged();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closed again while the last sync runs: it ends after its step, and the first close goes on.
    if (m_ending) {
        m_controllers->sync->hurry();
        event->ignore();
        return;
    }
    // Pending text reaches its file before the program ends; text that could not be saved keeps
    // the window open.
    if (!m_controllers->manuscript->flushForExit() || !m_controllers->cards->flushForExit()
        || !m_controllers->outlines->flushForExit()) {
        event->ignore();
        return;
    }
    m_ending = true;
    endSync();
    event->accept();
    emit ended();
}

void MainWindow::flushWithoutAsking()
{
    m_controllers->manuscript->flushForEnd();
    m_controllers->cards->flushForEnd();
    m_controllers->outlines->flushForEnd();
}

void MainWindow::flushAtExit()
{
    m_controllers->manuscript->flushAtExit();
    m_controllers->cards->flushAtExit();
    m_controllers->outlines->flushAtExit();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The interface font changed: the status bar follows it, and the layout the new sizes.
    if (event->type() == QEvent::FontChange && m_openFile) {
        fitToFont();
        if (!isMinimized()) layoutClient();
    }
    // A theme switched while running: the toolbar's pictures follow its new lightness.
    if (event->type() == QEvent::PaletteChange && m_toolbar) {
        // The window's own: the toolbar hears of the change after the window does.
        const QColor back = palette().color(QPalette::Window);
        for (QAction* a : std::as_const(m_toolButtons))
            if (const int image = a->property("image").toInt()) a->setIcon(ImageList::iconOn(image, back));
    }
    // Back from another program: the open file may have been changed there.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_loaded) {
        m_controllers->manuscript->checkDisk();
        m_controllers->outlines->checkDisk();
        // Chapters moved between folders elsewhere leave and join the tree before all are counted.
        RelistChangedFolders(m_tree, m_config, m_controllers->manuscript->path());
        // Chapters changed elsewhere are counted again.
        m_controllers->stats->treeCounts().rescan();
    }
}
