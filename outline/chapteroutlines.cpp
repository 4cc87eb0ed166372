#include "outline/chapteroutlines.h"

#include "editor/manuscript.h"
#include "editor/recovery.h"
#include "editor/sideeditor.h"
#include "outline/outlinefiles.h"
#include "outline/outlinepanel.h"
#include "toolkit/prompts.h"
#include "toolkit/renamedpath.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>

ChapterOutlines::ChapterOutlines(AppFolder folder, Prompts& prompts, Manuscript* main, QPlainTextEdit* edit,
                                 QWidget* window, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_prompts(prompts), m_window(window), m_main(main),
      m_panel(new OutlinePanel(window)),
      m_recovery(std::make_unique<RecoveryCopy>(m_folder, QStringLiteral(".recovery-outline"))),
      m_outline(new Manuscript(m_panel->outlineText(), m_panel->outlineTimer(), prompts, m_folder, window, this)),
      m_side(new SideEditor(main, edit, m_outline, m_panel->outlineMirror(), this)), m_follow(new QTimer(this))
{
    m_outline->setObjectName(QStringLiteral("OutlineManuscript"));
    m_outline->setRecoveryCopy(m_recovery.get());
    m_outline->applyStoredInterval();

    // The 细纲's own text, saved as chapters are.
    connect(m_panel->outlineText(), &QPlainTextEdit::textChanged, m_outline, &Manuscript::changed);
    connect(m_panel->outlineTimer(), &QTimer::timeout, m_outline, &Manuscript::tick);
    connect(m_outline, &Manuscript::notice, this, &ChapterOutlines::notice);
    connect(m_side, &SideEditor::showing, this, &ChapterOutlines::showShown);
    connect(m_panel, &OutlinePanel::createRequested, this, &ChapterOutlines::create);

    // A rename in the tree moves the 细纲 in the same step; the panel looks again once it is over.
    m_follow->setSingleShot(true);
    m_follow->setInterval(0);
    connect(m_follow, &QTimer::timeout, this, &ChapterOutlines::follow);
    connect(m_main, &Manuscript::pathChanged, m_follow, qOverload<>(&QTimer::start));
    connect(m_main, &Manuscript::chapterLoaded, m_follow, qOverload<>(&QTimer::start));
    connect(m_panel, &QDockWidget::visibilityChanged, m_follow, qOverload<>(&QTimer::start));
}

ChapterOutlines::~ChapterOutlines() = default;

QString ChapterOutlines::shownPath() const { return m_side->path(); }

QString ChapterOutlines::chapterName() const { return QFileInfo(m_main->path()).completeBaseName(); }

void ChapterOutlines::follow()
{
    // A hidden panel holds no 细纲: nothing of it is read or saved behind the author's back.
    if (!m_panel->isVisible()) {
        m_side->close();
        return;
    }
    const QString chapter = m_main->path();
    const QString outline = Outline::outlinePathOf(m_folder.root(), chapter);
    if (!outline.isEmpty() && m_side->path() == outline) {
        // The same 细纲 under the chapter's new name.
        m_panel->showOutline(chapterName(), m_side->isMirroring());
        return;
    }
    if (outline.isEmpty() || !QFileInfo(outline).isFile()) {
        // What is pending in the 细纲 shown reaches its file before the panel lets go of it.
        if (!m_side->close()) return;
        if (outline.isEmpty())
            m_panel->showNone(chapter.isEmpty()
                                  ? QString()
                                  : QStringLiteral("“%1”不是个人作品里的章节，没有细纲。").arg(chapterName()));
        else if (Outline::existsMisencoded(m_folder.root(), outline))
            // As a chapter so named: not opened, and no second one made beside it.
            m_panel->showNone(
                QStringLiteral("“%1”的细纲（或它所在文件夹）的名称是 GBK 编码的，改成 UTF-8 之前不能打开。\n"
                               "在写作资料书架的树中右键选“改成 UTF-8 名称”即可改名。")
                    .arg(chapterName()));
        else m_panel->showMissing(chapterName());
        return;
    }
    // The author's save interval, as set now.
    m_outline->applyStoredInterval();
    m_side->open(outline);
}

void ChapterOutlines::showShown(const QString& path, bool mirrored)
{
    if (path.isEmpty()) return;
    m_panel->showOutline(chapterName(), mirrored);
}

void ChapterOutlines::create()
{
    const QString outline = Outline::outlinePathOf(m_folder.root(), m_main->path());
    if (outline.isEmpty() || Outline::existsMisencoded(m_folder.root(), outline)) return;
    if (!QFileInfo(outline).isFile()) {
        if (const FileResult made = Outline::createOutline(outline); !made) {
            m_prompts.message(m_window, QStringLiteral("无法建立细纲“%1”：%2").arg(::shownPath(outline), made.error),
                              MsgIcon::Critical, kErrorTitle);
            return;
        }
    }
    if (!m_side->open(outline)) return;
    // The author goes on writing the summary, under the header.
    QPlainTextEdit* text = m_panel->outlineText();
    text->moveCursor(QTextCursor::End);
    text->setFocus();
}

void ChapterOutlines::entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    // The 细纲 itself renamed on the 写作资料 shelf: the panel saves to its new name.
    m_outline->entryRenamed(oldPath, newPath, isChapter);
    const QList<Outline::Carried> carried = Outline::carryRename(m_folder.root(), oldPath, newPath, isChapter);
    QStringList left;
    for (const Outline::Carried& c : carried) {
        if (c.moved) m_outline->entryRenamed(c.from, c.to, !QFileInfo(c.to).isDir());
        else if (!c.error.isEmpty()) left << QStringLiteral("“%1”：%2").arg(::shownPath(c.from), c.error);
    }
    if (!left.isEmpty())
        m_prompts.message(m_window,
                          QStringLiteral("细纲没有跟着改名，还在原处：\r\n%1").arg(left.join(QStringLiteral("\r\n"))),
                          MsgIcon::Information);
    m_follow->start();
}

void ChapterOutlines::entryDeleting(const QString& path, bool isChapter)
{
    const QString outline =
        isChapter ? Outline::outlinePathOf(m_folder.root(), path) : Outline::outlinePathOfFolder(m_folder.root(), path);
    // Its last words go with it to the trash, whether its chapter goes or the 细纲 itself.
    const QString shown = m_side->path();
    if ((!outline.isEmpty() && isAtOrBelow(shown, outline)) || isAtOrBelow(shown, path)) m_side->close();
}

void ChapterOutlines::entryDeleted(const QString& path, bool isChapter)
{
    const Outline::Carried trashed = Outline::trashWith(m_folder.root(), path, isChapter);
    if (!trashed.error.isEmpty())
        m_prompts.message(m_window,
                          QStringLiteral("细纲“%1”没能移到回收站：%2").arg(::shownPath(trashed.from), trashed.error),
                          MsgIcon::Information);
    m_follow->start();
}

void ChapterOutlines::checkDisk()
{
    const QString path = m_outline->path();
    if (path.isEmpty()) return;
    // A 细纲 another program removed, with nothing of the panel's own waiting: the chapter simply has
    // none now. Words waiting are asked about as a chapter's are.
    if (!entryExists(path) && !m_outline->isPending()) {
        m_side->close();
        follow();
        return;
    }
    m_outline->checkDisk();
}

void ChapterOutlines::offerRecovery()
{
    if (m_side->offerRecovery()) m_panel->show();
}

bool ChapterOutlines::flushForExit() { return m_outline->flushForExit(); }

void ChapterOutlines::flushForEnd() { m_outline->flushForEnd(); }

void ChapterOutlines::flushAtExit() { m_outline->flushAtExit(); }
