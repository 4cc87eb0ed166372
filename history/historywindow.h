#pragma once
// The history window 历史版本: a chapter's versions newest first, the selected one beside the
// current text with the differences marked by character, jumps from difference to difference,
// restoring a version as one ordinary change, and the deleted chapters that can come back. What
// it needs of the main window (the text, a draft, the tree) is lent as functions. It shows what is
// stored when it opens and lists versions still being written as they reach the database.
#include "history/textdiff.h"

#include <QDialog>

#include <functional>
#include <optional>

class History;
class HistoryStore;
class Prompts;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // The open chapter's current text (CR LF breaks), and a replacement of it as one change
        // the author can undo.
        std::function<QString()> currentText;
        std::function<void(const QString&)> replaceText;
        // A new empty draft for a chapter whose folder is gone; nullopt with the reason.
        std::function<std::optional<QString>(QString*)> newDraft;
        // A deleted chapter is back on disk: the tree shows it.
        std::function<void(const QString&)> chapterRestored;
    };
    // chapterPath: the chapter shown (empty: none, only the deleted chapters).
    HistoryWindow(History& history, QString chapterPath, Hooks hooks, Prompts& prompts, QWidget* parent = nullptr);

    // Two chapter files side by side with their differences marked, as a version beside the text
    // is shown: a chapter and the other computer's version that sync kept beside it. The window
    // deletes itself when closed.
    static QDialog* compareFiles(const QString& left, const QString& right, QWidget* parent = nullptr);

    // Versions listed, newest first.
    int versionCount() const;
    void selectVersion(int row);
    // The differences of the selected version from the current text.
    const TextDiff& diff() const { return m_diff; }
    int currentPart() const { return m_part; }
    void nextDifference();
    void previousDifference();
    void restoreSelected();
    void restoreDeleted(int row);

private:
    // The chapter's versions beside its text now, with the steps between differences and restore.
    QWidget* buildVersionsPage();
    // Chapters deleted from the tree whose versions are kept.
    QWidget* buildDeletedPage();
    void reload();
    // The notes above the list: history paused, versions capped, steps still being written.
    void showNotes(HistoryStore* store, bool noVersions);
    // The chapter's versions as stored now; the selected one stays selected.
    void fillVersions(HistoryStore* store);
    // Versions written since the window read: listed without disturbing the one being looked at.
    void refresh();
    void loadDeleted();
    void showSelected();
    void showPart();

    History& m_history;
    QString m_path;
    Hooks m_hooks;
    Prompts& m_prompts;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_note = nullptr;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_old = nullptr;
    QPlainTextEdit* m_current = nullptr;
    QLabel* m_place = nullptr;
    QPushButton* m_restore = nullptr;
    QListWidget* m_deleted = nullptr;
    QList<qint64> m_versionIds;
    QList<qint64> m_deletedIds;
    QTimer* m_refresh = nullptr;
    QString m_oldText; // the selected version, CR LF breaks
    TextDiff m_diff;
    int m_part = -1;
};
