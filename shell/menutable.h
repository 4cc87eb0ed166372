#pragma once
// The main window's command vocabulary as data: menu items, the tree popup and the toolbar.
#include <QList>
#include <QString>
#include <span>

// What a menu item or toolbar button runs. Rows name their command by this type, so a misspelt
// command fails to build; object names stay for tests and accessibility.
enum class Command {
    None, // a submenu or separator, or the toolbar button that opens a menu
    NewBook,
    NewVolume,
    NewChapter,
    Open,
    Save,
    Close,
    History,
    HistoryOfSelected,
    RenameMisencoded,
    Export,
    Exit,
    Undo,
    Redo,
    MultiLevelUndo,
    Cut,
    Copy,
    Paste,
    Find,
    Replace,
    FindNext,
    FindInBook,
    StatusBar,
    EditorFont,
    EditorBackColor,
    FocusMode,
    PageLook,
    Typewriter,
    InsertDateTime,
    InsertSymbol,
    CountWords,
    Statistics,
    LockRoom,
    ChapterLength,
    PhraseEditor,
    AutoIndent,
    SaveInterval,
    Typeset,
    TypesetFourSpaces,
    TypesetIdeographic,
    TypesetKeepBlankLine,
    TypesetJoinLines,
    TypesetKeepOwnIndent,
    ReadAlong,
    ReadAll,
    ReadSelection,
    Help,
    Manual,
    UpdatePhrases,
    Donate,
    Feedback,
    About,
    EditItem,
    DeleteItem,
    TypesetBook,
    CheckBook,
    CheckWhileTyping,
    ReloadCheckLists,
    NewCard,
    CardPanel,
    CardMarks,
    OutlinePanel,
    SyncSettings,
    SyncLog,
    BookOutline,
    SyncNow,
    Count // number of commands; not one itself
};

struct MenuItemRow {
    const char* name = "";    // objectName of the action or menu
    const char* parent = "";  // "" for a top-level menu
    const char* caption = ""; // "-" is a separator
    const char* shortcut = "";
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool submenu = false; // holds further items
    Command command = Command::None;
};

struct ToolButtonRow {
    int index = 0;
    const char* tooltip = ""; // "" for a separator
    int image = 0;
    Command command = Command::None;
    bool enabled = true;
    const char* menu = ""; // the menu the button opens instead of running a command
};

std::span<const MenuItemRow> menuTable();
std::span<const ToolButtonRow> toolbarTable();
// Every command a menu item or toolbar button runs, each once.
QList<Command> tableCommands();
// The command of the menu item with this object name; None when no item has the name or the item
// runs nothing.
Command commandOfItem(const QString& name);
// The object name of the first menu item that runs the command; "" when none does.
QString itemOfCommand(Command command);
