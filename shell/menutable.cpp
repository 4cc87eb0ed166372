#include "shell/menutable.h"

#include <algorithm>

namespace {
// Items in menu order; a parent's items follow it.
const MenuItemRow kMenus[] = {
    {"mFile", "", "文件(&F)", "", true, false, false, true},
    {"mNew", "mFile", "新建(&N)", "", true, false, false, true},
    {"mBook", "mNew", "书籍(&B)"},
    {"mList", "mNew", "目录(&D)"},
    {"mChap", "mNew", "章节(&C)"},
    {"mOpen", "mFile", "打开(&O)", "Ctrl+O"},
    {"mSave", "mFile", "保存(&S)", "Ctrl+S"},
    {"mClose", "mFile", "关闭(&C)", "Ctrl+W"},
    {"step1", "mFile", "-"},
    {"mExit", "mFile", "退出(&X)"},
    {"mEdit", "", "编辑(&E)", "", true, false, false, true},
    {"mRev", "mEdit", "撤消(&U)", "Ctrl+Z"},
    {"mRed", "mEdit", "重做(&R)", "", false},
    {"step2", "mEdit", "-"},
    {"mCut", "mEdit", "剪切(&T)", "Ctrl+X"},
    {"mCopy", "mEdit", "复制(&C)", "Ctrl+C"},
    {"mPau", "mEdit", "粘贴(&P)", "Ctrl+V"},
    {"mSec", "", "搜索(&S)", "", true, false, false, true},
    {"mFind", "mSec", "查找(&F)", "Ctrl+F"},
    {"mRep", "mSec", "替换(&R)", "Ctrl+R"},
    {"mNext", "mSec", "查找下一个(&N)", "F3"},
    {"mView", "", "查看(&V)", "", true, false, false, true},
    {"mBar", "mView", "状态栏(&M)", "", true, true, true},
    {"step4", "mView", "-"},
    {"mFont", "mView", "字体颜色(&G)"},
    {"mBack", "mView", "背景颜色(&H)"},
    {"mIns", "", "插入(&I)", "", true, false, false, true},
    {"mTime", "mIns", "日期时间(&T)", "F4"},
    {"mSign", "mIns", "特殊字符(&F)", "F5"},
    {"mWrit", "mIns", "自动书写(&W)", "", true, false, false, true},
    {"mAuto", "mWrit", "-"},
    {"mTool", "", "工具(&T)", "", true, false, false, true},
    {"mStat", "mTool", "字数统计(&J)", "F6"},
    {"nEdit", "mTool", "书写编辑(&E)", "F7"},
    {"mInd", "mTool", "自动缩进(&J)", "", true, true, true},
    {"mOpt", "mTool", "保存间隔(&K)"},
    {"step5", "mTool", "-"},
    {"mSpek", "mTool", "自动伴读(&M)", "", true, true, false},
    {"mRead", "mTool", "全文朗读", "F2"},
    {"mSel", "mTool", "阅读选中(&I)"},
    {"mHelp", "", "帮助(&H)", "", true, false, false, true},
    {"Help", "mHelp", "使用帮助(&H)", "F1"},
    {"mUp", "mHelp", "更新词库(&U)"},
    {"mDon", "mHelp", "捐助支持(&D)"},
    {"mBug", "mHelp", "提交建议(&Y)"},
    {"step6", "mHelp", "-"},
    {"mAbt", "mHelp", "关于软件(&A)"},
    // The tree's popup: a top-level menu that never shows in the menu bar.
    {"mNewc", "", "新建", "", true, false, false, true},
    {"nBook", "mNewc", "新建书籍", "", true, false, false, false, "mBook"},
    {"nList", "mNewc", "新建目录", "", true, false, false, false, "mList"},
    {"nChap", "mNewc", "新建章节", "", true, false, false, false, "mChap"},
    {"step7", "mNewc", "-"},
    {"nEdt", "mNewc", "修改条目"},
    {"mDel", "mNewc", "删除条目"},
};

const ToolButtonRow kToolbar[] = {
    {1, "添加书籍", 13, "mBook"},  {2, "添加目录", 15, "mList"}, {3, "添加章节", 17, "mChap"},
    {4, "删除作品", 9, "mDel"},    {5, "", 0, ""},               {6, "打开", 1, "mOpen"},
    {7, "保存", 2, "mSave"},       {8, "关闭", 3, "mClose"},     {9, "", 0, ""},
    {10, "撤消", 4, "mRev"},       {11, "重做", 5, "mRed", false}, {12, "剪切", 6, "mCut"},
    {13, "复制", 7, "mCopy"},      {14, "粘贴", 8, "mPau"},      {15, "", 0, ""},
    {16, "查找", 10, "mFind"},     {17, "替换", 11, "mRep"},     {18, "", 0, ""},
    {19, "自动书写", 19, "mWrit"}, {20, "帮助", 12, "Help"},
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
