#pragma once
// MainWindow, the main window: lays out its controls, builds menus and toolbar from the tables, runs the
// load sequence and hands every command to the subsystem that owns it. It owns the widgets and the
// subsystem controllers; the logic lives in those controllers.
#include "settings/config.h"
#include "shell/menutable.h"
#include "textbox/textbox.h"
#include "toolkit/appfolder.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class BookSearchPanel;
class ChapterReminder;
class Loading;
class PaneEdge;
class Prompts;
class QNetworkAccessManager;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabBar;
class QTimer;
namespace Sync {
struct Report;
}
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TreeView;
class WritingRoom;
namespace Sync {
class SyncController;
struct TargetSetting;
} // namespace Sync

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const AppFolder& folder, Prompts& prompts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load sequence; runs once before the window is first shown.
    void load();

    // The menu item or popup item with this object name.
    QAction* action(const QString& name) const;
    // Folder of the selected shelf tab ("Book", "Data" or "Story").
    QString shelfKey() const;

    void runCommand(Command command);
    // Runs the command of the menu item with this object name; a name no item runs is reported,
    // not ignored.
    void runCommand(const QString& itemName);
    // Sets the handler of a menu or toolbar command.
    void setCommand(Command command, std::function<void()> handler);

    // The change steps of Text1, one routine in a fixed order.
    void onTextChanged();
    // A click on the tree: opens the selected chapter.
    void openSelectedChapter();

    // Program start: the splash window stages the start and then opens this window.
    void startProgram();
    // Files from the command line or a second start: opened as 打开 opens a file (the first of
    // them; the editor holds one), once the start has opened the window; the window comes forward.
    void openFiles(const QStringList& files);
    // The splash window: the one open, or a new one. Opening it starts the staged start, or on the
    // first run (no folder "late" yet) the phrase library's download.
    Loading* openLoading(bool atProgramStart);

    // The program is told to end (a signal, the session's end): the closing flush runs without
    // asking anything; text that cannot be saved stays in the recovery copy.
    void flushWithoutAsking();
    // The process is ending through exit() (the display is lost): the same flush, told to nobody else.
    void flushAtExit();

signals:
    // The window was closed: the program ends.
    void ended();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QMenu* createPopupMenu() override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The shelf tabs' style sheet: in the application's palette, or in colours given.
    static QString shelfTabsStyle(const QPalette* colours);
    QMenu* menu(const QString& name) const;
    // Toolbar button 1.. as the toolbar's table counts them, separators included.
    QAction* toolButton(int index) const;
    // Status panel 1..4.
    QLabel* panel(int i) const;
    // Menu items whose command has no handler: empty once the window is built.
    QStringList unboundCommands() const;

    void buildMenus();
    void buildToolbar();
    void buildClient();
    void layoutClient();
    // The works pane's width for a client strip W wide: the one the author dragged it to (or the
    // designed one), kept between the shelf captions' width and what leaves the text room.
    int paneWidthFor(int W) const;
    // The status bar, its panels and the client's least size for the interface font, after it
    // changed too.
    void fitToFont();
    // The least size the window keeps: the designed one, or what it shows needs.
    void keepLeastSize();
    int menuBarHeight() const;
    void toggleStatusBar();
    // Shows text on status panel i, widening the panel only when the text needs it.
    void setPanelText(int i, const QString& text);
    // Names the open file in the status bar while the tree does not show it; empty hides the name.
    void showOpenFile(const QString& path);
    void popupTreeMenu(const QPoint& globalPos);
    // A click on a shelf tab: the tree shows that shelf and the text becomes untitled.
    void switchShelf();
    void showStatistics();

    // Every controller exists before any is wired, so no wiring depends on the order of the others.
    void createControllers();
    // Each subsystem is wired in its own file.
    void wireWorks();
    void wireManuscript();
    void wireEditing();
    void wirePhrases();
    void wireSpeech();
    void wireLooks();
    void wireNotice();
    void wireSplash();
    void wireHistory();
    // The history window on a chapter (empty: the open one).
    void showHistory(bool selectedInTree);
    void wireBook();
    // Typesetting the open text, or a whole book through the book panel's preview.
    void wireTypeset(BookSearchPanel* panel);
    // Opens a chapter as a click in the tree does and selects a place in it.
    void showPlace(const QString& path, int line, qsizetype column, qsizetype length);
    void wireStats();
    // The writing room (focus mode, page looks, typewriter scrolling, 小黑屋) on the window's widgets.
    WritingRoom* makeRoom();
    void wireRoom();
    // 小黑屋's ways out and its stays; 分章提醒.
    ChapterReminder* makeChapterReminder();
    void wireLockRoom();
    void wireCards();
    // The 细纲 panel beside the text, and the 细纲 carried along by the tree's renames and deletes.
    void wireOutline();
    // Word lists: marks while typing, the book check, the question before an export.
    void wireChecks();
    // 同步设置 and 同步记录 (sync/).
    void wireSyncSettings();
    // A sync's report into 同步记录 (and its window, when open); a refused password is forgotten.
    void logSync(const Sync::Report& report);
    // 全书大纲 and the 伏笔 flags on the card panel.
    void wireBookOutline();
    void showBookOutline();
    // A chapter file's 字数 as the statistics' figures have it (nullopt while unknown).
    std::function<std::optional<qint64>(const QString&)> chapterFigure() const;
    // The card panel hears which 伏笔 of its book are flagged.
    void updateCardFlags();
    // Sync: when it runs, its panel, the window's answers for the open chapters.
    Sync::SyncController* makeSync();
    void wireSync();
    // Where to sync now, from the sync settings; nullopt while none is set.
    std::optional<Sync::TargetSetting> syncTarget();
    // The first sync, once the window is loaded and shown.
    void startSync();
    // The program ends: the last sync, within its limit.
    void endSync();

    AppFolder m_folder;
    Prompts& m_prompts;
    Config m_config;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    std::array<std::function<void()>, static_cast<std::size_t>(Command::Count)> m_commands;
    QList<QAction*> m_toolButtons;
    QToolBar* m_toolbar = nullptr;
    QWidget* m_client = nullptr;
    QTabBar* m_tab1 = nullptr;
    QWidget* m_tabBody = nullptr;
    TreeView* m_tree = nullptr;
    // The edge between the works pane and the text, and the width it was dragged to (0: designed).
    PaneEdge* m_paneEdge = nullptr;
    int m_paneWidth = 0;
    QPlainTextEdit* m_textEdit = nullptr;
    TextBox m_textBox{nullptr};
    QList<QLabel*> m_panels;
    QLabel* m_openFile = nullptr;
    // Paces the panels' drawing while keys come in (setPanelText).
    QTimer* m_panelPace = nullptr;
    int m_statusHeight = 0;
    QTimer* m_timer1 = nullptr;
    QTimer* m_saveTimer = nullptr;
    bool m_loaded = false;
    bool m_syncStarted = false;
    bool m_ending = false;
    QStringList m_filesAfterLoad;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<Loading> m_loading;

    struct Controllers;
    std::unique_ptr<Controllers> m_controllers;
};
