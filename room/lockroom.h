#pragma once
// 小黑屋 in the window: enters the room full screen with its bar (progress and 提前离开), holds back
// every way out (leaving focus mode by Esc or F11, closing the window, another book or shelf) until
// the goal is reached, and lets go after it. It never stands between the author and his text: saving, auto-save and an
// ending signal or session end go on as everywhere else; the room is not remembered across runs.
#include "room/lockedroom.h"
#include "room/roombook.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class Prompts;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;

class LockRoom : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    struct Hooks {
        // Shows the window as the full-screen room, or as it was before.
        std::function<void(bool on)> fullScreen;
        // The application folder, which holds the shelves and their books.
        QString root;
        // The path of the chapter open now; "" for untitled text.
        std::function<QString()> openChapter;
        // Whether the window is in focus mode, where the status bar is hidden and notes go to the bar.
        std::function<bool()> inFocus;
    };

    // window: the main window, whose ways out the room guards and at whose bottom its bar lies.
    LockRoom(QWidget* window, Prompts& prompts, Hooks hooks, Clock clock = {}, QObject* parent = nullptr);
    ~LockRoom() override;

    // The progress and the clock are looked at this often.
    static constexpr int kTickMs = 5000;

    bool isActive() const { return m_room != nullptr; }
    const LockedRoom* room() const { return m_room.get(); }
    bool leftEarly() const { return m_leftEarly; }

    // 工具 → 小黑屋: the dialog, then the room; nothing when the dialog is cancelled or a room is on.
    void askAndEnter();
    void enter(const RoomGoal& goal);
    // Net 字 of the author's writing, by the statistics' rule.
    void written(qint64 zi);
    // 提前离开: only when the goal allows it, after asking twice.
    void leaveEarly();
    // Focus mode asked to end (Esc, F11) or the window to close: true when the room lets go (it is
    // then left); false when held back, with the reason in the bar.
    bool tryLeave();
    // The one gate every way of opening a chapter passes: whether the chapter at path may open now
    // (a chapter of another book, or text from outside the shelves, is held back while locked).
    // Says why in the bar when not.
    bool mayOpenChapter(const QString& path);
    // Whether the text may leave the room's book for none in particular (another shelf, 打开,
    // 关闭); says why in the bar when not.
    bool mayLeaveBook();
    // The room's book follows renames made in the tree and moves of the open chapter.
    void entryRenamed(const QString& oldPath, const QString& newPath);
    void chapterMoved(const QString& oldPath, const QString& newPath);
    const RoomBook& book() const { return m_book; }
    // Clicks on the tree's chapters that the gate refuses, and the shelf tabs while the room holds,
    // are held back before they select anything.
    void guardTree(QTreeWidget* tree);
    void guardShelfTabs(QWidget* tabs);
    // Widgets that may come to lie along the window's bottom (focus mode's bar; the window's docked
    // panels are found by themselves): the bar stands above those that show, never over them.
    void keepAbove(const QList<QWidget*>& widgets);
    // A quiet line in the room's bar for a while (the status bar is hidden in the room and in focus
    // mode); nothing outside them.
    void note(const QString& text);
    // Places the bar again (the window or the bars below it changed).
    void placeBar();
    // The program ends (signal, session end): the stay is written down as it stands.
    void programEnds();

    QLabel* bar() const { return m_bar; }

signals:
    void entered(const LockedRoom& room);
    // The stay changed (progress, reached, left early, left); written down by the statistics.
    void stayChanged(const LockedRoom& room, bool leftEarly);
    void left(const LockedRoom& room, bool leftEarly);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void showProgress();
    void leave();
    void heldBack();
    void watchPanels();
    void noteEnded();
    QDateTime now() const;

    QPointer<QWidget> m_window;
    Prompts& m_prompts;
    Hooks m_hooks;
    Clock m_clock;
    std::unique_ptr<LockedRoom> m_room;
    RoomGoal m_lastGoal{RoomGoal::Kind::Words, 2000, false};
    RoomBook m_book;
    bool m_leftEarly = false;
    bool m_asking = false;
    // The program is ending: closing the window is no way out of the room but the end of the run.
    bool m_ending = false;
    QTimer* m_tick = nullptr;
    QTimer* m_noteTimer = nullptr;
    QString m_note;
    QPointer<QTreeWidget> m_tree;
    QPointer<QWidget> m_treeViewport;
    QPointer<QWidget> m_tabs;
    QList<QPointer<QWidget>> m_below;
    QWidget* m_barBox = nullptr;
    QLabel* m_bar = nullptr;
    QPushButton* m_leaveButton = nullptr;
};
