#include "shell/mainwindow.h"

#include "book/bookchange.h"
#include "book/exportcommand.h"
#include "book/searchpanel.h"
#include "editor/manuscript.h"
#include "history/history.h"
#include "shell/mainwindow_controllers.h"
#include "stats/statistics.h"
#include "toolkit/files.h"
#include "toolkit/prompts.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>

// Export, search and replace across a book, and typesetting; the logic lives in book/.
void MainWindow::wireBook()
{
    ExportCommand* exporter = m_controllers->exporter;
    setCommand(Command::Export, [exporter] { exporter->exportSelection(); });
    connect(exporter, &ExportCommand::notice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });

    BookSearchPanel* panel = m_controllers->bookSearch;
    Manuscript* manuscript = m_controllers->manuscript;
    addDockWidget(Qt::BottomDockWidgetArea, panel);
    panel->hide();

    BookSearchPanel::Hooks hooks;
    hooks.chapters = [this](bool wholeShelf, bool outlines) {
        // The book is the one holding the node selected in the tree; with none, the whole shelf.
        const Works::Entry* book = Node::entry(m_tree->currentItem());
        while (book && book->above()) book = book->above();
        return Works::chaptersUnder(wholeShelf || !book ? &m_tree->shelfEntry() : book, Works::Titles::FromBook,
                                    outlines ? Works::Outlines::TakenIn : Works::Outlines::LeftOut);
    };
    hooks.beforeReading = [manuscript] {
        // Untitled text stays where it is: saving it would make a draft nobody asked for.
        if (!manuscript->path().isEmpty() && manuscript->isPending()) manuscript->save();
    };
    hooks.openChapter = [this, manuscript] {
        return OpenChapter{manuscript->path(), [this] { return m_textBox.text(); },
                           [this](const QString& text) {
                               const qint64 caret = m_textBox.selStart();
                               // Not counted as written today, as the chapters changed on disk are not.
                               m_controllers->stats->asProgramChange([&] { m_textBox.setTextUndoable(text); });
                               m_textBox.setSelStart(qMin(caret, m_textBox.length()));
                           }};
    };
    hooks.showMatch = [this](const QString& path, int line, qsizetype column, qsizetype length) {
        showPlace(path, line, column, length);
    };
    hooks.tell = [this](const QString& text) { m_prompts.message(this, text, MsgIcon::Information); };
    hooks.choose = [this](const QString& text, const QStringList& buttons, int defaultButton, int escapeButton) {
        return m_prompts.choose(this, text, buttons, defaultButton, escapeButton, MsgIcon::Question);
    };
    panel->setHooks(std::move(hooks));
    // Every chapter a book-wide change rewrites is kept as it was first.
    History* history = m_controllers->history;
    panel->setKeepVersion([history](const QString& path, const QString& text) {
        history->keepVersion(path, text, KeepReason::BeforeBookChange);
    });

    setCommand(Command::FindInBook, [this, panel] { panel->showForFinding(m_textBox.selText()); });
    wireTypeset(panel);
}

void MainWindow::wireTypeset(BookSearchPanel* panel)
{
    const auto options = [this] {
        TypesetOptions o;
        o.indent = action(QStringLiteral("mTypeIdeo"))->isChecked() ? TypesetOptions::Indent::Ideographic
                                                                    : TypesetOptions::Indent::FourSpaces;
        o.blankLines = action(QStringLiteral("mTypeJoin"))->isChecked() ? TypesetOptions::BlankLines::Remove
                                                                        : TypesetOptions::BlankLines::KeepOne;
        o.keepOwnIndent = action(QStringLiteral("mTypeOwn"))->isChecked();
        return o;
    };
    // Each pair of choices is one choice: picking one unpicks the other.
    const auto pair = [this](Command command, const char* on, const char* off) {
        setCommand(command, [this, on, off] {
            action(QString::fromLatin1(on))->setChecked(true);
            action(QString::fromLatin1(off))->setChecked(false);
        });
    };
    pair(Command::TypesetFourSpaces, "mTypeSpace", "mTypeIdeo");
    pair(Command::TypesetIdeographic, "mTypeIdeo", "mTypeSpace");
    pair(Command::TypesetKeepBlankLine, "mTypeKeep", "mTypeJoin");
    pair(Command::TypesetJoinLines, "mTypeJoin", "mTypeKeep");
    // A switch of its own: the menu item keeps its tick.
    setCommand(Command::TypesetKeepOwnIndent, [] {});

    setCommand(Command::Typeset, [this, options] {
        const int changes = typesetBox(m_textBox, options());
        m_prompts.message(this,
                          changes == 0 ? QStringLiteral("文字已经排好，没有需要改动的地方。")
                                       : QStringLiteral("排版完成，共改动 %1 处。").arg(changes),
                          MsgIcon::Information);
    });
    setCommand(Command::TypesetBook, [this, panel, options] {
        const Works::Entry* entry = Node::entry(m_tree->currentItem());
        if (!entry) return;
        // A chapter's book, or the book or volume chosen.
        if (entry->isChapter())
            while (entry->above()) entry = entry->above();
        // A book's 大纲 and 细纲 are not its text: typeset only when chosen themselves.
        panel->previewTypeset(Works::chaptersUnder(entry, Works::Titles::FromBook, Works::Outlines::LeftOut),
                              options());
    });
}

void MainWindow::showPlace(const QString& path, int line, qsizetype column, qsizetype length)
{
    Manuscript* manuscript = m_controllers->manuscript;
    // A list from before a rename or a delete: opening would make an empty chapter of that name.
    if (!entryExists(path)) {
        statusBar()->showMessage(
            QStringLiteral("“%1”已不在原处（改名或删除了），请重新查找。").arg(QFileInfo(path).completeBaseName()),
            10000);
        return;
    }
    if (manuscript->path() != path) {
        // The gate every opening passes (小黑屋 keeps other books out), asked before the tree moves.
        if (!manuscript->mayOpen(path)) return;
        QTreeWidgetItem* found = nullptr;
        for (QTreeWidgetItemIterator it(m_tree); *it && !found; ++it)
            if (Node::isChapter(*it) && Node::chapterFile(Node::tag(*it)) == path) found = *it;
        if (found) {
            m_tree->setCurrentItem(found);
            m_tree->scrollToItem(found);
            openSelectedChapter();
        } else {
            manuscript->openChapter(path);
        }
        // Pending text that could not be saved keeps its chapter open.
        if (manuscript->path() != path) return;
    }
    // The place is counted in the file's lines; long lines show in several blocks, so the editor's
    // blocks cannot be counted instead.
    const QString raw = m_textBox.rawText();
    qsizetype lineStart = 0;
    for (int n = 0; n < line; ++n) {
        const qsizetype next = raw.indexOf(QChar(TextBox::kBreak), lineStart);
        if (next < 0) return;
        lineStart = next + 1;
    }
    qsizetype lineEnd = raw.indexOf(QChar(TextBox::kBreak), lineStart);
    if (lineEnd < 0) lineEnd = raw.size();
    const qsizetype from = qMin(lineStart + column, lineEnd);
    const qsizetype to = qMin(from + length, lineEnd);
    // Each break before the line is one character in the raw text and two (CR LF) in the box's.
    m_textBox.select(from + line, to - from);
    m_textEdit->setFocus();
    m_textEdit->ensureCursorVisible();
}
