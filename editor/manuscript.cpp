#include "editor/manuscript.h"

#include "editor/recovery.h"
#include "editor/savestate.h"
#include "toolkit/besidename.h"
#include "toolkit/chapterfile.h"
#include "toolkit/prompts.h"
#include "toolkit/renamedpath.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {
size_t hashOf(const QByteArray& bytes) { return qHash(bytes, 0x51e7); }
} // namespace

Manuscript::Manuscript(QPlainTextEdit* text1, QTimer* timerS, Prompts& prompts, AppFolder folder, QWidget* dialogParent,
                       QObject* parent)
    : QObject(parent), m_textEdit(text1), m_box(text1), m_timer(timerS), m_prompts(prompts), m_folder(folder),
      m_config(folder), m_dialogParent(dialogParent)
{
    m_recoveryTimer = new QTimer(this);
    m_recoveryTimer->setSingleShot(true);
    m_recoveryTimer->setInterval(kRecoveryDelayMs);
    connect(m_recoveryTimer, &QTimer::timeout, this, &Manuscript::keepRecoveryCopy);
}

void Manuscript::setPath(const QString& path)
{
    if (m_path == path) return;
    m_path = path;
    emit pathChanged(m_path);
}

void Manuscript::leave()
{
    if (!m_path.isEmpty()) emit chapterLeaving(m_path, m_box.text());
}

void Manuscript::makeUntitled()
{
    setPath(QString());
    // Drafts are written in code page 936 with CR LF whatever the text came from.
    m_encoding = TextEncoding::Gbk;
    m_lineEnd = LineEnd::CrLf;
    m_failureTold = false;
    m_stamp = {};
    m_saved.forget();
}

void Manuscript::changed()
{
    // Our own loading and emptying change the box without changing what the author wrote.
    if (!m_loading) {
        m_pending = true;
        ++m_changeCount;
        // The copy is made later, by the timer, so a keystroke never waits for it.
        if (m_recovery && !m_recoveryTimer->isActive()) m_recoveryTimer->start();
    }
    // An interval of 0 means automatic saving is off; a 0 ms timer would fire all the time.
    if (m_timer->interval() > 0 && !m_timer->isActive()) m_timer->start();
}

bool Manuscript::hasUnsaved() const
{
    if (!m_pending || m_textEdit->document()->isEmpty()) return false;
    // Blanks alone (the auto-indent a Shift or an arrow key puts into an empty box) are nothing the
    // author wrote; no draft is made of them. A chapter keeps even its blanks.
    return !m_path.isEmpty() || !isBlank();
}

bool Manuscript::isBlank() const
{
    const QTextDocument* doc = m_textEdit->document();
    const int end = doc->characterCount();
    for (int i = 0; i < end; ++i)
        if (!doc->characterAt(i).isSpace()) return false;
    return true;
}

void Manuscript::tick()
{
    // Not in the middle of a composition: the timer keeps running and the next tick saves.
    if (hasUnsaved() && m_box.composing()) return;
    // The author is still choosing between two versions of the file.
    if (m_resolving) return;
    // A failed save keeps the timer running, so the next tick tries again.
    if (hasUnsaved() && !write(Reason::Tick)) return;
    // Saved, or the author took away all there was to save.
    markSaved();
    m_timer->stop();
}

bool Manuscript::save() { return write(Reason::Command); }

void Manuscript::beforeShelfSwitch()
{
    // The shelf switches whatever happens here; text that cannot reach its file becomes a draft there.
    if (!m_path.isEmpty() && hasUnsaved() && write(Reason::ShelfSwitch)) m_timer->stop();
    leave();
}

bool Manuscript::flush()
{
    if (!hasUnsaved()) return true;
    if (!write(Reason::BeforeStep)) return false;
    m_timer->stop();
    return true;
}

bool Manuscript::flushForExit()
{
    if (!hasUnsaved()) {
        leave();
        return true;
    }
    const bool warnedBefore = m_exitWarnedAt == m_changeCount;
    if (write(warnedBefore ? Reason::Silent : Reason::Exit)) {
        leave();
        return true;
    }
    if (warnedBefore) {
        // The author chose to end without the save; the text waits in the recovery copy.
        if (m_recovery) m_recovery->keepNow(m_path, fileBytes(), m_encoding, m_lineEnd, true);
        return true;
    }
    m_exitWarnedAt = m_changeCount;
    return false;
}

void Manuscript::flushForEnd()
{
    m_recoveryTimer->stop();
    if (hasUnsaved() && (m_resolving || !write(Reason::Silent)) && m_recovery)
        m_recovery->keepNow(m_path, fileBytes(), m_encoding, m_lineEnd, true);
    leave();
    if (m_recovery) m_recovery->wait();
}

void Manuscript::flushAtExit()
{
    const QSignalBlocker quiet(this);
    m_recoveryTimer->stop();
    if (hasUnsaved() && (m_resolving || !write(Reason::Silent)) && m_recovery)
        m_recovery->keepNow(m_path, fileBytes(), m_encoding, m_lineEnd, true);
    if (m_recovery) m_recovery->wait();
}

bool Manuscript::autoSaveCoversCopy() const
{
    // The auto-save writes the chapter itself at least as often as a copy would be kept: a copy
    // protects nothing more and only doubles the disk work while the author types.
    return !m_path.isEmpty() && !m_lastWriteFailed && !m_resolving && m_timer->isActive() && m_timer->interval() > 0
           && m_timer->interval() <= kRecoveryDelayMs;
}

void Manuscript::keepRecoveryCopy()
{
    if (!m_recovery || !hasUnsaved() || autoSaveCoversCopy()) return;
    m_recovery->keep(m_path, fileBytes(), m_encoding, m_lineEnd);
    m_recoveryKept = true;
    emit recoveryCopyKept();
}

void Manuscript::dropRecoveryCopy()
{
    m_recoveryTimer->stop();
    if (!m_recovery || !m_recoveryKept) return;
    m_recovery->remove();
    m_recoveryKept = false;
}

void Manuscript::remember(const FileStamp& stamp, const QByteArray& bytes)
{
    m_stamp = stamp;
    m_hash = hashOf(bytes);
}

Manuscript::Disk Manuscript::compareDisk(QByteArray* onDisk)
{
    // Nothing was loaded from or saved to this path yet: there is nothing to compare with.
    if (m_path.isEmpty() || !m_stamp.exists) return Disk::Same;
    const FileStamp now = stampOf(m_path);
    if (now == m_stamp) return Disk::Same;
    if (!now.exists) return Disk::Gone;
    const std::optional<QByteArray> bytes = readWholeFile(m_path, nullptr, kChapterLimit);
    // A file that cannot be read now is left to the save, which tells the author.
    if (!bytes) return Disk::Same;
    if (hashOf(*bytes) == m_hash) {
        // Touched or rewritten with the same bytes.
        m_stamp = now;
        return Disk::Same;
    }
    *onDisk = *bytes;
    return Disk::Changed;
}

QString Manuscript::besidePath(const QString& what) const
{
    const QFileInfo chapter(m_path);
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH时mm分ss秒"));
    const QDir folder = chapter.dir();
    return folder.filePath(besideName(chapter.fileName(), what + QLatin1Char(' ') + when,
                                      [&](const QString& name) { return entryExists(folder.filePath(name)); }));
}

Manuscript::Outcome Manuscript::resolveConflict(Reason reason, const QByteArray& onDisk, QString* note)
{
    // Nobody to ask: the file keeps what the other program wrote, and the caller keeps the text in
    // the recovery copy, which the next start offers beside the file.
    if (reason == Reason::Silent) return Outcome::Failed;
    const QString name = QFileInfo(m_path).completeBaseName();
    m_resolving = true;
    const int keep = m_prompts.choose(m_dialogParent,
                                      QStringLiteral("“%1”已被别的程序改动过，而文本框里还有没保存的文字。\n"
                                                     "要保留哪一份？没有保留的那一份会另存在这一章旁边。")
                                          .arg(name),
                                      {QStringLiteral("保留文本框里的文字"), QStringLiteral("保留文件里的文字")}, 0, 0,
                                      MsgIcon::Question, QStringLiteral("文件已被改动"));
    m_resolving = false;
    if (keep == 0) {
        const QString aside = besidePath(QStringLiteral("别处改动的版本"));
        if (const FileResult put = writeFileAtomically(aside, onDisk); !put) {
            tellNotSaved(reason, shownPath(aside), put.error, put.trouble);
            return Outcome::Failed;
        }
        *note = QStringLiteral("文件里被别的程序改动的那一份已另存为“%1”。").arg(shownPath(aside));
        return Outcome::Write;
    }
    const QString aside = besidePath(QStringLiteral("没保存的文字"));
    if (const FileResult put = writeFileAtomically(aside, fileBytes()); !put) {
        tellNotSaved(reason, shownPath(aside), put.error, put.trouble);
        return Outcome::Failed;
    }
    reloadKeepingCaret();
    *note = QStringLiteral("文本框里没保存的文字已另存为“%1”，文本框里现在是文件里的文字。").arg(shownPath(aside));
    return Outcome::Done;
}

QString Manuscript::movedTo() const
{
    // Within the shelf the chapter was in (a chapter opened from elsewhere: its own folder), where a
    // file manager or a sync client moves chapters between volumes and books.
    QString root = QFileInfo(m_path).path();
    const QString app = QDir::cleanPath(m_folder.root());
    if (isAtOrBelow(QDir::cleanPath(m_path), app) && QDir::cleanPath(m_path) != app) {
        const QString below = QDir::cleanPath(m_path).mid(app.size() + 1);
        root = app + QLatin1Char('/') + below.section(QLatin1Char('/'), 0, 0);
    }
    if (!QFileInfo(root).isDir()) return {};
    QStringList same;
    QString sameInode;
    QDirIterator it(root, {QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const FileStamp stamp = stampOf(path);
        if (!stamp.exists || stamp.size != m_stamp.size) continue;
        const std::optional<QByteArray> bytes = readWholeFile(path, nullptr, kChapterLimit);
        if (!bytes || hashOf(*bytes) != m_hash) continue;
        same << path;
        if (stamp.device == m_stamp.device && stamp.inode == m_stamp.inode) sameInode = path;
    }
    if (same.size() == 1) return same.first();
    return sameInode;
}

Manuscript::Gone Manuscript::resolveGone(Reason reason)
{
    if (const QString to = movedTo(); !to.isEmpty()) {
        const QString was = m_path;
        setPath(to);
        m_stamp = stampOf(to);
        emit chapterMoved(was, to);
        emit chapterFollowed(was, to);
        emit notice(QStringLiteral("“%1”已被别的程序移到“%2”，以后保存到那里。")
                        .arg(QFileInfo(was).completeBaseName(), shownPath(to)));
        return Gone::Followed;
    }
    // Nobody to ask: the text waits in the recovery copy rather than bringing the file back.
    if (reason == Reason::Silent) return Gone::Wait;
    m_resolving = true;
    const int pick = m_prompts.choose(
        m_dialogParent,
        QStringLiteral("“%1”已不在原来的位置，可能被别的程序移走、改名或删除了，书架里也没有内容相同的文件。\n"
                       "文本框里的文字要保存到哪里？")
            .arg(shownPath(m_path)),
        {QStringLiteral("保存到原来的位置"), QStringLiteral("另存为草稿")}, 1, 1, MsgIcon::Question,
        QStringLiteral("稿件不见了"));
    m_resolving = false;
    if (pick == 0) {
        // Its folder may have gone with it; only the program's own folders are made again.
        const QString dir = QFileInfo(m_path).path();
        if (!QFileInfo(dir).isDir() && liesInside(dir, m_folder.root())) makeFolder(dir);
        // Chosen once: a save that fails here is told as any failed save, not asked again.
        m_stamp = {};
        return Gone::Recreate;
    }
    makeUntitled();
    return Gone::Untitled;
}

void Manuscript::reloadKeepingCaret()
{
    const qint64 caret = m_box.selStart();
    const int scroll = m_textEdit->verticalScrollBar() ? m_textEdit->verticalScrollBar()->value() : 0;
    if (!load(m_path)) return;
    m_box.setSelStart(qMin(caret, m_box.length()));
    if (m_textEdit->verticalScrollBar()) m_textEdit->verticalScrollBar()->setValue(scroll);
}

void Manuscript::checkDisk()
{
    if (m_resolving || m_loading) return;
    QByteArray onDisk;
    const Disk disk = compareDisk(&onDisk);
    if (disk == Disk::Gone) {
        const Gone gone = resolveGone(Reason::Command);
        if (gone == Gone::Recreate && store(m_path, Reason::Command)) m_timer->stop();
        if (gone == Gone::Untitled && write(Reason::Command)) m_timer->stop();
        return;
    }
    if (disk != Disk::Changed) return;
    if (!hasUnsaved()) {
        emit chapterChangedElsewhere(m_path, m_box.text());
        reloadKeepingCaret();
        emit notice(QStringLiteral("“%1”已被别的程序改动，已重新读入。").arg(QFileInfo(m_path).completeBaseName()));
        return;
    }
    QString note;
    const Outcome outcome = resolveConflict(Reason::Command, onDisk, &note);
    if (outcome == Outcome::Write && store(m_path, Reason::Command)) m_timer->stop();
    if (outcome == Outcome::Done) m_timer->stop();
    // Told once the file holds what was kept, so a tick under the box finds nothing to resolve.
    if (!note.isEmpty()) m_prompts.message(m_dialogParent, note, MsgIcon::Information);
}

void Manuscript::replacedOnDisk(const QString& path, const QString& note, bool savedSince)
{
    if (path != m_path || m_resolving || m_loading) return;
    QByteArray onDisk;
    if (compareDisk(&onDisk) != Disk::Changed) return;
    if (savedSince) m_pending = true;
    if (!hasUnsaved()) {
        reloadKeepingCaret();
        emit notice(note);
        return;
    }
    QString told;
    const Outcome outcome = resolveConflict(Reason::Command, onDisk, &told);
    if (outcome == Outcome::Write && store(m_path, Reason::Command)) m_timer->stop();
    if (outcome == Outcome::Done) m_timer->stop();
    if (!told.isEmpty()) m_prompts.message(m_dialogParent, told, MsgIcon::Information);
}

void Manuscript::offerRecovery()
{
    if (!m_recovery) return;
    std::optional<RecoveryCopy::Record> copy = m_recovery->read();
    if (!copy) return;
    // Text whose chapter folder is gone (renamed, moved, deleted) comes back as untitled text.
    const bool untitled = copy->chapter.isEmpty() || !QFileInfo(QFileInfo(copy->chapter).path()).isDir();
    std::optional<DecodedText> onDisk;
    QByteArray diskBytes;
    if (!untitled && entryExists(copy->chapter)) {
        const std::optional<QByteArray> bytes = readWholeFile(copy->chapter, nullptr, kChapterLimit);
        // A chapter that cannot be read now is offered again at the next start.
        if (!bytes) return;
        diskBytes = *bytes;
        onDisk = ChapterFile::decode(diskBytes);
    }
    if (!copy->hasFileForm()) {
        // A copy an older version wrote holds the text alone; it takes the form its chapter has.
        if (onDisk) {
            copy->encoding = onDisk->encoding;
            copy->lineEnd = onDisk->lineEnd;
        }
        copy->bytes = ChapterFile::encode(copy->text, copy->encoding, copy->lineEnd);
    }
    const bool nothingNew =
        onDisk ? copy->bytes == diskBytes || (copy->text.isEmpty() && onDisk->text.isEmpty()) : copy->text.isEmpty();
    if (nothingNew) {
        QFile::remove(m_recovery->filePath());
        return;
    }
    const QString name = untitled ? QStringLiteral("未命名的稿件") : QFileInfo(copy->chapter).completeBaseName();
    const QString when = copy->when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH时mm分ss秒"));
    // A copy kept as the program ended after its save failed says so; any other was left by an end
    // that gave no chance to save.
    const QString what = copy->saveFailed ? QStringLiteral("青禾写作上次退出时没能把文字保存进文件。")
                                          : QStringLiteral("青禾写作上次没有正常退出。");
    const int offer = m_prompts.choose(
        m_dialogParent,
        what
            + QStringLiteral("“%1”在 %2 有没保存进文件的文字。\n"
                             "“恢复”把两份并排显示，由你决定留哪一份；“丢弃”不要这些文字。")
                  .arg(name, when),
        {QStringLiteral("恢复"), QStringLiteral("丢弃")}, 0, 0, MsgIcon::Question, QStringLiteral("恢复"));
    if (offer == 1) {
        QFile::remove(m_recovery->filePath());
        return;
    }
    if (untitled) {
        // Untitled text comes back untitled; its save makes it a draft.
        makeUntitled();
        restoreText(copy->text);
        if (!m_textEdit->document()->isEmpty() && write(Reason::Command)) QFile::remove(m_recovery->filePath());
        return;
    }
    const int pick = m_prompts.compare(
        m_dialogParent, QStringLiteral("恢复"),
        QStringLiteral("“%1”的两份文字，留下哪一份？没有留下的那一份另存在这一章旁边。").arg(name),
        QStringLiteral("没保存的文字（%1）").arg(when), copy->text, QStringLiteral("文件里的文字"),
        onDisk ? onDisk->text : QString(), {QStringLiteral("用没保存的文字"), QStringLiteral("用文件里的文字")}, 0, 1);
    // Whichever is kept, the chapter is the one shown.
    if (m_path != copy->chapter && !openChapter(copy->chapter)) return;
    if (pick == 0) {
        // The author saw both and chose: the recovered text becomes the chapter, in the form the
        // copy was made for, so the file gets the very bytes the lost save would have written.
        m_encoding = copy->encoding;
        m_lineEnd = copy->lineEnd;
        restoreText(copy->text);
        m_saved.seed(m_box, ChapterFile::decodeAs(copy->bytes, copy->encoding), copy->lineEnd);
        if (!store(m_path, Reason::Command)) return;
        m_timer->stop();
    } else {
        const QString aside = besidePath(QStringLiteral("没保存的文字"));
        const FileResult put = writeFileAtomically(aside, copy->bytes);
        if (!put) {
            tellNotSaved(Reason::Command, shownPath(aside), put.error, put.trouble);
            return;
        }
        m_prompts.message(m_dialogParent, QStringLiteral("没保存的文字已另存为“%1”。").arg(shownPath(aside)),
                          MsgIcon::Information);
    }
    QFile::remove(m_recovery->filePath());
}

void Manuscript::restoreText(const QString& text)
{
    m_restoring = true;
    m_box.setText(text);
    m_restoring = false;
}

bool Manuscript::write(Reason reason)
{
    QString target = m_path;
    if (target.isEmpty()) {
        QString why;
        const std::optional<QString> draft = m_makeDraft ? m_makeDraft(&why) : std::nullopt;
        if (!draft) {
            tellNotSaved(reason, QStringLiteral("草稿箱"), why.isEmpty() ? QStringLiteral("无法建立草稿") : why,
                         WriteTrouble::Other);
            return false;
        }
        setPath(*draft);
        m_encoding = TextEncoding::Gbk;
        m_lineEnd = LineEnd::CrLf;
        m_stamp = {};
        target = *draft;
    } else if (m_resolving) {
        return false;
    } else {
        QByteArray onDisk;
        const Disk disk = compareDisk(&onDisk);
        if (disk == Disk::Gone) {
            switch (resolveGone(reason)) {
            case Gone::Followed: return write(reason);
            case Gone::Recreate: break;
            case Gone::Untitled: return write(reason);
            case Gone::Wait: return false;
            }
        } else if (disk == Disk::Changed) {
            QString note;
            const Outcome outcome = resolveConflict(reason, onDisk, &note);
            if (outcome == Outcome::Failed) return false;
            const bool saved = outcome == Outcome::Done || store(target, reason);
            // Told once the file holds what was kept, so a tick under the box finds nothing to resolve.
            if (!note.isEmpty()) m_prompts.message(m_dialogParent, note, MsgIcon::Information);
            return saved;
        }
    }
    return store(target, reason);
}

QByteArray Manuscript::fileBytes() { return m_saved.make(m_box, m_encoding, m_lineEnd); }

bool Manuscript::store(const QString& target, Reason reason)
{
    const QByteArray bytes = fileBytes();
    FileStamp stamp;
    const FileResult written = writeFileAtomically(target, bytes, &stamp);
    if (!written) {
        m_lastWriteFailed = true;
        // The text now lives only in the box: a copy is kept soon even if nothing more is typed.
        if (m_recovery && !m_recoveryTimer->isActive()) m_recoveryTimer->start();
        tellNotSaved(reason, shownPath(target), written.error, written.trouble);
        return false;
    }
    m_lastWriteFailed = false;
    remember(stamp, bytes);
    m_pending = false;
    m_failureTold = false;
    markSaved();
    m_exitWarnedAt.reset();
    dropRecoveryCopy();
    emit chapterWritten(target);
    return true;
}

void Manuscript::markUnsaved(const QString& note, const QString& detail)
{
    if (note == m_unsavedNote && detail == m_unsavedDetail) return;
    m_unsavedNote = note;
    m_unsavedDetail = detail;
    emit saveStateChanged(note, detail);
}

void Manuscript::tellNotSaved(Reason reason, const QString& where, const QString& why, WriteTrouble trouble)
{
    // The timer keeps its promise: it tries again at the next tick.
    if (m_timer->interval() > 0 && !m_timer->isActive()) m_timer->start();
    // Shown until a save succeeds, however many retries fail without a box.
    if (hasUnsaved())
        markUnsaved(
            unsavedNote(trouble, why),
            QStringLiteral("无法写入“%1”：%2\n文字仍在文本框里，下次改动或到保存时间时会再试。").arg(where, why));
    if (reason == Reason::Silent) return;
    if (reason == Reason::Tick && m_failureTold) return;
    // Set before the box shows: ticks keep coming while it is open.
    m_failureTold = true;
    QString consequence;
    switch (reason) {
    case Reason::BeforeStep: consequence = QStringLiteral("文字仍在文本框里，没有换开别的稿件。"); break;
    case Reason::ShelfSwitch: consequence = QStringLiteral("文字仍在文本框里，换到的书架中会把它另存为草稿。"); break;
    case Reason::Exit:
        consequence = QStringLiteral("文字仍在文本框里，程序没有退出。请先把文字另存到别处；再次关闭将不保存而退出。");
        break;
    default: consequence = QStringLiteral("文字仍在文本框里，下次改动或到保存时间时会再试。"); break;
    }
    m_prompts.message(m_dialogParent,
                      QStringLiteral("稿件没有保存！\n无法写入“%1”：%2\n%3").arg(where, why, consequence),
                      MsgIcon::Critical, kErrorTitle);
}

bool Manuscript::load(const QString& filePath)
{
    if (!entryExists(filePath)) {
        // A chapter that has no file yet gets an empty one, but only in the program's own folder.
        if (!liesInside(filePath, m_folder.root())) {
            m_prompts.message(
                m_dialogParent,
                QStringLiteral(
                    "无法打开“%1”：文件不存在，它所在的文件夹也不在程序文件夹里，没有新建。\n文本框里的文字没有改变。")
                    .arg(shownPath(filePath)),
                MsgIcon::Critical, kErrorTitle);
            return false;
        }
        if (const FileResult made = writeFileAtomically(filePath, QByteArray()); !made) {
            m_prompts.message(
                m_dialogParent,
                QStringLiteral("无法打开“%1”：%2\n文本框里的文字没有改变。").arg(shownPath(filePath), made.error),
                MsgIcon::Critical, kErrorTitle);
            return false;
        }
    }
    emit aboutToRead(filePath);
    QString error;
    // Taken before the read: a write that comes between shows as a change at the next look.
    const FileStamp stamp = stampOf(filePath);
    const std::optional<QByteArray> bytes = readWholeFile(filePath, &error, kChapterLimit);
    if (!bytes) {
        m_prompts.message(m_dialogParent,
                          QStringLiteral("无法打开“%1”：%2\n文本框里的文字没有改变。").arg(shownPath(filePath), error),
                          MsgIcon::Critical, kErrorTitle);
        return false;
    }
    const ChapterText decoded = ChapterFile::decode(*bytes);
    m_saved.forget();

    m_loading = true;
    m_box.setText(decoded.text);
    m_loading = false;
    // The lines keep the breaks the file has; breaks typed later take the most common kind.
    m_saved.seed(m_box, decoded, decoded.lineEnd);
    m_pending = false;
    m_failureTold = false;
    markSaved();
    m_exitWarnedAt.reset();
    m_encoding = decoded.encoding;
    m_lineEnd = decoded.lineEnd;
    setPath(filePath);
    remember(stamp, *bytes);
    dropRecoveryCopy();
    emit chapterLoaded(filePath, decoded.text);
    return true;
}

bool Manuscript::openChapter(const QString& filePath)
{
    if (filePath != m_path && !mayOpen(filePath)) return false;
    if (!flush()) return false;
    if (filePath != m_path) leave();
    return load(filePath);
}

void Manuscript::openCommand()
{
    if (!flush()) return;
    QString chosen = m_prompts.openFile(m_dialogParent, QStringLiteral("打开文件"),
                                        m_folder.path(QStringLiteral("late")), QStringLiteral("文本文件 (*.txt)"));
    if (chosen.isEmpty()) {
        makeUntitled();
        return;
    }
    // A name typed without an extension means a text file.
    if (QFileInfo(chosen).suffix().isEmpty() && !entryExists(chosen)) chosen += QStringLiteral(".txt");
    if (chosen != m_path && !mayOpen(chosen)) return;
    leave();
    load(chosen);
}

void Manuscript::closeCommand()
{
    if (!flush()) return;
    leave();
    makeUntitled();
    m_loading = true;
    m_box.setText(QString());
    m_loading = false;
    m_pending = false;
    markSaved();
    dropRecoveryCopy();
}

std::optional<int> Manuscript::intervalFor(const QString& answer)
{
    bool ok = false;
    const double seconds = Config::toReal(answer, &ok);
    if (!ok || seconds < 0) return std::nullopt;
    // Halves go to the even neighbour.
    const double whole = std::nearbyint(seconds);
    if (whole > kMaxIntervalSeconds) return std::nullopt;
    return int(whole) * 1000;
}

void Manuscript::applyStoredInterval()
{
    // A stored value that does not convert is left alone; the default interval stays.
    if (const auto ms = intervalFor(m_config.saveInterval())) m_timer->setInterval(*ms);
}

void Manuscript::askSaveInterval()
{
    const QString stored = m_config.saveInterval();
    const QString answer =
        m_prompts.input(m_dialogParent, QStringLiteral("设置自动保存稿件的间隔时间\r\n单位是秒，请输入大于0的整数"),
                        QStringLiteral("定时保存"), stored.isEmpty() ? QStringLiteral("1") : stored);
    bool isNumber = false;
    Config::toReal(answer, &isNumber);
    if (answer.isEmpty() || !isNumber) return;
    const std::optional<int> ms = intervalFor(answer);
    if (!ms) {
        m_prompts.message(m_dialogParent,
                          QStringLiteral("保存间隔应在0到%1秒之间，设置没有改变。").arg(kMaxIntervalSeconds));
        return;
    }
    m_config.setSaveInterval(answer);
    m_timer->setInterval(*ms);
    if (*ms == 0) m_timer->stop();
}

void Manuscript::entryRenamed(const QString& oldPath, const QString& newPath, bool)
{
    if (!isAtOrBelow(m_path, oldPath)) return;
    const QString was = m_path;
    setPath(pathAfterRename(m_path, oldPath, newPath));
    // Our own rename: a file missing there is for the save to report, not one another program moved.
    if (!stampOf(m_path).exists) m_stamp = {};
    emit chapterMoved(was, m_path);
}

void Manuscript::entryDeleted(const QString& path, bool isChapter)
{
    // A save must not bring the deleted file back; the text can still become a draft.
    if (isChapter && !m_path.isEmpty() && m_path == path) makeUntitled();
}
