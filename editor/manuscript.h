#pragma once
// The manuscript bound to its file: CurrentManuscriptPath, loading and saving chapters in the
// encoding they came in, drafts for untitled text, the auto-save timer and its interval. The text
// box, the timer and the prompts are lent by the window; drafts are made by whoever owns the tree.
#include "editor/savedbytes.h"
#include "settings/config.h"
#include "textbox/textbox.h"
#include "toolkit/appfolder.h"
#include "toolkit/codec.h"
#include "toolkit/files.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Prompts;
class RecoveryCopy;
class QPlainTextEdit;
class QTimer;
class QWidget;

class Manuscript : public QObject {
    Q_OBJECT
public:
    // Makes a new draft for untitled text: the draft's file path, or nullopt with the reason.
    using DraftMaker = std::function<std::optional<QString>(QString* error)>;

    // The longest save interval the author can set, in seconds.
    static constexpr int kMaxIntervalSeconds = 3600;

    Manuscript(QPlainTextEdit* text1, QTimer* timerS, Prompts& prompts, AppFolder folder, QWidget* dialogParent,
               QObject* parent = nullptr);

    void setDraftMaker(DraftMaker maker) { m_makeDraft = std::move(maker); }
    // Asked before any chapter or file is opened into the box, whatever way the author chose it: false
    // holds it back (the writing room keeps the author in one book), and the text stays.
    void setOpenGate(std::function<bool(const QString& filePath)> gate) { m_openGate = std::move(gate); }
    bool mayOpen(const QString& filePath) const { return !m_openGate || m_openGate(filePath); }
    // Where pending text is copied while it waits for its save; none keeps no copy.
    void setRecoveryCopy(RecoveryCopy* copy) { m_recovery = copy; }
    // How long pending text may go without a recovery copy.
    static constexpr int kRecoveryDelayMs = 3000;

    // CurrentManuscriptPath; empty means untitled.
    QString path() const { return m_path; }
    // The text of the box, with CR LF breaks.
    QString text() const { return m_box.text(); }
    TextEncoding encoding() const { return m_encoding; }
    // How the file ends its lines; every break is written so.
    LineEnd lineEnd() const { return m_lineEnd; }
    // Changes since the last load or save that have not reached a file.
    bool isPending() const { return m_pending; }
    // The box is being filled or emptied by the program, not by the author.
    bool isLoading() const { return m_loading; }
    // The box is being filled with text from the recovery copy: the author's, but typed in an
    // earlier run and counted there, so no writing now.
    bool isRestoring() const { return m_restoring; }
    // While text waits after a failed save: "未保存" and why, for the status bar; empty otherwise.
    QString unsavedState() const { return m_unsavedNote; }

    // The change step: marks the text changed and arms the auto-save when it is idle.
    void changed();
    // The auto-save tick.
    void tick();

    // The save command: writes the text (a draft first when untitled). False when it could not.
    bool save();
    // Saves pending changes before a step that replaces or unbinds the text; false (after telling
    // the author) when they could not be saved, and the step must not run.
    bool flush();
    // Opens a chapter chosen in the tree: pending changes first, then the file (made empty when
    // missing). False when nothing was opened; the text and path then stay as they were.
    bool openChapter(const QString& filePath);
    // The open command: asks for a file and opens it.
    void openCommand();
    // The close command: pending changes first, then the box is emptied and untitled.
    void closeCommand();
    // The shelf switch: pending changes go to their file first. Untitled text has none; its tick
    // makes the draft in the shelf switched to.
    void beforeShelfSwitch();
    void makeUntitled();
    // Before the program ends; false when the author was told that the text could not be saved
    // and the window should stay open. Asked again with nothing new, it lets the window close.
    bool flushForExit();
    // The program ends without asking (a signal, the session's end): pending text goes to its file
    // if it can, else into the recovery copy. Never shows a box.
    void flushForEnd();
    // The process ends under the program (exit() from inside Qt when the display is lost): as
    // flushForEnd, but nobody else hears of it; their threads may not outlive the call.
    void flushAtExit();

    // The window became active: a file another program changed is read again, or, with text
    // pending, the author chooses which version to keep.
    void checkDisk();
    // Another part of the program replaced the open chapter's file and kept the version it replaced
    // itself (sync): the text is read again without asking, and note told; text typed since the
    // last save meets the question of which version to keep. savedSince: the box was saved over
    // the file after the other part looked, so what the box holds is the author's too.
    void replacedOnDisk(const QString& path, const QString& note, bool savedSince);
    // At start: a recovery copy an earlier run left behind is offered when it differs from its file.
    void offerRecovery();

    // The save-interval command and the stored interval applied at start.
    void askSaveInterval();
    void applyStoredInterval();
    // Milliseconds for an answer or stored value; nullopt when it is no number or out of range.
    static std::optional<int> intervalFor(const QString& answer);

    // An entry of the works tree got a new name (a chapter's file or a folder, before and after):
    // follow it when the open file is that entry or below.
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    // An entry of the works tree was deleted: its open chapter's text stays, untitled.
    void entryDeleted(const QString& path, bool isChapter);

    // Reads a file into the box; the CR LF that a save appends is taken off again. False with a
    // message when the file cannot be read; the text and path then stay.
    bool load(const QString& filePath);

signals:
    // A short note for the status bar.
    void notice(const QString& text);
    // A file is about to be read into the box.
    void aboutToRead(const QString& path);
    // A chapter's text was put in the box.
    void chapterLoaded(const QString& path, const QString& text);
    // A chapter was saved with the box's text.
    void chapterWritten(const QString& path);
    // The box is about to switch to another chapter, or to be emptied or closed.
    void chapterLeaving(const QString& path, const QString& text);
    // The box is about to take what another program wrote to the open chapter.
    void chapterChangedElsewhere(const QString& path, const QString& text);
    // Pending text was handed to the recovery copy.
    void recoveryCopyKept();
    // The open chapter's file was renamed, or a folder it is in: the box now saves to newPath.
    void chapterMoved(const QString& oldPath, const QString& newPath);
    // Another program moved the open chapter and the box followed it to newPath.
    void chapterFollowed(const QString& oldPath, const QString& newPath);
    // A save failed with text waiting (note and detail say why), or the waiting is over (both empty).
    void saveStateChanged(const QString& note, const QString& detail);
    // CurrentManuscriptPath changed, whatever the reason; empty means untitled.
    void pathChanged(const QString& path);

private:
    // Why a save runs; it decides what a failure tells the author.
    enum class Reason { Tick, Command, BeforeStep, ShelfSwitch, Exit, Silent };
    enum class Disk { Same, Gone, Changed };
    enum class Outcome { Write, Done, Failed };
    // What became of a chapter whose file is gone: followed to where it went, to be written where it
    // was, made untitled (its text becomes a draft), or nobody to ask.
    enum class Gone { Followed, Recreate, Untitled, Wait };
    bool hasUnsaved() const;
    bool isBlank() const;
    bool write(Reason reason);
    bool store(const QString& target, Reason reason);
    // The box's text as a save writes it: the file's encoding, its breaks where the text around them
    // did not change, its final break.
    QByteArray fileBytes();
    // One stat; the content only when the stat differs from the last load or save.
    Disk compareDisk(QByteArray* onDisk);
    // The file changed under pending text: the author keeps one version, the other goes beside it.
    // `note` gets what to tell the author once the kept version is in the file.
    Outcome resolveConflict(Reason reason, const QByteArray& onDisk, QString* note);
    // The open file is gone: follow it, or ask where the text goes.
    Gone resolveGone(Reason reason);
    // The one file in the chapter's shelf with the bytes last loaded or saved; empty when none or
    // more than one (the same inode decides between several).
    QString movedTo() const;
    // A free name beside the open file for a version that is not kept.
    QString besidePath(const QString& what) const;
    void reloadKeepingCaret();
    void remember(const FileStamp& stamp, const QByteArray& bytes);
    void keepRecoveryCopy();
    bool autoSaveCoversCopy() const;
    void restoreText(const QString& text);
    void dropRecoveryCopy();
    void setPath(const QString& path);
    void leave();
    void tellNotSaved(Reason reason, const QString& where, const QString& why, WriteTrouble trouble);
    void markUnsaved(const QString& note, const QString& detail);
    void markSaved() { markUnsaved({}, {}); }

    QPlainTextEdit* m_textEdit;
    TextBox m_box;
    QTimer* m_timer;
    Prompts& m_prompts;
    AppFolder m_folder;
    Config m_config;
    QWidget* m_dialogParent;
    DraftMaker m_makeDraft;
    std::function<bool(const QString&)> m_openGate;

    QString m_path;
    TextEncoding m_encoding = TextEncoding::Gbk;
    LineEnd m_lineEnd = LineEnd::CrLf;
    bool m_pending = false;
    bool m_loading = false;
    bool m_restoring = false;
    // A failed auto-save is told once until a save succeeds again.
    bool m_failureTold = false;
    QString m_unsavedNote;
    QString m_unsavedDetail;
    // Counts changes, so that a warning at exit is not repeated for the same text.
    quint64 m_changeCount = 0;
    std::optional<quint64> m_exitWarnedAt;

    // The file as last loaded or saved: its stamp and a hash of its bytes.
    FileStamp m_stamp;
    // The bytes of the last save, so that the next one encodes only the lines that changed.
    SavedBytes m_saved;
    size_t m_hash = 0;
    // A question about a changed file is open; ticks and checks wait for its answer.
    bool m_resolving = false;

    RecoveryCopy* m_recovery = nullptr;
    QTimer* m_recoveryTimer = nullptr;
    bool m_recoveryKept = false;
    // The last write of the chapter failed: until one succeeds, copies are kept whatever the timer.
    bool m_lastWriteFailed = false;
};
