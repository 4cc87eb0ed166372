#pragma once
// When syncs run and what the author is told of them. Runs go to the sync's own thread
// (SyncRunner): after the window shows, once the author pauses after a chapter was saved or
// switches chapters, every ten minutes, when asked (立即同步) and one last time as the program
// ends, within a limit. A run asked while one is under way follows it once. The questions a run
// leaves (deletes held for the author's word, a target that holds another library or was
// emptied) are asked through the prompts; the status panel's text says how the last run went.
// Owns the runner and the guard that answers for the window's open chapters; nothing runs while
// no target is set.
#include "sync/syncrunner.h"
#include "sync/windowguard.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Prompts;
class QTimer;
class QWidget;

namespace Sync {

class SyncController : public QObject {
    Q_OBJECT
public:
    // Where to sync now; nullopt while no target is set.
    using Where = std::function<std::optional<TargetSetting>()>;

    // How long after the last save the author counts as pausing.
    static constexpr int kPauseMs = 5000;
    static constexpr int kEveryMs = 10 * 60 * 1000;
    // How long the program's end waits for its last sync.
    static constexpr int kEndLimitMs = 10000;

    // root: the application folder.
    SyncController(QString root, Where where, WindowHooks hooks, Prompts& prompts, QWidget* dialogParent,
                   QObject* parent = nullptr);
    // Closes the guard, then ends the runner (which waits for its step under way).
    ~SyncController() override;

    // The window shows: the first sync runs once the start is over.
    void windowShown();
    // A chapter was saved (absolute path): a sync runs once the author pauses.
    void chapterSaved(const QString& path);
    // The author opens another chapter: what was saved syncs now.
    void chapterLeft();
    // 立即同步: the menu command and a click on the panel.
    void syncNow();
    // The program renamed or moved an entry of the tree (absolute paths).
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    // The program ends: one last sync, waited for up to limitMs while the window's thread keeps
    // answering the guard; what is left then waits for the next start. Runs nothing more after.
    void finish(int limitMs = kEndLimitMs);
    // The author closed again while the last sync runs: it ends after its step.
    void hurry();

    bool isRunning() const { return m_running; }
    QString statusText() const { return m_text; }
    QString statusTip() const { return m_tip; }

signals:
    // The panel's text (empty: no target, nothing to show) and its tip.
    void statusChanged(const QString& text, const QString& tip);
    // A run's report, for the sync log.
    void reported(const Sync::Report& report);
    // A run changed files of this computer (downloads, moves, deletes): the tree lists them again.
    void localChanged();
    // A short note for the status bar.
    void notice(const QString& text);
    // No run is under way and none waits.
    void idle();

private:
    void request(bool byAuthor, bool deletesConfirmed = false);
    void finished(const Report& report);
    void show(const QString& text, const QString& tip = QString());
    // The held deletes, named; true when the author wants them made.
    bool confirmDeletes(const std::vector<Action>& held);
    // A target that holds another library or was emptied; true when the author starts over.
    bool startOver(const Report& report);

    QString m_root;
    Where m_where;
    Prompts& m_prompts;
    QWidget* m_dialogParent;
    WindowGuard m_guard;
    std::unique_ptr<SyncRunner> m_runner;
    QTimer* m_pause = nullptr;
    QTimer* m_every = nullptr;
    QTimer* m_retry = nullptr;
    QString m_text;
    QString m_tip;

    std::optional<TargetSetting> m_target; // of the run under way
    bool m_running = false;
    bool m_byAuthor = false;
    bool m_again = false;
    bool m_againByAuthor = false;
    bool m_saved = false; // a chapter was saved since the last run began
    bool m_ending = false;
    bool m_asking = false;
    // The held deletes the author kept, not asked about again until they change or the author asks.
    QStringList m_kept;
    // A refusal asked about in this run of the program: not asked again until the author asks.
    bool m_refusalAsked = false;
};

} // namespace Sync
