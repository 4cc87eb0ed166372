/*
 * Wires the word checks into the main window. A CheckDesk loads the check lists and the ignored
 * words, and one MarkLayer over the editor's document underlines hits as the author types. A menu
 * lists each list with its switch, a dock panel checks a whole book or shelf, and exports are
 * vetted for forbidden words. addMarkActions adds fix and ignore entries to the editor's popup for
 * marks under the cursor. wireChecks creates c.checkDesk and c.marks, which addMarkActions needs;
 * before that it adds nothing.
 */
#include "shell/fmwt.h"

#include "book/exportcommand.h"
#include "book/searchpanel.h"
#include "checks/checkdesk.h"
#include "checks/checkmarks.h"
#include "checks/checkpanel.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "shell/fmwt_controllers.h"
#include "toolkit/chapterfile.h"
#include "toolkit/prompts.h"
#include "works/node.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>

#include <memory>

void Fmwt::wireChecks()
{
    Controllers& c = *m_controllers;
    c.checkDesk = new CheckDesk(m_folder, this);
    CheckDesk* desk = c.checkDesk;
    desk->setObjectName(QStringLiteral("checkDesk"));
    // The lists may still be loading after this; the marks source returns nothing while they are
    // empty, and listsChanged refreshes the marks once they arrive.
    desk->refresh();

    // One mark layer for the document; the lists are one of its sources.
    c.marks = new MarkLayer(m_text1->document());
    // The layer shows a mark's tip over the editor widget m_text1.
    c.marks->showTipsOn(m_text1);
    QAction* whileTyping = action(QStringLiteral("mCheckType"));
    // Returns no marks when the lists are empty or "mCheckType" is unchecked, so unchecking clears
    // the underlines at the next refresh. Each mark's key is the word's index in lists->words(),
    // which addMarkActions uses to find the word again.
    c.marks->addSource([desk, whileTyping](QStringView text) {
        QList<TextMark> out;
        // One snapshot is held for the whole loop, so hit.word indexes the same lists that
        // markedHits searched.
        const SharedCheckLists lists = desk->lists();
        if (lists->isEmpty() || !whileTyping->isChecked()) return out;
        for (const WordHit& hit : markedHits(*lists, text, desk->ignored())) {
            const CheckWord& w = lists->words()[hit.word];
            TextMark m;
            m.start = hit.start;
            m.length = hit.length;
            m.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            m.format.setUnderlineColor(checkMarkColour(w));
            m.tip = checkMarkTip(*lists, w);
            m.key = hit.word;
            out.append(m);
        }
        return out;
    });
    // Toggling only needs a refresh, since the source reads the action's checked state itself.
    setCommand(Command::CheckWhileTyping, [this] { m_controllers->marks->refresh(); });
    // Marks start when the lists are ready, and follow the words ignored in the open book.
    connect(desk, &CheckDesk::listsChanged, c.marks, [this] { m_controllers->marks->refresh(); });
    connect(desk, &CheckDesk::ignoredChanged, c.marks, [this] { m_controllers->marks->refresh(); });
    // Lets the desk follow the chapter that is open.
    connect(c.manuscript, &Manuscript::chapterLoaded, desk, &CheckDesk::chapterOpened);
    // The words ignored in a book follow it when it is renamed or moved.
    const auto tellUnfollowed = [this](const QString& error) {
        m_prompts.message(this, QStringLiteral("忽略的词没能跟着书改名：%1").arg(error), MsgIcon::Critical);
    };
    // A failure to carry the ignored words along is reported as a critical message.
    connect(c.treeCommands, &TreeCommands::entryRenamed, desk,
            [desk, tellUnfollowed](const QString& from, const QString& to) {
                if (QString error; !desk->entryRenamed(from, to, &error)) tellUnfollowed(error);
            });
    connect(c.manuscript, &Manuscript::chapterMoved, desk,
            [desk, tellUnfollowed](const QString& from, const QString& to) {
                if (QString error; !desk->chapterMoved(from, to, &error)) tellUnfollowed(error);
            });

    setCommand(Command::ReloadCheckLists, [desk] { desk->refresh(true); });
    // The lists, each switched on and off here.
    QMenu* listsMenu = menu(QStringLiteral("mCheckLists"));
    QAction* separator = action(QStringLiteral("mCheckSep"));
    // Rebuilt each time the menu opens: every action after "mCheckSep" is removed (deleteLater,
    // since the menu may still be handling it), then one checkable item is added per list file.
    // The flag is set only after the separator itself is checked, so the separator stays.
    connect(listsMenu, &QMenu::aboutToShow, this, [this, desk, listsMenu, separator] {
        bool after = false;
        for (QAction* a : listsMenu->actions()) {
            if (after) {
                listsMenu->removeAction(a);
                a->deleteLater();
            }
            after = after || a == separator;
        }
        const SharedCheckLists lists = desk->lists();
        if (lists->files().isEmpty()) {
            // A disabled placeholder tells apart lists still being read from a folder with no
            // lists.
            QAction* none = listsMenu->addAction(desk->isLoading() ? QStringLiteral("（正在读取清单…）")
                                                                   : QStringLiteral("（checks 文件夹里没有清单）"));
            none->setEnabled(false);
        }
        for (const CheckListFile& f : lists->files()) {
            QAction* a = listsMenu->addAction(CheckLists::statusOf(f));
            a->setCheckable(true);
            a->setChecked(f.enabled);
            // The name is copied because f refers into the lists snapshot, which is gone once this
            // handler returns.
            const QString name = f.name;
            connect(a, &QAction::triggered, this, [this, desk, name](bool on) {
                // A switch that cannot be written to config.ini is only reported.
                if (!desk->setListEnabled(name, on))
                    m_prompts.message(this, QStringLiteral("无法记下清单的开关：config.ini 写不进去"),
                                      MsgIcon::Critical);
            });
        }
    });

    // The book check over the selected book, or the whole shelf when nothing is selected.
    c.checkPanel = new CheckPanel(this);
    addDockWidget(Qt::BottomDockWidgetArea, c.checkPanel);
    c.checkPanel->hide();
    // Whether the last check went over the whole shelf: its fix-all goes as far, whatever the
    // clicks on its places selected in the tree since.
    auto wholeShelf = std::make_shared<bool>(false);
    // The flag is shared through a shared_ptr, so the fix-all handler reads the scope of the last
    // check made here.
    setCommand(Command::CheckBook, [this, desk, wholeShelf] {
        Controllers& cs = *m_controllers;
        // Pending edits in the open chapter are saved first, so the check sees the latest text.
        if (!cs.manuscript->path().isEmpty() && cs.manuscript->isPending()) cs.manuscript->save();
        // Only a finished future can be found empty here; an unfinished one passes straight to the
        // panel.
        const QFuture<SharedCheckLists> lists = desk->upToDate();
        if (lists.isFinished() && lists.result()->isEmpty()) {
            m_prompts.message(this,
                              QStringLiteral("没有可用的检查清单。\n请在程序文件夹的 checks 文件夹里放入"
                                             "“敏感词.txt”或“错别字.txt”，并在“工具→检查清单”里打开。"),
                              MsgIcon::Information);
            return;
        }
        // Climbs from the selected item to its topmost entry, the book; with no selection, top is
        // null and the shelf entry is checked. A chapter selected under book B therefore checks
        // all of B.
        const Works::Entry* top = Node::entry(m_tv->currentItem());
        while (top && top->above()) top = top->above();
        *wholeShelf = top == nullptr;
        const QList<ChapterRef> chapters = chaptersUnder(top ? top : &m_tv->shelfEntry());
        QStringList files;
        for (const ChapterRef& ch : chapters) files.append(ch.path);
        cs.checkPanel->show();
        cs.checkPanel->raise();
        // The ignored words are looked up for exactly the chapter files being checked.
        cs.checkPanel->start(m_folder, chapters, lists, desk->ignoredByBook(files));
    });
    connect(c.checkPanel, &CheckPanel::placeChosen, this,
            [this](const QString& path, int line, qsizetype column, qsizetype length) {
                showPlace(path, line, column, length);
            });
    // Fixing every place of one 错别字 goes through the book-wide replace: its preview, its versions,
    // its undo for the open chapter.
    connect(c.checkPanel, &CheckPanel::fixAllRequested, this,
            [this, wholeShelf](const QString& wrong, const QString& right) {
                // wholeShelf carries the scope of the last check, not the current tree selection.
                m_controllers->bookSearch->previewReplaceOf(wrong, right, *wholeShelf);
            });

    // Before an export: 禁止 places are counted in the export's background work, then asked about.
    c.exporter->setVetting([this, desk] {
        ExportCommand::Vetting vetting;
        vetting.count = desk->forbiddenCounter();
        vetting.ask = [this](qsizetype forbidden) {
            return m_prompts.choose(this,
                                    QStringLiteral("要导出的章节里有 %1 处“禁止”级的敏感词，发布时可能被退回或屏蔽。\n"
                                                   "仍要导出吗？（“工具→检查全书”可以列出每一处）")
                                        .arg(forbidden),
                                    {QStringLiteral("仍要导出"), QStringLiteral("取消")}, 1, 1, MsgIcon::Question)
                   == 0;
        };
        // ask yields true only when the first button is chosen.
        return vetting;
    });
}

void Fmwt::addMarkActions(QMenu& popup, const QPoint& pos)
{
    Controllers& c = *m_controllers;
    // Adds nothing until wireChecks has made the layer and the desk.
    if (!c.marks || !c.checkDesk) return;
    const int position = m_text1->cursorForPosition(pos).position();
    const SharedCheckLists lists = c.checkDesk->lists();
    bool any = false;
    for (const TextMark& m : c.marks->marksAt(position)) {
        // A mark whose key is not an index into the current words is skipped.
        if (m.key < 0 || m.key >= lists->words().size()) continue;
        // Copied so the lambdas below keep the word even if the lists change.
        const CheckWord w = lists->words()[m.key];
        QAction* about = popup.addAction(checkMarkTip(*lists, w));
        about->setEnabled(false);
        if (w.kind == CheckKind::Typo) {
            QAction* fix = popup.addAction(QStringLiteral("改为“%1”").arg(w.right));
            fix->setObjectName(QStringLiteral("markFix"));
            // Positions taken when the popup opens; they are turned into m_textBox offsets only
            // when the entry is clicked.
            const int start = int(m.start), end = int(m.start + m.length);
            connect(fix, &QAction::triggered, this, [this, start, end, w] {
                // Only when the place still holds the wrong form.
                const qint64 from = m_textBox.toOffset(start), to = m_textBox.toOffset(end);
                // If the text changed since the popup opened and the range no longer holds the
                // wrong form, the click does nothing.
                if (m_textBox.mid(from, to - from) != w.word) return;
                m_textBox.select(from, to - from);
                m_textBox.setSelText(w.right);
            });
        }
        // Ignoring is offered only when a book is open, since ignored words are kept per book.
        if (!c.checkDesk->book().isEmpty()) {
            QAction* ignore = popup.addAction(QStringLiteral("在本书中忽略“%1”").arg(w.word));
            ignore->setObjectName(QStringLiteral("markIgnore"));
            connect(ignore, &QAction::triggered, this, [this, w] {
                QString error;
                if (!m_controllers->checkDesk->ignore(w.word, &error))
                    m_prompts.message(this, QStringLiteral("无法记下忽略的词：%1").arg(error), MsgIcon::Critical);
            });
        }
        any = true;
    }
    // A separator only when at least one mark added entries.
    if (any) popup.addSeparator();
}
