#pragma once
// The manuscript bound to its file: CurrentManuscriptPath, loading and saving chapters in the
// encoding they came in, drafts for untitled text, the auto-save timer and its interval. The text
// box, the timer and the prompts are lent by the window; drafts are made by whoever owns the tree.
#include "settings/config.h"
#include "toolkit/appfolder.h"
#include "toolkit/codec.h"
#include "toolkit/textbox.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Prompts;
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

    // CurrentManuscriptPath; empty means untitled. Also kept as the "Tag" property of the text box.
    QString path() const { return m_path; }
    TextEncoding encoding() const { return m_encoding; }
    // How the file ends its lines; every break is written so.
    LineEnd lineEnd() const { return m_lineEnd; }
    // Changes since the last load or save that have not reached a file.
    bool isPending() const { return m_pending; }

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

    // The save-interval command and the stored interval applied at start.
    void askSaveInterval();
    void applyStoredInterval();
    // Milliseconds for an answer or stored value; nullopt when it is no number or out of range.
    static std::optional<int> intervalFor(const QString& answer);

    // An entry of the works tree got a new name: follow it when the open file is that entry or below.
    void entryRenamed(const QString& oldTag, const QString& newTag, bool isChapter);
    // An entry of the works tree was deleted: its open chapter's text stays, untitled.
    void entryDeleted(const QString& path, bool isChapter);

    // Reads a file into the box; the CR LF that a save appends is taken off again. False with a
    // message when the file cannot be read; the text and path then stay.
    bool load(const QString& filePath);

private:
    // Why a save runs; it decides what a failure tells the author.
    enum class Reason { Tick, Command, BeforeStep, ShelfSwitch, Exit, Silent };
    bool hasUnsaved() const;
    bool isBlank() const;
    bool write(Reason reason);
    void setPath(const QString& path);
    void tellNotSaved(Reason reason, const QString& where, const QString& why);

    QPlainTextEdit* m_text1;
    TextBox m_box;
    QTimer* m_timer;
    Prompts& m_prompts;
    AppFolder m_folder;
    Config m_config;
    QWidget* m_dialogParent;
    DraftMaker m_makeDraft;

    QString m_path;
    TextEncoding m_encoding = TextEncoding::Gbk;
    LineEnd m_lineEnd = LineEnd::CrLf;
    bool m_pending = false;
    bool m_loading = false;
    // A failed auto-save is told once until a save succeeds again.
    bool m_failureTold = false;
    // Counts changes, so that a warning at exit is not repeated for the same text.
    quint64 m_changeCount = 0;
    std::optional<quint64> m_exitWarnedAt;
};
