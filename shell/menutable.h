#pragma once
// The main window's command vocabulary as data: menu items, the tree popup and the toolbar.
#include <QString>
#include <QStringList>
#include <span>

struct MenuItemRow {
    const char* name = "";    // objectName of the action or menu
    const char* parent = "";  // "" for a top-level menu
    const char* caption = ""; // "-" is a separator
    const char* shortcut = "";
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool submenu = false; // holds further items
    // Command run by the item ("" = its own name; a submenu or separator runs nothing).
    const char* command = "";
};

struct ToolButtonRow {
    int index = 0;
    const char* tooltip = ""; // "" for a separator
    int image = 0;
    const char* command = ""; // the menu item whose command the button runs
    bool enabled = true;
};

std::span<const MenuItemRow> menuTable();
std::span<const ToolButtonRow> toolbarTable();
// Every command a menu item or toolbar button runs, each once; the toolbar's menu button opens
// its menu rather than run a command.
QStringList tableCommands();
