#include "shell/menutable.h"

#include <algorithm>

namespace {
// Items in menu order; a parent's items follow it.
const MenuItemRow kMenus[] = {
    {.name = "mFile", .caption = "文件(&F)", .submenu = true},
    {.name = "mNew", .parent = "mFile", .caption = "新建(&N)", .submenu = true},
    {.name = "mBook", .parent = "mNew", .caption = "书籍(&B)"},
    {.name = "mList", .parent = "mNew", .caption = "目录(&D)"},
    {.name = "mChap", .parent = "mNew", .caption = "章节(&C)"},
    {.name = "mOpen", .parent = "mFile", .caption = "打开(&O)", .shortcut = "Ctrl+O"},
    {.name = "mSave", .parent = "mFile", .caption = "保存(&S)", .shortcut = "Ctrl+S"},
    {.name = "mClose", .parent = "mFile", .caption = "关闭(&C)", .shortcut = "Ctrl+W"},
    {.name = "mHist", .parent = "mFile", .caption = "历史版本(&H)"},
    {.name = "mExport", .parent = "mFile", .caption = "导出(&E)..."},
    {.name = "step1", .parent = "mFile", .caption = "-"},
    {.name = "mExit", .parent = "mFile", .caption = "退出(&X)"},
    {.name = "mEdit", .caption = "编辑(&E)", .submenu = true},
    {.name = "mRev", .parent = "mEdit", .caption = "撤消(&U)", .shortcut = "Ctrl+Z"},
    {.name = "mRed", .parent = "mEdit", .caption = "重做(&R)", .enabled = false},
    {.name = "step2", .parent = "mEdit", .caption = "-"},
    {.name = "mCut", .parent = "mEdit", .caption = "剪切(&T)", .shortcut = "Ctrl+X"},
    {.name = "mCopy", .parent = "mEdit", .caption = "复制(&C)", .shortcut = "Ctrl+C"},
    {.name = "mPau", .parent = "mEdit", .caption = "粘贴(&P)", .shortcut = "Ctrl+V"},
    {.name = "mSec", .caption = "搜索(&S)", .submenu = true},
    {.name = "mFind", .parent = "mSec", .caption = "查找(&F)", .shortcut = "Ctrl+F"},
    {.name = "mRep", .parent = "mSec", .caption = "替换(&R)", .shortcut = "Ctrl+R"},
    {.name = "mNext", .parent = "mSec", .caption = "查找下一个(&N)", .shortcut = "F3"},
    {.name = "mFindAll", .parent = "mSec", .caption = "全书查找(&B)", .shortcut = "Ctrl+Shift+F"},
    {.name = "mView", .caption = "查看(&V)", .submenu = true},
    {.name = "mBar", .parent = "mView", .caption = "状态栏(&M)", .checkable = true, .checked = true},
    {.name = "step4", .parent = "mView", .caption = "-"},
    {.name = "mFont", .parent = "mView", .caption = "字体颜色(&G)"},
    {.name = "mBack", .parent = "mView", .caption = "背景颜色(&H)"},
    {.name = "mIns", .caption = "插入(&I)", .submenu = true},
    {.name = "mTime", .parent = "mIns", .caption = "日期时间(&T)", .shortcut = "F4"},
    {.name = "mSign", .parent = "mIns", .caption = "特殊字符(&F)", .shortcut = "F5"},
    {.name = "mWrit", .parent = "mIns", .caption = "自动书写(&W)", .submenu = true},
    {.name = "mAuto", .parent = "mWrit", .caption = "-"},
    {.name = "mTool", .caption = "工具(&T)", .submenu = true},
    {.name = "mStat", .parent = "mTool", .caption = "字数统计(&J)", .shortcut = "F6"},
    {.name = "mStats", .parent = "mTool", .caption = "写作统计(&Q)", .shortcut = "F9"},
    {.name = "nEdit", .parent = "mTool", .caption = "书写编辑(&E)", .shortcut = "F7"},
    {.name = "mInd", .parent = "mTool", .caption = "自动缩进(&J)", .checkable = true, .checked = true},
    {.name = "mOpt", .parent = "mTool", .caption = "保存间隔(&K)"},
    {.name = "mType", .parent = "mTool", .caption = "一键排版(&P)"},
    {.name = "mTypeOpt", .parent = "mTool", .caption = "排版方式(&L)", .submenu = true},
    {.name = "mTypeSpace", .parent = "mTypeOpt", .caption = "段首空四格", .checkable = true, .checked = true},
    {.name = "mTypeIdeo", .parent = "mTypeOpt", .caption = "段首空两个全角空格", .checkable = true},
    {.name = "step8", .parent = "mTypeOpt", .caption = "-"},
    {.name = "mTypeKeep", .parent = "mTypeOpt", .caption = "段间空一行", .checkable = true, .checked = true},
    {.name = "mTypeJoin", .parent = "mTypeOpt", .caption = "段间不空行", .checkable = true},
    {.name = "step10", .parent = "mTypeOpt", .caption = "-"},
    {.name = "mTypeOwn",
     .parent = "mTypeOpt",
     .caption = "保留另有缩进的行（诗句、落款）",
     .checkable = true,
     .checked = true},
    {.name = "step5", .parent = "mTool", .caption = "-"},
    {.name = "mSpek", .parent = "mTool", .caption = "自动伴读(&M)", .checkable = true},
    {.name = "mRead", .parent = "mTool", .caption = "全文朗读", .shortcut = "F2"},
    {.name = "mSel", .parent = "mTool", .caption = "阅读选中(&I)"},
    {.name = "mHelp", .caption = "帮助(&H)", .submenu = true},
    {.name = "Help", .parent = "mHelp", .caption = "使用帮助(&H)", .shortcut = "F1"},
    {.name = "mUp", .parent = "mHelp", .caption = "更新词库(&U)"},
    {.name = "mDon", .parent = "mHelp", .caption = "捐助支持(&D)"},
    {.name = "mBug", .parent = "mHelp", .caption = "提交建议(&Y)"},
    {.name = "step6", .parent = "mHelp", .caption = "-"},
    {.name = "mAbt", .parent = "mHelp", .caption = "关于软件(&A)"},
    // The tree's popup: a top-level menu that never shows in the menu bar.
    {.name = "mNewc", .caption = "新建", .submenu = true},
    {.name = "nBook", .parent = "mNewc", .caption = "新建书籍", .command = "mBook"},
    {.name = "nList", .parent = "mNewc", .caption = "新建目录", .command = "mList"},
    {.name = "nChap", .parent = "mNewc", .caption = "新建章节", .command = "mChap"},
    {.name = "step7", .parent = "mNewc", .caption = "-"},
    {.name = "nEdt", .parent = "mNewc", .caption = "修改条目"},
    {.name = "mDel", .parent = "mNewc", .caption = "删除条目"},
    {.name = "nHist", .parent = "mNewc", .caption = "历史版本", .command = "nHist"},
    {.name = "nExport", .parent = "mNewc", .caption = "导出...", .command = "mExport"},
    {.name = "step9", .parent = "mNewc", .caption = "-"},
    {.name = "nType", .parent = "mNewc", .caption = "一键排版"},
};

const ToolButtonRow kToolbar[] = {
    {.index = 1, .tooltip = "添加书籍", .image = 13, .command = "mBook"},
    {.index = 2, .tooltip = "添加目录", .image = 15, .command = "mList"},
    {.index = 3, .tooltip = "添加章节", .image = 17, .command = "mChap"},
    {.index = 4, .tooltip = "删除作品", .image = 9, .command = "mDel"},
    {.index = 5},
    {.index = 6, .tooltip = "打开", .image = 1, .command = "mOpen"},
    {.index = 7, .tooltip = "保存", .image = 2, .command = "mSave"},
    {.index = 8, .tooltip = "关闭", .image = 3, .command = "mClose"},
    {.index = 9},
    {.index = 10, .tooltip = "撤消", .image = 4, .command = "mRev"},
    {.index = 11, .tooltip = "重做", .image = 5, .command = "mRed", .enabled = false},
    {.index = 12, .tooltip = "剪切", .image = 6, .command = "mCut"},
    {.index = 13, .tooltip = "复制", .image = 7, .command = "mCopy"},
    {.index = 14, .tooltip = "粘贴", .image = 8, .command = "mPau"},
    {.index = 15},
    {.index = 16, .tooltip = "查找", .image = 10, .command = "mFind"},
    {.index = 17, .tooltip = "替换", .image = 11, .command = "mRep"},
    {.index = 18},
    {.index = 19, .tooltip = "自动书写", .image = 19, .command = "mWrit"},
    {.index = 20, .tooltip = "帮助", .image = 12, .command = "Help"},
};
} // namespace

std::span<const MenuItemRow> menuTable() { return kMenus; }
std::span<const ToolButtonRow> toolbarTable() { return kToolbar; }

QStringList tableCommands()
{
    QStringList names;
    for (const MenuItemRow& row : kMenus) {
        if (row.submenu || QLatin1String(row.caption) == QLatin1String("-")) continue;
        names.append(QString::fromUtf8(*row.command ? row.command : row.name));
    }
    for (const ToolButtonRow& row : kToolbar) {
        if (!*row.tooltip) continue;
        const QString command = QString::fromUtf8(row.command);
        // A button that opens a menu runs nothing itself.
        const bool opensMenu = std::any_of(std::begin(kMenus), std::end(kMenus), [&](const MenuItemRow& m) {
            return m.submenu && command == QLatin1String(m.name);
        });
        if (!opensMenu) names.append(command);
    }
    names.removeDuplicates();
    return names;
}
