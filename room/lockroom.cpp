/*
 * Runs 小黑屋 in the window. enter builds a LockedRoom, asks the shell for full screen and shows a
 * bar along the bottom with the progress and any timed note. Written 字 and a tick timer feed the
 * room, and tryLeave, leaveEarly and the close filter consult its leaving state before leave tears
 * down the bar and emits stayChanged and left. Event filters on the window, the tree viewport, the
 * shelf tabs and the bottom panels refuse chapters outside the book and keep the bar above those
 * panels.
 */
#include "room/lockroom.h"

#include "room/lockroomdialog.h"
#include "toolkit/prompts.h"
#include "works/node.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {
// How long a note stays on the bar before noteEnded clears it.
constexpr int kNoteMs = 10000;
} // namespace

LockRoom::LockRoom(QWidget* window, Prompts& prompts, Hooks hooks, Clock clock, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts), m_hooks(std::move(hooks)), m_clock(std::move(clock)),
      m_book(m_hooks.root)
{
    setObjectName(QStringLiteral("lockRoom"));
    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &LockRoom::tick);
    m_noteTimer = new QTimer(this);
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(kNoteMs);
    connect(m_noteTimer, &QTimer::timeout, this, &LockRoom::noteEnded);

    // The bar is a child of the window outside any layout, so placeBar sets its geometry by hand
    // and raise keeps it over its siblings.
    m_barBox = new QWidget(window);
    m_barBox->setObjectName(QStringLiteral("roomBar"));
    m_barBox->setAutoFillBackground(true);
    m_barBox->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(m_barBox);
    layout->setContentsMargins(8, 2, 8, 2);
    m_bar = new QLabel(m_barBox);
    m_bar->setObjectName(QStringLiteral("roomProgress"));
    m_bar->setTextFormat(Qt::PlainText);
    layout->addWidget(m_bar, 1);
    m_leaveButton = new QPushButton(QStringLiteral("提前离开"), m_barBox);
    m_leaveButton->setObjectName(QStringLiteral("roomLeaveEarly"));
    // A click, never a stray Enter or Space from typing, leaves early.
    m_leaveButton->setFocusPolicy(Qt::NoFocus);
    m_leaveButton->setAutoDefault(false);
    connect(m_leaveButton, &QPushButton::clicked, this, &LockRoom::leaveEarly);
    layout->addWidget(m_leaveButton);
    m_barBox->hide();
    // The window's own events come to eventFilter: a resize moves the bar, and a close is held
    // while the stay holds.
    window->installEventFilter(this);
}

LockRoom::~LockRoom() = default;

// A clock hook, when given, replaces the system clock for every time this class reads.
QDateTime LockRoom::now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

void LockRoom::askAndEnter()
{
    // Only one stay at a time, and none once the window is gone.
    if (m_room || !m_window) return;
    const std::optional<RoomGoal> goal = LockRoomDialog::ask(m_window, m_lastGoal, m_prompts);
    // A cancelled dialog or a goal out of range changes nothing, m_lastGoal included.
    if (!goal || !LockedRoom::isValid(*goal)) return;
    m_lastGoal = *goal;
    enter(*goal);
}

void LockRoom::enter(const RoomGoal& goal)
{
    // The goal is checked again here because enter can be called without the dialog.
    if (m_room || !LockedRoom::isValid(goal)) return;
    m_room = std::make_unique<LockedRoom>(goal, now());
    m_leftEarly = false;
    // m_book is given the chapter open on entering, or an empty path when there is no hook.
    m_book.enterWith(m_hooks.openChapter ? m_hooks.openChapter() : QString());
    m_note.clear();
    if (m_hooks.fullScreen) m_hooks.fullScreen(true);
    m_leaveButton->setVisible(goal.mayLeaveEarly);
    watchPanels();
    m_barBox->show();
    m_barBox->raise();
    // placeBar does nothing while the bar is hidden, so it comes after show.
    placeBar();
    showProgress();
    m_tick->start();
    emit entered(*m_room);
}

void LockRoom::written(qint64 zi)
{
    if (!m_room) return;
    m_room->written(zi);
    // The note and stayChanged come only on the write that first reaches the goal.
    if (m_room->update(now())) {
        note(QStringLiteral("目标达成！可以离开小黑屋了（Esc 或 F11）"));
        emit stayChanged(*m_room, false);
    }
    showProgress();
}

void LockRoom::tick()
{
    if (!m_room) return;
    // stayChanged goes out on every tick, reached or not, so listeners see the minutes pass.
    if (m_room->update(now())) note(QStringLiteral("目标达成！可以离开小黑屋了（Esc 或 F11）"));
    showProgress();
    emit stayChanged(*m_room, false);
}

void LockRoom::showProgress()
{
    // Outside a stay the bar holds the note alone, without the separator.
    QString text = m_room ? m_room->progressText(now()) : QString();
    if (!m_note.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" · ")) + m_note;
    if (m_bar->text() != text) m_bar->setText(text);
}

void LockRoom::note(const QString& text)
{
    // A note needs a stay or focus mode; otherwise it is dropped.
    if (!m_room && !(m_hooks.inFocus && m_hooks.inFocus())) return;
    m_note = text;
    m_noteTimer->start();
    showProgress();
    // In focus mode without a stay the bar is hidden, so a note brings it up, and the early button
    // stays hidden because no goal is there.
    if (!m_barBox->isVisible()) {
        watchPanels();
        m_leaveButton->setVisible(m_room && m_room->goal().mayLeaveEarly);
        m_barBox->show();
        m_barBox->raise();
        placeBar();
    }
}

void LockRoom::noteEnded()
{
    m_note.clear();
    showProgress();
    // In focus mode outside 小黑屋 the bar was there for the note alone.
    if (!m_room) m_barBox->hide();
}

void LockRoom::heldBack()
{
    // Every caller reaches this only while a stay runs.
    const LockedRoom& r = *m_room;
    const QLocale c(QLocale::Chinese, QLocale::China);
    // Example: a 3,000 字 goal with 1,234 done says 还差 1,766 字.
    const qint64 left = qMax<qint64>(0, r.goal().amount - r.done(now()));
    QString text = r.goal().kind == RoomGoal::Kind::Words
                       ? QStringLiteral("还差 %1 字，达到目标才能离开小黑屋").arg(c.toString(left))
                       : QStringLiteral("还差 %1 分钟，到时间才能离开小黑屋").arg(c.toString(left));
    if (r.goal().mayLeaveEarly) text += QStringLiteral("（或点“提前离开”）");
    note(text);
}

bool LockRoom::tryLeave()
{
    if (!m_room) return true;
    // The goal may have been reached since the last tick, so the state is refreshed before leaving
    // is asked.
    m_room->update(now());
    if (m_room->leaving() != LockedRoom::Leave::Free) {
        heldBack();
        return false;
    }
    leave();
    return true;
}

void LockRoom::leaveEarly()
{
    // m_asking stops a second click from opening a second pair of boxes while the first pair
    // shows.
    if (!m_room || m_asking) return;
    m_room->update(now());
    switch (m_room->leaving()) {
    case LockedRoom::Leave::Free: leave(); return;
    case LockedRoom::Leave::HeldBack: heldBack(); return;
    case LockedRoom::Leave::AskTwice: break;
    }
    m_asking = true;
    // The guard clears m_asking on every return below.
    const auto done = qScopeGuard([this] { m_asking = false; });
    const QStringList buttons{QStringLiteral("留下继续写"), QStringLiteral("提前离开")};
    // Staying is what Enter and Esc choose, both times.
    if (m_prompts.choose(
            m_window,
            QStringLiteral("还没有达到目标（%1）。\n确定要提前离开小黑屋吗？").arg(m_room->progressText(now())),
            buttons, 0, 0, MsgIcon::Question, QStringLiteral("小黑屋"))
        != 1)
        return;
    // Each box lets other events run, so the stay may have ended while it showed; it is checked
    // again after each one.
    if (!m_room) return;
    if (m_prompts.choose(m_window, QStringLiteral("再确认一次：提前离开会记在写作统计里。\n真的要离开吗？"), buttons, 0,
                         0, MsgIcon::Question, QStringLiteral("小黑屋"))
        != 1)
        return;
    if (!m_room) return;
    // Set before leave so that stayChanged and left both report the early exit.
    m_leftEarly = true;
    leave();
}

void LockRoom::leave()
{
    if (!m_room) return;
    // The timers stop first, so no tick or note reaches a stay that is being torn down.
    m_tick->stop();
    m_noteTimer->stop();
    m_note.clear();
    m_barBox->hide();
    if (m_hooks.fullScreen) m_hooks.fullScreen(false);
    // m_room is emptied before the signals, so handlers see no stay running. The local pointer
    // keeps the room alive until both signals return.
    const std::unique_ptr<LockedRoom> room = std::move(m_room);
    // A last update counts the minutes up to this moment.
    room->update(now());
    emit stayChanged(*room, m_leftEarly);
    emit left(*room, m_leftEarly);
}

bool LockRoom::mayOpenChapter(const QString& path)
{
    // Any path is allowed outside a stay or once the goal is reached; otherwise only what m_book
    // holds.
    if (!m_room || m_room->reached() || m_book.holds(path)) return true;
    note(QStringLiteral("在小黑屋里只能写本书的章节，达到目标才能换到别处"));
    return false;
}

// Leaving the book is asked as opening the empty path, which m_book decides on.
bool LockRoom::mayLeaveBook() { return mayOpenChapter(QString()); }

void LockRoom::entryRenamed(const QString& oldPath, const QString& newPath) { m_book.entryRenamed(oldPath, newPath); }

void LockRoom::chapterMoved(const QString& oldPath, const QString& newPath) { m_book.chapterMoved(oldPath, newPath); }

void LockRoom::programEnds()
{
    // Set even without a stay, so a later close passes the filter.
    m_ending = true;
    if (!m_room) return;
    m_room->update(now());
    // The stay is not left here: its state is only reported.
    emit stayChanged(*m_room, false);
}

void LockRoom::placeBar()
{
    if (!m_window) return;
    // A hidden bar keeps its old place until it is shown and placed again.
    if (!m_barBox->isVisible()) return;
    const int h = m_barBox->sizeHint().height();
    int bottom = m_window->height();
    for (const QPointer<QWidget>& w : std::as_const(m_below)) {
        if (!w || !w->isVisible() || w->window() != m_window) continue;
        const QRect r(w->mapTo(m_window, QPoint(0, 0)), w->size());
        // Only what lies along the bottom: a panel docked at a side reaches it too but is no bar.
        if (r.bottom() >= m_window->height() - 4 && r.width() > m_window->width() / 2) bottom = qMin(bottom, r.top());
    }
    m_barBox->setGeometry(0, bottom - h, m_window->width(), h);
}

void LockRoom::guardTree(QTreeWidget* tree)
{
    m_tree = tree;
    // Mouse presses on items arrive at the viewport, not the tree, so the filter sits there.
    m_treeViewport = tree->viewport();
    tree->viewport()->installEventFilter(this);
}

void LockRoom::keepAbove(const QList<QWidget*>& widgets)
{
    for (QWidget* w : widgets) {
        // Null and already watched widgets are skipped, so calling this again adds no duplicate.
        if (!w || m_below.contains(w)) continue;
        m_below.append(w);
        w->installEventFilter(this);
    }
}

void LockRoom::watchPanels()
{
    // Panels the window docks (全书查找, 检查全书...) are made as their features are wired: looked
    // for each time the bar comes.
    if (!m_window) return;
    // Only direct children are found, so docks nested deeper are not watched.
    const QList<QDockWidget*> docks = m_window->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
    keepAbove(QList<QWidget*>(docks.cbegin(), docks.cend()));
}

void LockRoom::guardShelfTabs(QWidget* tabs)
{
    m_tabs = tabs;
    // Clicks, wheel turns and keys on the tabs are filtered while a stay runs.
    tabs->installEventFilter(this);
}

bool LockRoom::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    // The viewport is compared, not the tree asked for it: the viewport's end comes through here
    // while the tree around it is already half gone.
    if (m_treeViewport && watched == m_treeViewport) {
        if ((t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
            || !m_room || !m_tree)
            return false;
        // A refused press on a chapter item is swallowed, so the tree never opens it; other items
        // and events pass.
        const QTreeWidgetItem* item = m_tree->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        return item && Node::isChapter(item) && !mayOpenChapter(Node::chapterFile(Node::tag(item)));
    }
    if (m_tabs && watched == m_tabs) {
        // Any click, wheel turn or key on the shelf tabs counts as leaving the book.
        if (!m_room || (t != QEvent::MouseButtonPress && t != QEvent::Wheel && t != QEvent::KeyPress)) return false;
        return !mayLeaveBook();
    }
    if ((t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize)
        && std::any_of(m_below.cbegin(), m_below.cend(),
                       [watched](const QPointer<QWidget>& w) { return w == watched; })) {
        // A bottom panel that shows, hides, moves or resizes moves the bar with it; the event
        // itself still passes on.
        placeBar();
        return false;
    }
    if (watched != m_window) return QObject::eventFilter(watched, event);
    // A resized window needs the bar spread across its new width.
    if (event->type() == QEvent::Resize) placeBar();
    // Alt+F4, the close box, 退出: the room lets go only after the goal; a program that is ending
    // closes anyway (its text is saved by the ending).
    if (event->type() == QEvent::Close && m_room && !m_ending && !tryLeave()) {
        // Ignoring the close keeps the window open, and returning true stops the event going
        // further.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
