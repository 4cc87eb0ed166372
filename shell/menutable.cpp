/*
 * Describes the menu bar, the tree popup and the toolbar as two constant tables and answers
 * lookups over them. A menu row gives an item name, a parent menu, a caption, with "-" as a
 * separator, and optionally a shortcut, a check state, an enabled flag and the Command it runs. A
 * toolbar row gives a position, tooltip, image number and either a command or the name of a menu.
 * Both accessors hand the tables out in declaration order. tableCommands collects the distinct
 * commands, and commandOfItem and itemOfCommand translate between item names and commands by
 * linear search over the menu rows.
 */
#include "shell/menutable.h"

#include <algorithm>

namespace {
// Items in menu order; a parent's items follow it.
const MenuItemRow kMenus[] = {
    {.name = "mFile", .caption = "文件(&F)", .submenu = true},
    {.name = "mNew", .parent = "mFile", .caption = "新建(&N)", .submenu = true},
    {.name = "mBook", .parent = "mNew", .caption = "书籍(&B)", .command = Command::NewBook},
    {.name = "mList", .parent = "mNew", .caption = "目录(&D)", .command = Command::NewVolume},
    {.name = "mChap", .parent = "mNew", .caption = "章节(&C)", .command = Command::NewChapter},
    {.name = "mOpen", .parent = "mFile", .caption = "打开(&O)", .shortcut = "Ctrl+O", .command = Command::Open},
    {.name = "mSave", .parent = "mFile", .caption = "保存(&S)", .shortcut = "Ctrl+S", .command = Command::Save},
    {.name = "mClose", .parent = "mFile", .caption = "关闭(&C)", .shortcut = "Ctrl+W", .command = Command::Close},
    {.name = "mHist", .parent = "mFile", .caption = "历史版本(&H)", .command = Command::History},
    {.name = "mExport", .parent = "mFile", .caption = "导出(&E)...", .command = Command::Export},
    {.name = "step1", .parent = "mFile", .caption = "-"},
    {.name = "mExit", .parent = "mFile", .caption = "退出(&X)", .command = Command::Exit},
    {.name = "mEdit", .caption = "编辑(&E)", .submenu = true},
    {.name = "mRev", .parent = "mEdit", .caption = "撤消(&U)", .shortcut = "Ctrl+Z", .command = Command::Undo},
    {.name = "mRed", .parent = "mEdit", .caption = "重做(&R)", .enabled = false, .command = Command::Redo},
    {.name = "step2", .parent = "mEdit", .caption = "-"},
    {.name = "mCut", .parent = "mEdit", .caption = "剪切(&T)", .shortcut = "Ctrl+X", .command = Command::Cut},
    {.name = "mCopy", .parent = "mEdit", .caption = "复制(&C)", .shortcut = "Ctrl+C", .command = Command::Copy},
    {.name = "mPau", .parent = "mEdit", .caption = "粘贴(&P)", .shortcut = "Ctrl+V", .command = Command::Paste},
    {.name = "mSec", .caption = "搜索(&S)", .submenu = true},
    {.name = "mFind", .parent = "mSec", .caption = "查找(&F)", .shortcut = "Ctrl+F", .command = Command::Find},
    {.name = "mRep", .parent = "mSec", .caption = "替换(&R)", .shortcut = "Ctrl+R", .command = Command::Replace},
    {.name = "mNext", .parent = "mSec", .caption = "查找下一个(&N)", .shortcut = "F3", .command = Command::FindNext},
    {.name = "mFindAll",
     .parent = "mSec",
     .caption = "全书查找(&B)",
     .shortcut = "Ctrl+Shift+F",
     .command = Command::FindInBook},
    {.name = "mView", .caption = "查看(&V)", .submenu = true},
    {.name = "mBar",
     .parent = "mView",
     .caption = "状态栏(&M)",
     .checkable = true,
     .checked = true,
     .command = Command::StatusBar},
    {.name = "step4", .parent = "mView", .caption = "-"},
    {.name = "mFont", .parent = "mView", .caption = "字体颜色(&G)", .command = Command::EditorFont},
    {.name = "mBack", .parent = "mView", .caption = "背景颜色(&H)", .command = Command::EditorBackColor},
    {.name = "step11", .parent = "mView", .caption = "-"},
    {.name = "mCardPanel",
     .parent = "mView",
     .caption = "设定卡面板(&K)",
     .checkable = true,
     .command = Command::CardPanel},
    {.name = "mCardMarks",
     .parent = "mView",
     .caption = "标出设定卡名字(&N)",
     .checkable = true,
     .checked = true,
     .command = Command::CardMarks},
    {.name = "mIns", .caption = "插入(&I)", .submenu = true},
    {.name = "mTime",
     .parent = "mIns",
     .caption = "日期时间(&T)",
     .shortcut = "F4",
     .command = Command::InsertDateTime},
    {.name = "mSign", .parent = "mIns", .caption = "特殊字符(&F)", .shortcut = "F5", .command = Command::InsertSymbol},
    {.name = "mWrit", .parent = "mIns", .caption = "自动书写(&W)", .submenu = true},
    {.name = "mAuto", .parent = "mWrit", .caption = "-"},
    {.name = "mTool", .caption = "工具(&T)", .submenu = true},
    {.name = "mStat", .parent = "mTool", .caption = "字数统计(&J)", .shortcut = "F6", .command = Command::CountWords},
    {.name = "mStats", .parent = "mTool", .caption = "写作统计(&Q)", .shortcut = "F9", .command = Command::Statistics},
    {.name = "nEdit", .parent = "mTool", .caption = "书写编辑(&E)", .shortcut = "F7", .command = Command::PhraseEditor},
    {.name = "mInd",
     .parent = "mTool",
     .caption = "自动缩进(&J)",
     .checkable = true,
     .checked = true,
     .command = Command::AutoIndent},
    {.name = "mOpt", .parent = "mTool", .caption = "保存间隔(&K)", .command = Command::SaveInterval},
    {.name = "mType", .parent = "mTool", .caption = "一键排版(&P)", .command = Command::Typeset},
    {.name = "mTypeOpt", .parent = "mTool", .caption = "排版方式(&L)", .submenu = true},
    {.name = "mTypeSpace",
     .parent = "mTypeOpt",
     .caption = "段首空四格",
     .checkable = true,
     .checked = true,
     .command = Command::TypesetFourSpaces},
    {.name = "mTypeIdeo",
     .parent = "mTypeOpt",
     .caption = "段首空两个全角空格",
     .checkable = true,
     .command = Command::TypesetIdeographic},
    {.name = "step8", .parent = "mTypeOpt", .caption = "-"},
    {.name = "mTypeKeep",
     .parent = "mTypeOpt",
     .caption = "段间空一行",
     .checkable = true,
     .checked = true,
     .command = Command::TypesetKeepBlankLine},
    {.name = "mTypeJoin",
     .parent = "mTypeOpt",
     .caption = "段间不空行",
     .checkable = true,
     .command = Command::TypesetJoinLines},
    {.name = "step10", .parent = "mTypeOpt", .caption = "-"},
    {.name = "mTypeOwn",
     .parent = "mTypeOpt",
     .caption = "保留另有缩进的行（诗句、落款）",
     .checkable = true,
     .checked = true,
     .command = Command::TypesetKeepOwnIndent},
    {.name = "mCheckBook", .parent = "mTool", .caption = "检查全书(&C)", .command = Command::CheckBook},
    {.name = "mCheckType",
     .parent = "mTool",
     .caption = "输入时检查(&D)",
     .checkable = true,
     .checked = true,
     .command = Command::CheckWhileTyping},
    {.name = "mCheckLists", .parent = "mTool", .caption = "检查清单(&G)", .submenu = true},
    {.name = "mCheckReload",
     .parent = "mCheckLists",
     .caption = "重新读取清单(&R)",
     .command = Command::ReloadCheckLists},
    {.name = "mCheckSep", .parent = "mCheckLists", .caption = "-"},
    {.name = "mCard", .parent = "mTool", .caption = "新建设定卡(&Z)", .command = Command::NewCard},
    {.name = "step5", .parent = "mTool", .caption = "-"},
    {.name = "mSpek", .parent = "mTool", .caption = "自动伴读(&M)", .checkable = true, .command = Command::ReadAlong},
    {.name = "mRead", .parent = "mTool", .caption = "全文朗读", .shortcut = "F2", .command = Command::ReadAll},
    {.name = "mSel", .parent = "mTool", .caption = "阅读选中(&I)", .command = Command::ReadSelection},
    {.name = "mHelp", .caption = "帮助(&H)", .submenu = true},
    {.name = "Help", .parent = "mHelp", .caption = "使用帮助(&H)", .shortcut = "F1", .command = Command::Help},
    {.name = "mUp", .parent = "mHelp", .caption = "更新词库(&U)", .command = Command::UpdatePhrases},
    {.name = "mDon", .parent = "mHelp", .caption = "捐助支持(&D)", .command = Command::Donate},
    {.name = "mBug", .parent = "mHelp", .caption = "提交建议(&Y)", .command = Command::Feedback},
    {.name = "step6", .parent = "mHelp", .caption = "-"},
    {.name = "mAbt", .parent = "mHelp", .caption = "关于软件(&A)", .command = Command::About},
    // The tree's popup: a top-level menu that never shows in the menu bar.
    {.name = "mNewc", .caption = "新建", .submenu = true},
    {.name = "nBook", .parent = "mNewc", .caption = "新建书籍", .command = Command::NewBook},
    {.name = "nList", .parent = "mNewc", .caption = "新建目录", .command = Command::NewVolume},
    {.name = "nChap", .parent = "mNewc", .caption = "新建章节", .command = Command::NewChapter},
    {.name = "step7", .parent = "mNewc", .caption = "-"},
    {.name = "nEdt", .parent = "mNewc", .caption = "修改条目", .command = Command::EditItem},
    {.name = "mDel", .parent = "mNewc", .caption = "删除条目", .command = Command::DeleteItem},
    {.name = "nHist", .parent = "mNewc", .caption = "历史版本", .command = Command::HistoryOfSelected},
    {.name = "nExport", .parent = "mNewc", .caption = "导出...", .command = Command::Export},
    {.name = "step9", .parent = "mNewc", .caption = "-"},
    {.name = "nType", .parent = "mNewc", .caption = "一键排版", .command = Command::TypesetBook},
};

// Indexes run from 1 to 20 in table order. Rows that set only an index carry no tooltip, image or
// command. The 自动书写 row refers to the mWrit menu by its name in kMenus instead of a command. Redo
// starts disabled here, as its menu row mRed does.
const ToolButtonRow kToolbar[] = {
    {.index = 1, .tooltip = "添加书籍", .image = 13, .command = Command::NewBook},
    {.index = 2, .tooltip = "添加目录", .image = 15, .command = Command::NewVolume},
    {.index = 3, .tooltip = "添加章节", .image = 17, .command = Command::NewChapter},
    {.index = 4, .tooltip = "删除作品", .image = 9, .command = Command::DeleteItem},
    {.index = 5},
    {.index = 6, .tooltip = "打开", .image = 1, .command = Command::Open},
    {.index = 7, .tooltip = "保存", .image = 2, .command = Command::Save},
    {.index = 8, .tooltip = "关闭", .image = 3, .command = Command::Close},
    {.index = 9},
    {.index = 10, .tooltip = "撤消", .image = 4, .command = Command::Undo},
    {.index = 11, .tooltip = "重做", .image = 5, .command = Command::Redo, .enabled = false},
    {.index = 12, .tooltip = "剪切", .image = 6, .command = Command::Cut},
    {.index = 13, .tooltip = "复制", .image = 7, .command = Command::Copy},
    {.index = 14, .tooltip = "粘贴", .image = 8, .command = Command::Paste},
    {.index = 15},
    {.index = 16, .tooltip = "查找", .image = 10, .command = Command::Find},
    {.index = 17, .tooltip = "替换", .image = 11, .command = Command::Replace},
    {.index = 18},
    {.index = 19, .tooltip = "自动书写", .image = 19, .menu = "mWrit"},
    {.index = 20, .tooltip = "帮助", .image = 12, .command = Command::Help},
};
} // namespace

// Each table converts to a span over all of its rows in declaration order. That order matters to
// callers, because in kMenus a parent row always comes before the items that name it.
std::span<const MenuItemRow> menuTable() { return kMenus; }
std::span<const ToolButtonRow> toolbarTable() { return kToolbar; }

// Lists each command once, in first-seen order: menu rows first, then toolbar rows. For example,
// NewBook appears in mBook, nBook and toolbar index 1 but is listed once, at mBook's position. In
// the tables as they stand, every toolbar command already has a menu row, so the second loop adds
// none.
QList<Command> tableCommands()
{
    QList<Command> commands;
    // Rows whose command is None are skipped. The contains check is a linear scan, so the cost
    // grows with the square of the number of rows.
    for (const MenuItemRow& row : kMenus)
        if (row.command != Command::None && !commands.contains(row.command)) commands.append(row.command);
    for (const ToolButtonRow& row : kToolbar)
        if (row.command != Command::None && !commands.contains(row.command)) commands.append(row.command);
    return commands;
}

// Returns the command of the first menu row whose name matches exactly, or None when no row has
// that name. For example, "mSave" gives Save, "nBook" gives NewBook, and a toolbar-only name gives
// None because kToolbar is not searched.
Command commandOfItem(const QString& name)
{
    // Comparing against QLatin1String checks each row's name without building a QString for it.
    const auto* row = std::find_if(std::begin(kMenus), std::end(kMenus),
                                   [&](const MenuItemRow& r) { return name == QLatin1String(r.name); });
    return row == std::end(kMenus) ? Command::None : row->command;
}

// Maps a command back to the name of the first menu row that runs it. Commands that sit in both
// the menu bar and the popup give the menu-bar item, because those rows come first: NewBook gives
// "mBook", not "nBook", while EditItem, found only in the popup, gives "nEdt".
QString itemOfCommand(Command command)
{
    // None is refused up front, so no row whose command is None can be matched and returned as a
    // name.
    if (command == Command::None) return {};
    const auto* row =
        std::find_if(std::begin(kMenus), std::end(kMenus), [&](const MenuItemRow& r) { return r.command == command; });
    // A command that no menu row runs gives an empty string, the same answer as None.
    return row == std::end(kMenus) ? QString() : QString::fromUtf8(row->name);
}
