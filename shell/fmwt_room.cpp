#include "shell/fmwt.h"

#include "room/edges.h"
#include "room/focusmode.h"
#include "room/lockroom.h"
#include "room/lookdialog.h"
#include "room/pagecolumn.h"
#include "room/pagelayout.h"
#include "room/pagelook.h"
#include "room/typewriter.h"
#include "settings/looks.h"
#include "shell/fmwt_controllers.h"
#include "stats/statistics.h"
#include "toolkit/textboxedit.h"
#include "toolkit/twips.h"
#include "works/treeview.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace {
// The column in the room when no look is chosen: characters per line and least side margin.
constexpr int kRoomColumn = 40;
constexpr int kRoomMargin = 48;
// The tree's width when the left edge calls it up, in twips (the window's pane).
constexpr int kRoomTreeWidth = 2895;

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

// The writing room: focus mode (F11, Esc out), the chrome the screen's edges call up, page looks
// and typewriter scrolling. The logic lives in room/; this wires it to the window's widgets.
void Fmwt::wireRoom()
{
    Controllers& c = *m_controllers;
    c.focus = new FocusMode(this, this);
    c.focus->setObjectName(QStringLiteral("FocusMode"));
    c.edges = new EdgeReveal(this);
    c.edges->setObjectName(QStringLiteral("RoomEdges"));
    c.typewriter = new Typewriter(m_text1, this);

    c.roomBar = new QLabel(m_client);
    c.roomBar->setObjectName(QStringLiteral("RoomBar"));
    c.roomBar->setAutoFillBackground(true);
    c.roomBar->setAlignment(Qt::AlignCenter);
    c.roomBar->hide();
    auto* clock = new QTimer(c.roomBar);
    clock->setInterval(1000);
    auto showBar = [this] {
        const QLabel* line = panel(1);
        QStringList parts;
        if (line && !line->text().isEmpty()) parts << line->text();
        parts << m_controllers->stats->todayText() << QTime::currentTime().toString(QStringLiteral("HH:mm"));
        m_controllers->roomBar->setText(parts.join(QStringLiteral("　　")));
    };
    connect(clock, &QTimer::timeout, c.roomBar, showBar);

    // Esc leaves the room; outside it Esc stays the text box's and the dialogs'.
    auto* out = new QAction(this);
    out->setObjectName(QStringLiteral("roomEscape"));
    out->setShortcut(QKeySequence(Qt::Key_Escape));
    out->setEnabled(false);
    addAction(out);
    connect(out, &QAction::triggered, this, [this] { m_controllers->focus->leave(); });

    auto* watch = new PointerWatch(
        this,
        [this](QPoint p) {
            if (m_controllers->focus->isActive()) m_controllers->edges->pointerAt(p, size());
        },
        this);
    c.pointerWatch = watch;

    c.edges->setPlaceOf([this](Edge edge) {
        const QWidget* w = edge == Edge::Top    ? static_cast<QWidget*>(menuBar())
                           : edge == Edge::Left ? static_cast<QWidget*>(m_tv)
                                                : m_controllers->roomBar;
        if (!w || !w->isVisible()) return QRect();
        return QRect(w->mapTo(this, QPoint(0, 0)), w->size());
    });
    // A menu opened from the bar, or the tree's popup, keeps what called it up.
    c.edges->setKeepWhile([] { return QApplication::activePopupWidget() != nullptr; });
    connect(c.edges, &EdgeReveal::reveal, this, [this, clock, showBar](Edge edge) {
        if (!m_controllers->focus->isActive()) return;
        switch (edge) {
        case Edge::Top: menuBar()->show(); break;
        case Edge::Left:
            m_tv->show();
            layoutRoom();
            m_tv->raise();
            break;
        case Edge::Bottom:
            showBar();
            m_controllers->roomBar->show();
            layoutRoom();
            m_controllers->roomBar->raise();
            clock->start();
            break;
        case Edge::None: break;
        }
    });
    connect(c.edges, &EdgeReveal::conceal, this, [this, clock](Edge edge) {
        clock->stop();
        m_controllers->roomBar->hide();
        if (!m_controllers->focus->isActive()) return;
        if (edge == Edge::Top) menuBar()->hide();
        if (edge == Edge::Left) {
            // The text keeps the focus the tree took with a click.
            if (m_tv->hasFocus()) m_text1->setFocus();
            m_tv->hide();
        }
    });

    connect(c.focus, &FocusMode::entered, this, [this, out, watch] {
        out->setEnabled(true);
        qApp->installEventFilter(watch);
        m_text1->setProperty("ownFrame", int(m_text1->frameShape()));
        m_text1->setFrameShape(QFrame::NoFrame);
        // Nothing but the page: the wheel and the keys still scroll.
        m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        applyPageLook();
        layoutRoom();
        m_text1->setFocus();
    });
    connect(c.focus, &FocusMode::left, this, [this, out, watch] {
        out->setEnabled(false);
        qApp->removeEventFilter(watch);
        m_controllers->edges->reset();
        m_text1->setFrameShape(QFrame::Shape(m_text1->property("ownFrame").toInt()));
        m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        applyPageLook();
        layoutClient();
        m_text1->setFocus();
    });

    c.typewriter->setOn(PageLooks(m_config).typewriter());
    action(QStringLiteral("mTypewriter"))->setChecked(c.typewriter->isOn());

    setCommand(Command::FocusMode, [this] { toggleFocusMode(); });
    setCommand(Command::PageLook, [this] { showPageLookDialog(); });
    setCommand(Command::Typewriter, [this] {
        // The action toggles its own check mark before the command runs.
        const bool on = action(QStringLiteral("mTypewriter"))->isChecked();
        PageLooks(m_config).setTypewriter(on);
        m_controllers->typewriter->setOn(on);
    });
}

void Fmwt::toggleFocusMode()
{
    FocusMode* focus = m_controllers->focus;
    if (focus->isActive()) {
        focus->leave();
        return;
    }
    // What shows now is hidden in the room and shown again after it.
    QList<QWidget*> chrome{menuBar(), m_toolbar, statusBar(), m_tab1, m_tabBody, m_tv};
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) chrome.append(dock);
    focus->setChrome(chrome);
    focus->enter();
}

bool Fmwt::layoutRoom()
{
    const Controllers& c = *m_controllers;
    if (!c.focus || !c.focus->isActive()) return false;
    const QRect area = m_client->rect();
    m_text1->setGeometry(area);
    // The tree and the bar lie over the page; the text does not move when they come and go.
    if (m_tv->isVisible()) m_tv->setGeometry(0, 0, qMin(twips(kRoomTreeWidth), area.width()), area.height());
    const int barHeight = c.roomBar->fontMetrics().height() + 8;
    c.roomBar->setGeometry(0, area.height() - barHeight, area.width(), barHeight);
    applyColumn();
    return true;
}

void Fmwt::applyColumn()
{
    auto* box = qobject_cast<TextBoxEdit*>(m_text1);
    const Controllers& c = *m_controllers;
    if (!box || !c.focus) return;
    const bool room = c.focus->isActive();
    int chars = 0;
    int least = 0;
    if (c.lookApplied) {
        const std::optional<PageLook> look = PageLooks(m_config).current();
        if (look) {
            chars = look->columnChars;
            least = look->margin;
        }
    } else if (room) {
        chars = kRoomColumn;
        least = kRoomMargin;
    }
    // The space the text has between the box's frame and scroll bar.
    const int frame = 2 * m_text1->frameWidth();
    const int bar =
        m_text1->verticalScrollBar()->isVisibleTo(m_text1) ? m_text1->verticalScrollBar()->sizeHint().width() : 0;
    const int inner = m_text1->width() - frame - bar;
    const int side =
        PageColumn::sideMargin(inner, chars, least, m_text1->font(),
                               2 * int(m_text1->document()->documentMargin()) + m_text1->cursorWidth() + 1);
    const int top = room ? least / 2 : 0;
    // 小黑屋's bar always shows at the foot of the page: the text ends above it.
    const int bottom =
        room && c.lockRoom && c.lockRoom->isActive() ? c.lockRoom->bar()->parentWidget()->sizeHint().height() : 0;
    box->setPageMargins(side || top || bottom ? QMargins(side, top, side, bottom) : QMargins());
}

void Fmwt::applyPageLook()
{
    Controllers& c = *m_controllers;
    const PageLooks looks(m_config);
    std::optional<PageLook> look = looks.current();
    const bool room = c.focus && c.focus->isActive();
    if (look && !room && !looks.wholeWindow()) look.reset();
    if (look) {
        if (!c.lookApplied) {
            c.ownFont = m_text1->font();
            c.ownPalette = m_text1->palette();
            c.ownWindowPaletteSet = testAttribute(Qt::WA_SetPalette);
            c.ownWindowPalette = palette();
            c.lookApplied = true;
        }
        QFont font = c.ownFont;
        if (!look->fontFamily.isEmpty()) font.setFamily(look->fontFamily);
        if (look->fontPoints > 0) font.setPointSizeF(look->fontPoints);
        m_text1->setFont(font);
        // The whole window follows the page: tree, tabs, bars, in the room as outside it. The
        // client area holds a widget with a style sheet, and Qt then passes no palette through
        // it: its widgets are given theirs.
        const QPalette window = paletteOf(*look, c.ownWindowPalette);
        setPalette(window);
        for (QWidget* w : {m_client, static_cast<QWidget*>(m_tab1), m_tabBody, static_cast<QWidget*>(m_tv)})
            w->setPalette(window);
        m_text1->setPalette(paletteOf(*look, c.ownPalette));
        m_tab1->setStyleSheet(shelfTabsStyle(&window));
    } else if (c.lookApplied) {
        c.lookApplied = false;
        m_text1->setFont(c.ownFont);
        m_text1->setPalette(c.ownPalette);
        if (c.ownWindowPaletteSet) setPalette(c.ownWindowPalette);
        else setPalette(QPalette());
        for (QWidget* w : {m_client, static_cast<QWidget*>(m_tab1), m_tabBody, static_cast<QWidget*>(m_tv)})
            w->setPalette(QPalette());
        m_tab1->setStyleSheet(shelfTabsStyle(nullptr));
    }
    if (auto* page = qobject_cast<PageLayout*>(m_text1->document()->documentLayout())) {
        if (look) page->setSpacing(look->lineSpacing, look->paragraphSpacing, look->indentChars, m_text1->font());
        else page->setSpacing(1.0, 0, 0, m_text1->font());
    }
    applyColumn();
}

void Fmwt::withOwnLook(const std::function<void()>& command)
{
    Controllers& c = *m_controllers;
    if (!c.lookApplied) {
        command();
        return;
    }
    c.lookApplied = false;
    m_text1->setFont(c.ownFont);
    m_text1->setPalette(c.ownPalette);
    command();
    // What the command chose is the editor's own from now on.
    c.ownFont = m_text1->font();
    c.ownPalette = m_text1->palette();
    c.lookApplied = true;
    applyPageLook();
}

void Fmwt::showPageLookDialog()
{
    Controllers& c = *m_controllers;
    LookDialog dialog(m_config, m_prompts, c.lookApplied ? c.ownFont : m_text1->font(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.store();
    applyPageLook();
}
