#include "shell/mainwindow.h"

#include "cards/carddesk.h"
#include "cards/cardpanel.h"
#include "cards/settingcards.h"
#include "editor/manuscript.h"
#include "outline/bookoutline.h"
#include "outline/chapteroutlines.h"
#include "outline/outlinewindow.h"
#include "shell/mainwindow_controllers.h"
#include "stats/statistics.h"
#include "toolkit/prompts.h"
#include "works/node.h"
#include "works/shelves.h"
#include "works/treecommands.h"

#include <QFileInfo>

// The book's outline (工具 → 全书大纲) and the 伏笔 flags on the card panel; the logic lives in
// outline/.
void MainWindow::wireBookOutline()
{
    Controllers& c = *m_controllers;
    setCommand(Command::BookOutline, [this] { showBookOutline(); });
    // Saving a chapter changes only its row.
    connect(c.manuscript, &Manuscript::chapterWritten, this, [this](const QString& path) {
        if (OutlineWindow* window = m_controllers->outlineWindow) window->outline()->chapterWritten(path);
    });
    // A 细纲 saved beside the text changes its row.
    connect(c.outlines->outlineManuscript(), &Manuscript::chapterWritten, this, [this](const QString& path) {
        if (OutlineWindow* window = m_controllers->outlineWindow) window->outline()->outlineWritten(path);
    });
    // Chapters renamed, moved or deleted in the tree: the outline reads the book again.
    auto reread = [this] {
        if (OutlineWindow* window = m_controllers->outlineWindow) window->reload();
    };
    connect(c.treeCommands, &TreeCommands::entryRenamed, this, reread);
    connect(c.treeCommands, &TreeCommands::entryDeleted, this, reread);
    connect(&c.stats->treeCounts(), &TreeCounts::filled, this, [this] {
        if (OutlineWindow* window = m_controllers->outlineWindow) window->outline()->refreshFigures();
        // How far the book is written is known now.
        updateCardFlags();
    });
    // A 伏笔 card shown in the panel says when it is flagged, also with the outline window closed.
    connect(c.cards->desk(), &CardDesk::cardsChanged, this, &MainWindow::updateCardFlags);
}

void MainWindow::updateCardFlags()
{
    SettingCards* cards = m_controllers->cards;
    cards->panel()->setFlags(
        BookOutline::flagsOf(m_folder, cards->desk()->book(), chapterFigure(), BookOutline::quietChaptersOf(m_folder)));
}

std::function<std::optional<qint64>(const QString&)> MainWindow::chapterFigure() const
{
    Statistics* stats = m_controllers->stats;
    return [stats = QPointer<Statistics>(stats)](const QString& path) -> std::optional<qint64> {
        if (!stats) return std::nullopt;
        const std::optional<ZiCounts> counts = stats->treeCounts().countsOfChapter(path);
        return counts ? std::optional<qint64>(counts->of(stats->hanziOnly())) : std::nullopt;
    };
}

void MainWindow::showBookOutline()
{
    // The book of the entry selected in the works tree, else the book of the open chapter.
    QString book;
    const QString shelf = m_folder.path(Works::kBookShelf);
    for (const Works::Entry* e = Node::entry(m_tree->currentItem()); e; e = e->above())
        if (e->kind() == Works::Kind::Book && !e->isMisencoded() && QFileInfo(e->tag()).path() == shelf)
            book = QFileInfo(e->tag()).fileName();
    if (book.isEmpty()) {
        const Works::BookRef open = Works::bookOf(m_folder.root(), m_controllers->manuscript->path());
        if (open.shelf == Works::kBookShelf) book = open.name;
    }
    if (book.isEmpty()) {
        m_prompts.message(this, QStringLiteral("请先在“个人作品”里选中一本书，或打开书中的一章。"),
                          MsgIcon::Information);
        return;
    }
    QPointer<OutlineWindow>& window = m_controllers->outlineWindow;
    const qint64 pace = m_controllers->stats->dailyPace(Works::BookRef{Works::kBookShelf, book}.key(QLatin1Char('/')));
    if (window && window->outline()->book() == book) {
        window->outline()->setPace(pace);
        window->reload();
    } else {
        delete window;
        auto* outline = new BookOutline(m_folder, book, chapterFigure());
        outline->setPace(pace);
        window = new OutlineWindow(outline, m_prompts, BookOutline::quietChaptersOf(m_folder), this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &OutlineWindow::chapterChosen, this, [this](const QString& path) { showPlace(path, 0, 0, 0); });
        connect(window, &OutlineWindow::quietChanged, this, [this](int n) {
            BookOutline::setQuietChaptersOf(m_folder, n);
            updateCardFlags();
        });
        connect(window, &OutlineWindow::flagsChanged, this, [this, book](const QHash<QString, QStringList>& flags) {
            if (m_controllers->cards->desk()->book() == book) m_controllers->cards->panel()->setFlags(flags);
        });
    }
    window->show();
    window->raise();
    window->activateWindow();
}
