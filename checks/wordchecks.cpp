/*
 * Connects the word lists kept by `CheckDesk` to the editor, the menus and exports. A source added
 * to the `MarkLayer` calls `marksOf` for each paragraph and turns hits into wavy underlines whose
 * key is the word's index. `addMarkActions` reads that key back from the marks under the cursor to
 * offer a fix or an ignore. `checkBook` saves pending text, finds the book or whole shelf, and
 * hands chapters, lists and ignored words to `CheckPanel`. `m_wholeShelf` records how far the last
 * check went, so the panel's fix-all request carries that scope on.
 */
#include "checks/wordchecks.h"

#include "book/search.h"
#include "checks/checkdesk.h"
#include "checks/checkmarks.h"
#include "checks/checkpanel.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "toolkit/prompts.h"
#include "works/entry.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

// `m_box` wraps `edit` for the fix action. The desk is refreshed at once, so its lists begin to
// load.
WordChecks::WordChecks(AppFolder folder, Prompts& prompts, Manuscript* main, QPlainTextEdit* edit, MarkLayer* marks,
                       Hooks hooks, QWidget* window, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_prompts(prompts), m_window(window), m_main(main), m_edit(edit),
      m_box(edit), m_marks(marks), m_hooks(std::move(hooks)), m_desk(new CheckDesk(m_folder, this)),
      m_panel(new CheckPanel(window))
{
    m_desk->setObjectName(QStringLiteral("checkDesk"));
    m_desk->refresh();

    // The mark layer belongs to the document and may outlive this: what the source reads goes with
    // it.
    m_markSource = m_marks->addSource(
        [self = m_self](QStringView text) { return *self ? (*self)->marksOf(text) : QList<TextMark>(); });
    // Marks start when the lists are ready, and follow the words ignored in the open book.
    connect(m_desk, &CheckDesk::listsChanged, m_marks, &MarkLayer::refresh);
    // Also refreshes the marks when a book's ignored words change.
    connect(m_desk, &CheckDesk::ignoredChanged, m_marks, &MarkLayer::refresh);

    connect(m_panel, &CheckPanel::placeChosen, this, &WordChecks::placeChosen);
    connect(m_panel, &CheckPanel::fixAllRequested, this,
            [this](const QString& wrong, const QString& right) { emit fixAllRequested(wrong, right, m_wholeShelf); });
}

// The layer may still hold the source's function: with the shared pointer cleared, that function
// returns no marks instead of calling into a destroyed object.
WordChecks::~WordChecks() { *m_self = nullptr; }

QList<TextMark> WordChecks::marksOf(QStringView text) const
{
    QList<TextMark> out;
    const SharedCheckLists lists = m_desk->lists();
    // No marks are made while the lists are empty or the typing hook says no. A hook that is not
    // set lets marks through.
    if (lists->isEmpty() || (m_hooks.markWhileTyping && !m_hooks.markWhileTyping())) return out;
    const QColor page = m_marks->page();
    for (const WordHit& hit : markedHits(*lists, text, m_desk->ignored())) {
        const CheckWord& w = lists->words()[hit.word];
        TextMark m;
        m.start = hit.start;
        m.length = hit.length;
        m.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        // The colour is adjusted to the layer's current page colour, so it stays readable on that
        // page.
        m.format.setUnderlineColor(checkMarkColour(w, page));
        m.tip = checkMarkTip(*lists, w);
        // The key is an index into the lists of this moment; `addMarkActions` checks its range
        // because the lists may have been reloaded since.
        m.key = hit.word;
        out.append(m);
    }
    return out;
}

void WordChecks::refreshMarks() { m_marks->refresh(); }

void WordChecks::reloadLists() { m_desk->refresh(true); }

void WordChecks::fillListsMenu(QMenu* menu, QAction* after)
{
    // Removes every action after `after` and keeps `after` itself. If `after` is not in the menu,
    // nothing is removed.
    bool past = false;
    for (QAction* a : menu->actions()) {
        if (past) {
            menu->removeAction(a);
            a->deleteLater();
        }
        past = past || a == after;
    }
    const SharedCheckLists lists = m_desk->lists();
    if (lists->files().isEmpty()) {
        // A disabled placeholder when there are no lists; its text depends on whether the desk is
        // still reading them.
        QAction* none = menu->addAction(m_desk->isLoading() ? QStringLiteral("（正在读取清单…）")
                                                            : QStringLiteral("（checks 文件夹里没有清单）"));
        none->setEnabled(false);
    }
    for (const CheckListFile& f : lists->files()) {
        QAction* a = menu->addAction(CheckLists::statusOf(f));
        a->setCheckable(true);
        a->setChecked(f.enabled);
        // The name is captured by value so the action keeps working after the lists are reloaded.
        const QString name = f.name;
        connect(a, &QAction::triggered, this, [this, name](bool on) {
            if (!m_desk->setListEnabled(name, on))
                m_prompts.message(m_window, QStringLiteral("无法记下清单的开关：config.ini 写不进去"),
                                  MsgIcon::Critical);
        });
    }
}

void WordChecks::checkBook()
{
    // Untitled text stays where it is: saving it would make a draft nobody asked for.
    if (!m_main->path().isEmpty() && m_main->isPending()) m_main->save();
    const QFuture<SharedCheckLists> lists = m_desk->upToDate();
    // Only lists that are already read and empty stop the check here. An unfinished future goes on
    // to the panel, which waits for it.
    if (lists.isFinished() && lists.result()->isEmpty()) {
        m_prompts.message(m_window,
                          QStringLiteral("没有可用的检查清单。\n请在程序文件夹的 checks 文件夹里放入"
                                         "“敏感词.txt”或“错别字.txt”，并在“工具→检查清单”里打开。"),
                          MsgIcon::Information);
        return;
    }
    // Climbs from the selected entry to its top entry, taken as the book. With no selection, the
    // whole shelf is checked and `m_wholeShelf` records that.
    const Works::Entry* top = m_hooks.selected ? m_hooks.selected() : nullptr;
    while (top && top->above()) top = top->above();
    m_wholeShelf = top == nullptr;
    // A book's 大纲 and 细纲 are not its text.
    const QList<Works::ChapterRef> chapters =
        Works::chaptersUnder(top ? top : m_hooks.shelf(), Works::Titles::FromBook, Works::Outlines::LeftOut);
    // The chapter paths let the desk gather the ignored words of each book they belong to.
    QStringList files;
    for (const Works::ChapterRef& ch : chapters) files.append(ch.path);
    m_panel->show();
    m_panel->raise();
    m_panel->start(m_folder, chapters, lists, m_desk->ignoredByBook(files));
}

void WordChecks::addMarkActions(QMenu& popup, const QPoint& pos)
{
    const int position = m_edit->cursorForPosition(pos).position();
    const SharedCheckLists lists = m_desk->lists();
    bool any = false;
    for (const TextMark& m : m_marks->marksAt(position)) {
        // Other sources' marks (a card's name) number what they mark in their own way.
        if (m.source != m_markSource || m.key < 0 || m.key >= lists->words().size()) continue;
        // A copy, captured by the actions below, so they stay valid if the lists change before a
        // click.
        const CheckWord w = lists->words()[m.key];
        QAction* about = popup.addAction(checkMarkTip(*lists, w));
        about->setEnabled(false);
        if (w.kind == CheckKind::Typo) {
            QAction* fix = popup.addAction(QStringLiteral("改为“%1”").arg(w.right));
            fix->setObjectName(QStringLiteral("markFix"));
            // The mark's positions are turned into box offsets only when the action fires.
            const int start = int(m.start), end = int(m.start + m.length);
            connect(fix, &QAction::triggered, this, [this, start, end, w] {
                // Only when the place still holds the wrong form.
                const qint64 from = m_box.toOffset(start), to = m_box.toOffset(end);
                // If the text at that spot has changed, nothing is replaced.
                if (m_box.mid(from, to - from) != w.word) return;
                m_box.select(from, to - from);
                m_box.setSelText(w.right);
            });
        }
        // Ignoring is offered only when the desk has a book to record the word against.
        if (!m_desk->book().isEmpty()) {
            QAction* ignore = popup.addAction(QStringLiteral("在本书中忽略“%1”").arg(w.word));
            ignore->setObjectName(QStringLiteral("markIgnore"));
            connect(ignore, &QAction::triggered, this, [this, w] {
                QString error;
                if (!m_desk->ignore(w.word, &error))
                    m_prompts.message(m_window, QStringLiteral("无法记下忽略的词：%1").arg(error), MsgIcon::Critical);
            });
        }
        any = true;
    }
    // Adds a separator only when at least one mark added entries.
    if (any) popup.addSeparator();
}

ExportCommand::Vetting WordChecks::exportVetting()
{
    ExportCommand::Vetting vetting;
    vetting.count = m_desk->forbiddenCounter();
    // True only when the first button, "仍要导出", is chosen.
    vetting.ask = [this](qsizetype forbidden) {
        return m_prompts.choose(m_window,
                                QStringLiteral("要导出的章节里有 %1 处“禁止”级的敏感词，发布时可能被退回或屏蔽。\n"
                                               "仍要导出吗？（“工具→检查全书”可以列出每一处）")
                                    .arg(forbidden),
                                {QStringLiteral("仍要导出"), QStringLiteral("取消")}, 1, 1, MsgIcon::Question)
               == 0;
    };
    return vetting;
}

void WordChecks::chapterOpened(const QString& path) { m_desk->chapterOpened(path); }

void WordChecks::entryRenamed(const QString& from, const QString& to)
{
    // A failure is reported, and the rename itself still stands.
    if (QString error; !m_desk->entryRenamed(from, to, &error)) tellUnfollowed(error);
}

void WordChecks::chapterMoved(const QString& from, const QString& to)
{
    if (QString error; !m_desk->chapterMoved(from, to, &error)) tellUnfollowed(error);
}

void WordChecks::tellUnfollowed(const QString& error)
{
    m_prompts.message(m_window, QStringLiteral("忽略的词没能跟着书改名：%1").arg(error), MsgIcon::Critical);
}
