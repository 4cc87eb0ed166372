#pragma once
// The writing room in the main window: focus mode (F11, Esc out) with the chrome the screen's edges
// call up and a slim bar at the foot, 小黑屋 holding the room shut, the chosen page look drawn over
// the editor's own font and colours (in the room, or on the whole window when asked), the page's
// centred column, and typewriter scrolling. It owns the room's state; the window lends its widgets
// at construction, asks it for the room's layout and hands it the commands.
#include "settings/config.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>

#include <functional>

class EdgeReveal;
class FocusMode;
class LockRoom;
class Prompts;
class QAction;
class QLabel;
class QPlainTextEdit;
class QTimer;
class Typewriter;
class QWidget;
enum class Edge;

class WritingRoom : public QObject {
    Q_OBJECT
public:
    // The window's widgets the room arranges. window and text are needed; any other may be null.
    struct Parts {
        // Full screen in the room; its palette follows the look.
        QWidget* window = nullptr;
        // The area the page fills in the room; the foot bar lies in it.
        QWidget* client = nullptr;
        // The page: a TextBoxEdit takes the column's margins, a PageLayout the look's spacing.
        QPlainTextEdit* text = nullptr;
        // Called up by the top edge and by the left edge (over the page).
        QWidget* menuBar = nullptr;
        QWidget* tree = nullptr;
        // The shelf tabs and the pane under them, drawn in the look's colours.
        QWidget* shelfTabs = nullptr;
        QWidget* shelfPane = nullptr;
        // What the room hides besides the window's docked panels (found when the room is entered).
        QList<QWidget*> chrome;
    };
    struct Hooks {
        // What the foot bar says before the clock (the caret's line, today's 字数); empty parts are left out.
        std::function<QStringList()> barFacts;
        // The shelf tabs' style sheet in these colours; null: the application's own.
        std::function<void(const QPalette*)> styleShelfTabs;
        // The window's own layout, back after the room.
        std::function<void()> layoutWindow;
        // For 小黑屋: the application folder, and the chapter open now ("" for untitled text).
        QString root;
        std::function<QString()> openChapter;
    };

    // The column in the room when no look is chosen: characters per line and least side margin.
    static constexpr int kColumn = 40;
    static constexpr int kMargin = 48;
    // The tree's width when the left edge calls it up, in twips (the window's pane).
    static constexpr int kTreeWidth = 2895;

    WritingRoom(const Parts& parts, const Config& config, Prompts& prompts, Hooks hooks, QObject* parent = nullptr);
    ~WritingRoom() override;

    FocusMode* focus() const { return m_focus; }
    LockRoom* lockRoom() const { return m_lockRoom; }
    bool isActive() const;

    // 专注模式, F11: into the room, or out of it through its guard.
    void toggle();
    // The room's layout in place of the window's own; false outside the room.
    bool layout();
    // The chosen look where it applies now (the room; the ordinary window when asked), or the
    // editor's own font and colours where none does.
    void applyLook();
    // The text column's margins for the look that applies now.
    void applyColumn();
    // Runs a command on the editor's own font and colours, with any look taken off first; what it
    // chose is the editor's own from then on.
    void withOwnLook(const std::function<void()>& command);
    // 页面外观: the dialog, and the look it stored applied.
    void showLookDialog();
    bool typewriter() const;
    // 打字机滚动 on or off, remembered.
    void setTypewriter(bool on);

    // Whether a look is drawn over the editor now, and the editor's own font under it.
    bool lookApplied() const { return m_lookApplied; }
    QFont ownFont() const;

private:
    void buildBar();
    void wireEdges();
    void entered();
    void left();
    void reveal(Edge edge);
    void conceal(Edge edge);
    void showBar();
    // 小黑屋 shows the room full screen, or lets it go.
    void holdFullScreen(bool on);

    // The window's widgets go with the window, which may go first.
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_client;
    QPointer<QPlainTextEdit> m_text;
    QPointer<QWidget> m_menuBar;
    QPointer<QWidget> m_tree;
    QPointer<QWidget> m_shelfTabs;
    QPointer<QWidget> m_shelfPane;
    QList<QPointer<QWidget>> m_chrome;
    Config m_config;
    Prompts& m_prompts;
    Hooks m_hooks;
    FocusMode* m_focus = nullptr;
    EdgeReveal* m_edges = nullptr;
    Typewriter* m_typewriter = nullptr;
    LockRoom* m_lockRoom = nullptr;
    QObject* m_pointerWatch = nullptr;
    QAction* m_escape = nullptr;
    QPointer<QLabel> m_bar;
    QTimer* m_clock = nullptr;
    // The editor's own font and palettes, kept while a page look is drawn over them.
    bool m_lookApplied = false;
    QFont m_ownFont;
    QPalette m_ownPalette;
    QPalette m_ownWindowPalette;
    bool m_ownWindowPaletteSet = false;
    int m_ownFrame = 0;
};
