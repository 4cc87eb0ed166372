#include "shell/fmwt.h"

#include "book/exportcommand.h"
#include "book/searchpanel.h"
#include "checks/checkpanel.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "shell/fmwt_controllers.h"
#include "toolkit/chapterfile.h"
#include "toolkit/prompts.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>

#include <memory>

namespace {

QColor colourOf(const CheckWord& w)
{
    if (w.kind == CheckKind::Typo) return QColor(0x8e, 0x24, 0xaa);
    switch (w.level) {
    case CheckLevel::Hint: return QColor(0x19, 0x76, 0xd2);
    case CheckLevel::Warning: return QColor(0xef, 0x6c, 0x00);
    case CheckLevel::Forbidden: return QColor(0xd3, 0x2f, 0x2f);
    }
    return Qt::red;
}

QString tipOf(const CheckLists& lists, const CheckWord& w)
{
    const QString list = lists.files().value(w.list).name;
    if (w.kind == CheckKind::Typo) return QStringLiteral("错别字：应为“%1”（%2）").arg(w.right, list);
    return QStringLiteral("敏感词（%1）：%2").arg(CheckLists::levelName(w.level), list);
}

} // namespace

void Fmwt::wireChecks()
{
    Controllers& c = *m_controllers;
    c.checkLists = CheckLists::load(m_folder);

    // One mark layer for the document; the lists are one of its sources.
    c.marks = new MarkLayer(m_text1->document());
    c.marks->showTipsOn(m_text1);
    QAction* whileTyping = action(QStringLiteral("mCheckType"));
    c.marks->addSource([this, whileTyping](QStringView text) {
        QList<TextMark> out;
        const Controllers& cs = *m_controllers;
        if (!cs.checkLists || cs.checkLists->isEmpty() || !whileTyping->isChecked()) return out;
        for (const WordHit& hit : markedHits(*cs.checkLists, text, cs.checkIgnored)) {
            const CheckWord& w = cs.checkLists->words()[hit.word];
            TextMark m;
            m.start = hit.start;
            m.length = hit.length;
            m.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            m.format.setUnderlineColor(colourOf(w));
            m.tip = tipOf(*cs.checkLists, w);
            m.key = hit.word;
            out.append(m);
        }
        return out;
    });
    setCommand(Command::CheckWhileTyping, [this] { m_controllers->marks->refresh(); });

    // The words ignored follow the book of the chapter open.
    connect(c.manuscript, &Manuscript::chapterLoaded, this, [this](const QString& path) {
        Controllers& cs = *m_controllers;
        const QString book = IgnoredWords::bookOf(m_folder, path);
        if (book == cs.checkBook) return;
        const QSet<QString> before = cs.checkIgnored;
        cs.checkBook = book;
        const QStringList words = IgnoredWords::of(m_folder, book);
        cs.checkIgnored = QSet<QString>(words.begin(), words.end());
        if (cs.checkIgnored != before) cs.marks->refresh();
    });

    const auto reload = [this] {
        m_controllers->checkLists = CheckLists::load(m_folder);
        m_controllers->marks->refresh();
    };
    setCommand(Command::ReloadCheckLists, reload);
    // The lists, each switched on and off here.
    QMenu* listsMenu = menu(QStringLiteral("mCheckLists"));
    QAction* separator = action(QStringLiteral("mCheckSep"));
    connect(listsMenu, &QMenu::aboutToShow, this, [this, listsMenu, separator, reload] {
        bool after = false;
        for (QAction* a : listsMenu->actions()) {
            if (after) {
                listsMenu->removeAction(a);
                a->deleteLater();
            }
            after = after || a == separator;
        }
        const auto& files = m_controllers->checkLists->files();
        if (files.isEmpty()) {
            QAction* none = listsMenu->addAction(QStringLiteral("（checks 文件夹里没有清单）"));
            none->setEnabled(false);
        }
        for (const CheckListFile& f : files) {
            QAction* a =
                listsMenu->addAction(f.error.isEmpty() ? QStringLiteral("%1（%2 条）").arg(f.name).arg(f.words)
                                                       : QStringLiteral("%1（无法读取：%2）").arg(f.name, f.error));
            a->setCheckable(true);
            a->setChecked(f.enabled);
            const QString name = f.name;
            connect(a, &QAction::triggered, this, [this, name, reload](bool on) {
                CheckLists::setEnabled(m_folder, name, on);
                reload();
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
    setCommand(Command::CheckBook, [this, wholeShelf] {
        Controllers& cs = *m_controllers;
        if (!cs.manuscript->path().isEmpty() && cs.manuscript->isPending()) cs.manuscript->save();
        cs.checkLists = CheckLists::load(m_folder);
        if (cs.checkLists->isEmpty()) {
            m_prompts.message(this,
                              QStringLiteral("没有可用的检查清单。\n请在程序文件夹的 checks 文件夹里放入"
                                             "“敏感词.txt”或“错别字.txt”，并在“工具→检查清单”里打开。"),
                              MsgIcon::Information);
            return;
        }
        const Works::Entry* top = Node::entry(m_tv->currentItem());
        while (top && top->above()) top = top->above();
        *wholeShelf = top == nullptr;
        const QList<ChapterRef> chapters = chaptersUnder(top ? top : &m_tv->shelfEntry());
        QHash<QString, QSet<QString>> ignored;
        for (const ChapterRef& ch : chapters) {
            const QString book = IgnoredWords::bookOf(m_folder, ch.path);
            if (ignored.contains(book)) continue;
            const QStringList words = IgnoredWords::of(m_folder, book);
            ignored.insert(book, QSet<QString>(words.begin(), words.end()));
        }
        cs.checkPanel->show();
        cs.checkPanel->raise();
        cs.checkPanel->start(m_folder, chapters, cs.checkLists, ignored);
    });
    connect(c.checkPanel, &CheckPanel::placeChosen, this,
            [this](const QString& path, int line, qsizetype column, qsizetype length) {
                showPlace(path, line, column, length);
            });
    // Fixing every place of one 错别字 goes through the book-wide replace: its preview, its versions,
    // its undo for the open chapter.
    connect(c.checkPanel, &CheckPanel::fixAllRequested, this,
            [this, wholeShelf](const QString& wrong, const QString& right) {
                m_controllers->bookSearch->previewReplaceOf(wrong, right, *wholeShelf);
            });

    // Before an export: 禁止 places are named and asked about.
    c.exporter->setBeforeExport([this](const QStringList& files) {
        const std::shared_ptr<const CheckLists> lists = CheckLists::load(m_folder);
        if (lists->isEmpty()) return true;
        qsizetype forbidden = 0;
        for (const QString& file : files) {
            const std::optional<ChapterText> read = ChapterFile::read(file);
            if (!read) continue;
            const QStringList words = IgnoredWords::of(m_folder, IgnoredWords::bookOf(m_folder, file));
            for (const WordHit& hit : markedHits(*lists, read->text, QSet<QString>(words.begin(), words.end()))) {
                const CheckWord& w = lists->words()[hit.word];
                if (w.kind == CheckKind::Sensitive && w.level == CheckLevel::Forbidden) ++forbidden;
            }
        }
        if (forbidden == 0) return true;
        return m_prompts.choose(this,
                                QStringLiteral("要导出的章节里有 %1 处“禁止”级的敏感词，发布时可能被退回或屏蔽。\n"
                                               "仍要导出吗？（“工具→检查全书”可以列出每一处）")
                                    .arg(forbidden),
                                {QStringLiteral("仍要导出"), QStringLiteral("取消")}, 1, 1, MsgIcon::Question)
               == 0;
    });
}

void Fmwt::addMarkActions(QMenu& popup, const QPoint& pos)
{
    Controllers& c = *m_controllers;
    if (!c.marks || !c.checkLists) return;
    const int position = m_text1->cursorForPosition(pos).position();
    const std::shared_ptr<const CheckLists> lists = c.checkLists;
    bool any = false;
    for (const TextMark& m : c.marks->marksAt(position)) {
        if (m.key < 0 || m.key >= lists->words().size()) continue;
        const CheckWord w = lists->words()[m.key];
        QAction* about = popup.addAction(tipOf(*lists, w));
        about->setEnabled(false);
        if (w.kind == CheckKind::Typo) {
            QAction* fix = popup.addAction(QStringLiteral("改为“%1”").arg(w.right));
            fix->setObjectName(QStringLiteral("markFix"));
            const int start = int(m.start), end = int(m.start + m.length);
            connect(fix, &QAction::triggered, this, [this, start, end, w] {
                // Only when the place still holds the wrong form.
                const qint64 from = m_textBox.toOffset(start), to = m_textBox.toOffset(end);
                if (m_textBox.mid(from, to - from) != w.word) return;
                m_textBox.select(from, to - from);
                m_textBox.setSelText(w.right);
            });
        }
        if (!c.checkBook.isEmpty()) {
            QAction* ignore = popup.addAction(QStringLiteral("在本书中忽略“%1”").arg(w.word));
            ignore->setObjectName(QStringLiteral("markIgnore"));
            connect(ignore, &QAction::triggered, this, [this, w] {
                Controllers& cs = *m_controllers;
                QString error;
                if (!IgnoredWords::add(m_folder, cs.checkBook, w.word, &error)) {
                    m_prompts.message(this, QStringLiteral("无法记下忽略的词：%1").arg(error), MsgIcon::Critical);
                    return;
                }
                cs.checkIgnored.insert(w.word);
                cs.marks->refresh();
            });
        }
        any = true;
    }
    if (any) popup.addSeparator();
}
