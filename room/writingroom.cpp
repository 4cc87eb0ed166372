#include "room/writingroom.h"

#include "room/edges.h"
#include "room/focusmode.h"
#include "room/lockroom.h"
#include "room/lookdialog.h"
#include "room/pagecolumn.h"
#include "room/pagelayout.h"
#include "room/pagelook.h"
#include "room/typewriter.h"
#include "textbox/textboxedit.h"
#include "toolkit/twips.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTime>
#include <QTimer>
#include <QWindow>

namespace {
// Pointer moves anywhere over the window while the room is open, whatever widget is under it.
class PointerWatch : public QObject {
public:
    PointerWatch(QWidget* window, std::function<void(QPoint)> moved, QObject* parent)
        : QObject(parent), m_window(window), m_moved(std::move(moved))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && m_window && watched == m_window->windowHandle()) {
            const auto* e = static_cast<QMouseEvent*>(event);
            m_moved(m_window->mapFromGlobal(e->globalPosition().toPoint()));
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void(QPoint)> m_moved;
};
} // namespace

WritingRoom::WritingRoom(const Parts& parts, const Config& config, Prompts& prompts, Hooks hooks, QObject* parent)
    : QObject(parent), m_window(parts.window), m_client(parts.client), m_text(parts.text), m_menuBar(parts.menuBar),
      m_tree(parts.tree), m_shelfTabs(parts.shelfTabs), m_shelfPane(parts.shelfPane), m_config(config),
      m_prompts(prompts), m_hooks(std::move(hooks))
{
    for (QWidget* w : parts.chrome) m_chrome.append(w);
    setObjectName(QStringLiteral("WritingRoom"));
    m_focus = new FocusMode(parts.window, this);
    m_focus->setObjectName(QStringLiteral("FocusMode"));
    m_edges = new EdgeReveal(this);
    m_edges->setObjectName(QStringLiteral("RoomEdges"));
    m_typewriter = new Typewriter(parts.text, this);

    // 小黑屋 is focus mode held shut: entering it enters the room, leaving it leaves the room too.
    LockRoom::Hooks lockHooks;
    lockHooks.fullScreen = [this](bool on) { holdFullScreen(on); };
    lockHooks.root = m_hooks.root;
    lockHooks.openChapter = m_hooks.openChapter;
    lockHooks.inFocus = [this] { return isActive(); };
    m_lockRoom = new LockRoom(parts.window, prompts, std::move(lockHooks), {}, this);
    // Esc, F11 and 专注模式 leave focus mode through its guard.
    m_focus->setLeaveGuard([room = m_lockRoom] { return room->tryLeave(); });

    buildBar();
    // Above focus mode's own bar when the bottom edge calls it up (and any panel docked there).
    m_lockRoom->keepAbove({m_bar.data()});

    // Esc leaves the room; outside it Esc stays the text box's and the dialogs'.
    m_escape = new QAction(parts.window);
    m_escape->setObjectName(QStringLiteral("roomEscape"));
    m_escape->setShortcut(QKeySequence(Qt::Key_Escape));
    m_escape->setEnabled(false);
    parts.window->addAction(m_escape);
    connect(m_escape, &QAction::triggered, this, [this] { m_focus->leave(); });

    m_pointerWatch = new PointerWatch(
        parts.window,
        [this](QPoint p) {
            if (isActive() && m_window) m_edges->pointerAt(p, m_window->size());
        },
        this);
    wireEdges();
    connect(m_focus, &FocusMode::entered, this, &WritingRoom::entered);
    connect(m_focus, &FocusMode::left, this, &WritingRoom::left);

    m_typewriter->setOn(PageLooks(m_config).typewriter());
}

WritingRoom::~WritingRoom()
{
    // The filter on the application goes with the room, also when the window goes while in it.
    if (qApp) qApp->removeEventFilter(m_pointerWatch);
}

bool WritingRoom::isActive() const { return m_focus->isActive(); }

void WritingRoom::buildBar()
{
    m_bar = new QLabel(m_client);
    m_bar->setObjectName(QStringLiteral("RoomBar"));
    m_bar->setAutoFillBackground(true);
    m_bar->setAlignment(Qt::AlignCenter);
    m_bar->hide();
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &WritingRoom::showBar);
}

void WritingRoom::showBar()
{
    if (!m_bar) return;
    QStringList parts;
    if (m_hooks.barFacts)
        for (const QString& fact : m_hooks.barFacts())
            if (!fact.isEmpty()) parts << fact;
    parts << QTime::currentTime().toString(QStringLiteral("HH:mm"));
    m_bar->setText(parts.join(QStringLiteral("　　")));
}

void WritingRoom::wireEdges()
{
    m_edges->setPlaceOf([this](Edge edge) {
        const QWidget* w = edge == Edge::Top    ? m_menuBar.data()
                           : edge == Edge::Left ? m_tree.data()
                                                : static_cast<QWidget*>(m_bar.data());
        if (!w || !w->isVisible() || !m_window) return QRect();
        return QRect(w->mapTo(m_window, QPoint(0, 0)), w->size());
    });
    // A menu opened from the bar, or the tree's popup, keeps what called it up.
    m_edges->setKeepWhile([] { return QApplication::activePopupWidget() != nullptr; });
    connect(m_edges, &EdgeReveal::reveal, this, &WritingRoom::reveal);
    connect(m_edges, &EdgeReveal::conceal, this, &WritingRoom::conceal);
}

void WritingRoom::reveal(Edge edge)
{
    if (!isActive()) return;
    switch (edge) {
    case Edge::Top:
        if (m_menuBar) m_menuBar->show();
        break;
    case Edge::Left:
        if (!m_tree) break;
        m_tree->show();
        layout();
        m_tree->raise();
        break;
    case Edge::Bottom:
        if (!m_bar) break;
        showBar();
        m_bar->show();
        layout();
        m_bar->raise();
        m_clock->start();
        break;
    case Edge::None: break;
    }
}

void WritingRoom::conceal(Edge edge)
{
    m_clock->stop();
    if (m_bar) m_bar->hide();
    if (!isActive()) return;
    if (edge == Edge::Top && m_menuBar) m_menuBar->hide();
    if (edge == Edge::Left && m_tree) {
        // The text keeps the focus the tree took with a click.
        if (m_tree->hasFocus() && m_text) m_text->setFocus();
        m_tree->hide();
    }
}

void WritingRoom::entered()
{
    m_escape->setEnabled(true);
    qApp->installEventFilter(m_pointerWatch);
    if (m_text) {
        m_ownFrame = int(m_text->frameShape());
        m_text->setFrameShape(QFrame::NoFrame);
        // Nothing but the page: the wheel and the keys still scroll.
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    applyLook();
    layout();
    if (m_text) m_text->setFocus();
}

void WritingRoom::left()
{
    m_escape->setEnabled(false);
    qApp->removeEventFilter(m_pointerWatch);
    m_edges->reset();
    if (m_text) {
        m_text->setFrameShape(QFrame::Shape(m_ownFrame));
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    applyLook();
    if (m_hooks.layoutWindow) m_hooks.layoutWindow();
    if (m_text) m_text->setFocus();
}

void WritingRoom::toggle()
{
    if (isActive()) {
        m_focus->leave();
        return;
    }
    // What shows now is hidden in the room and shown again after it.
    QList<QWidget*> chrome;
    for (const QPointer<QWidget>& w : std::as_const(m_chrome))
        if (w) chrome.append(w);
    if (m_window)
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
            chrome.append(dock);
    m_focus->setChrome(chrome);
    m_focus->enter();
}

void WritingRoom::holdFullScreen(bool on)
{
    if (on && !isActive()) toggle();
    if (!on) m_focus->forceLeave();
}

bool WritingRoom::layout()
{
    if (!isActive() || !m_client || !m_text) return false;
    const QRect area = m_client->rect();
    m_text->setGeometry(area);
    // The tree and the bar lie over the page; the text does not move when they come and go.
    if (m_tree && m_tree->isVisible()) m_tree->setGeometry(0, 0, qMin(twips(kTreeWidth), area.width()), area.height());
    if (m_bar) {
        const int barHeight = m_bar->fontMetrics().height() + 8;
        m_bar->setGeometry(0, area.height() - barHeight, area.width(), barHeight);
    }
    applyColumn();
    return true;
}

void WritingRoom::applyColumn()
{
    auto* box = qobject_cast<TextBoxEdit*>(m_text.data());
    if (!box) return;
    const bool room = isActive();
    int chars = 0;
    int least = 0;
    if (m_lookApplied) {
        const std::optional<PageLook> look = PageLooks(m_config).current();
        if (look) {
            chars = look->columnChars;
            least = look->margin;
        }
    } else if (room) {
        chars = kColumn;
        least = kMargin;
    }
    // The space the text has between the box's frame and scroll bar.
    const int frame = 2 * box->frameWidth();
    const int bar = box->verticalScrollBar()->isVisibleTo(box) ? box->verticalScrollBar()->sizeHint().width() : 0;
    const int inner = box->width() - frame - bar;
    const int side = PageColumn::sideMargin(inner, chars, least, box->font(),
                                            2 * int(box->document()->documentMargin()) + box->cursorWidth() + 1);
    const int top = room ? least / 2 : 0;
    // 小黑屋's bar always shows at the foot of the page: the text ends above it.
    const int bottom = room && m_lockRoom->isActive() ? m_lockRoom->bar()->parentWidget()->sizeHint().height() : 0;
    box->setPageMargins(side || top || bottom ? QMargins(side, top, side, bottom) : QMargins());
}

void WritingRoom::applyLook()
{
    if (!m_text || !m_window) return;
    const PageLooks looks(m_config);
    std::optional<PageLook> look = looks.current();
    const bool room = isActive();
    if (look && !room && !looks.wholeWindow()) look.reset();
    // The client area holds a widget with a style sheet, and Qt then passes no palette through
    // it: its widgets are given theirs.
    const QList<QPointer<QWidget>> panes{m_client, m_shelfTabs, m_shelfPane, m_tree};
    if (look) {
        if (!m_lookApplied) {
            m_ownFont = m_text->font();
            m_ownPalette = m_text->palette();
            m_ownWindowPaletteSet = m_window->testAttribute(Qt::WA_SetPalette);
            m_ownWindowPalette = m_window->palette();
            m_lookApplied = true;
        }
        QFont font = m_ownFont;
        if (!look->fontFamily.isEmpty()) font.setFamily(look->fontFamily);
        if (look->fontPoints > 0) font.setPointSizeF(look->fontPoints);
        m_text->setFont(font);
        // The whole window follows the page: tree, tabs, bars, in the room as outside it.
        const QPalette window = paletteOf(*look, m_ownWindowPalette);
        m_window->setPalette(window);
        for (const QPointer<QWidget>& w : panes)
            if (w) w->setPalette(window);
        m_text->setPalette(paletteOf(*look, m_ownPalette));
        if (m_hooks.styleShelfTabs) m_hooks.styleShelfTabs(&window);
    } else if (m_lookApplied) {
        m_lookApplied = false;
        m_text->setFont(m_ownFont);
        m_text->setPalette(m_ownPalette);
        if (m_ownWindowPaletteSet) m_window->setPalette(m_ownWindowPalette);
        else m_window->setPalette(QPalette());
        for (const QPointer<QWidget>& w : panes)
            if (w) w->setPalette(QPalette());
        if (m_hooks.styleShelfTabs) m_hooks.styleShelfTabs(nullptr);
    }
    if (auto* page = qobject_cast<PageLayout*>(m_text->document()->documentLayout())) {
        if (look) page->setSpacing(look->lineSpacing, look->paragraphSpacing, look->indentChars, m_text->font());
        else page->setSpacing(1.0, 0, 0, m_text->font());
    }
    applyColumn();
}

void WritingRoom::withOwnLook(const std::function<void()>& command)
{
    if (!m_lookApplied || !m_text) {
        command();
        return;
    }
    m_lookApplied = false;
    m_text->setFont(m_ownFont);
    m_text->setPalette(m_ownPalette);
    command();
    // What the command chose is the editor's own from now on.
    m_ownFont = m_text->font();
    m_ownPalette = m_text->palette();
    m_lookApplied = true;
    applyLook();
}

void WritingRoom::showLookDialog()
{
    LookDialog dialog(m_config, m_prompts, ownFont(), m_window);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.store();
    applyLook();
}

QFont WritingRoom::ownFont() const
{
    if (m_lookApplied || !m_text) return m_ownFont;
    return m_text->font();
}

bool WritingRoom::typewriter() const { return m_typewriter->isOn(); }

void WritingRoom::setTypewriter(bool on)
{
    PageLooks(m_config).setTypewriter(on);
    m_typewriter->setOn(on);
}
