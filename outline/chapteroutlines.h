#pragma once
// The 细纲 at work beside the text: the panel follows the chapter the main text has open, shows and
// edits its 细纲 (saved as chapters are, with a recovery copy of its own, read again when another
// program changed it), makes a missing one at the author's word, and carries the 细纲 along when the
// tree renames or deletes its chapter. The window lends the main text with its manuscript and the
// prompts.
#include "toolkit/appfolder.h"

#include <QObject>
#include <QString>

#include <memory>

class Manuscript;
class OutlinePanel;
class Prompts;
class QPlainTextEdit;
class QTimer;
class QWidget;
class RecoveryCopy;
class SideEditor;

class ChapterOutlines : public QObject {
    Q_OBJECT
public:
    // main is the manuscript of the main text edit; the panel is made as a child of window, which
    // is also the prompts' parent.
    ChapterOutlines(AppFolder folder, Prompts& prompts, Manuscript* main, QPlainTextEdit* edit, QWidget* window,
                    QObject* parent = nullptr);
    ~ChapterOutlines() override;

    OutlinePanel* panel() const { return m_panel; }
    // The manuscript of the 细纲 open in the panel.
    Manuscript* outlineManuscript() const { return m_outline; }
    // The 细纲 the panel shows, or empty.
    QString shownPath() const;

    // Makes the open chapter's missing 细纲 and opens it in the panel.
    void create();
    // An entry renamed in the tree (a chapter's file or a folder): its 细纲 goes along.
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    // An entry of the tree about to be deleted, and deleted: its 细纲's pending text is saved, then
    // the 细纲 goes to the trash with it.
    void entryDeleting(const QString& path, bool isChapter);
    void entryDeleted(const QString& path, bool isChapter);
    // The window became active: a 细纲 another program changed is read again, or, with text
    // pending, the author chooses which version to keep.
    void checkDisk();
    // At start: the 细纲's recovery copy from an earlier run is offered.
    void offerRecovery();
    // The 细纲's pending text at the program's end, as the main text's.
    bool flushForExit();
    void flushForEnd();
    void flushAtExit();

signals:
    // A line for the status bar.
    void notice(const QString& text);

private:
    // The panel shows the 细纲 of the chapter the main text has open (once the step that changed it
    // is over).
    void follow();
    void showShown(const QString& path, bool mirrored);
    QString chapterName() const;

    AppFolder m_folder;
    Prompts& m_prompts;
    QWidget* m_window;
    Manuscript* m_main;
    OutlinePanel* m_panel;
    std::unique_ptr<RecoveryCopy> m_recovery;
    Manuscript* m_outline;
    SideEditor* m_side;
    QTimer* m_follow;
};
