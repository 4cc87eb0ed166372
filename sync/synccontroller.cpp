/*
 * Turns saves, chapter switches, timers and the author's commands into sync runs on the
 * SyncRunner, and each finished Report into panel text, notices and questions. request starts a
 * run or, while one is under way, records that one more should follow; finished clears the running
 * flag, picks one status line, may ask about held deletes or a refused target, then starts the
 * follow-up or emits idle. m_running, m_again and m_ending, shared by these two, keep at most one
 * run going; m_asking keeps requests out while a question is open. finish drives the last run
 * inside a local event loop.
 */
#include "sync/synccontroller.h"

#include "toolkit/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <utility>

namespace Sync {

namespace {
constexpr int kNamesShown = 30;
// After the limit the run is asked to end; its step under way gets this long more.
constexpr int kStepGraceMs = 2000;

QString nameOf(const QString& path) { return QFileInfo(path).completeBaseName(); }

// True only for steps that succeeded and changed files on this computer; any such step makes
// finished emit localChanged.
bool changesHere(const Done& d)
{
    if (!d.ok) return false;
    switch (d.action.step) {
    case Step::Download:
    case Step::KeepBoth:
    case Step::DeleteLocal:
    case Step::MoveLocal: return true;
    default: return false;
    }
}
} // namespace

SyncController::SyncController(QString root, Where where, WindowHooks hooks, Prompts& prompts, QWidget* dialogParent,
                               QObject* parent)
    : QObject(parent), m_root(std::move(root)), m_where(std::move(where)), m_prompts(prompts),
      m_dialogParent(dialogParent), m_guard(this, std::move(hooks))
{
    // The desktop's proxy, as the author set it for every program.
    static std::once_flag proxy;
    // The proxy setting is process-wide, so it is set once however many controllers are built.
    std::call_once(proxy, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
    m_runner = std::make_unique<SyncRunner>(m_root, &m_guard);
    connect(m_runner.get(), &SyncRunner::finished, this, &SyncController::finished);
    connect(m_runner.get(), &SyncRunner::progress, this, [this](int done, int total) {
        // Progress arriving after finished cleared m_running is dropped, so it cannot overwrite
        // the final status.
        if (m_running) show(QStringLiteral("同步中 %1/%2").arg(done).arg(total));
    });
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(kPauseMs);
    connect(m_pause, &QTimer::timeout, this, [this] {
        // Fires 5 s after the last save, restarted by each save; a run begun meanwhile has cleared
        // m_saved, so the pause then does nothing.
        if (m_saved) request(false);
    });
    m_every = new QTimer(this);
    m_every->setInterval(kEveryMs);
    connect(m_every, &QTimer::timeout, this, [this] { request(false); });
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] { request(false); });
}

SyncController::~SyncController()
{
    // The window's thread may wait for the sync's now: the sync's must no longer wait for it.
    m_guard.close();
    m_runner.reset();
}

void SyncController::show(const QString& text, const QString& tip)
{
    if (text == m_text && tip == m_tip) return;
    m_text = text;
    m_tip = tip;
    emit statusChanged(text, tip);
}

void SyncController::windowShown()
{
    m_every->start();
    // In the background once the start is over: typing never waits for it.
    QTimer::singleShot(0, this, [this] { request(false); });
}

void SyncController::chapterSaved(const QString& path)
{
    m_guard.saved(path);
    m_saved = true;
    m_pause->start();
}

void SyncController::chapterLeft()
{
    if (!m_saved) return;
    m_pause->stop();
    // After the switch, so the chapter opened is the one the guard answers for.
    QTimer::singleShot(0, this, [this] { request(false); });
}

void SyncController::syncNow() { request(true); }

void SyncController::entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    const QDir root(m_root);
    const QString from = root.relativeFilePath(oldPath);
    const QString to = root.relativeFilePath(newPath);
    // relativeFilePath yields a path starting with .. for an entry outside the application folder;
    // such renames are not passed on.
    if (from.startsWith(QLatin1String("..")) || to.startsWith(QLatin1String(".."))) return;
    // Queued behind any run asked before, on the thread that owns the state.
    m_runner->noteMove(from, to, !isChapter);
}

void SyncController::request(bool byAuthor, bool deletesConfirmed)
{
    // Once finish has asked the runner to stop and no run is under way, no new run starts.
    if (m_ending && !m_running && m_runner->stopping()) return;
    // A question is open in a modal prompt; timers firing in its event loop must not start a run
    // meanwhile.
    if (m_asking) return;
    const std::optional<TargetSetting> where = m_where ? m_where() : std::nullopt;
    if (!where) {
        show({});
        return;
    }
    // Requests during a run collapse into one follow-up; one author's request in the burst makes
    // the follow-up the author's.
    if (m_running) {
        m_again = true;
        m_againByAuthor = m_againByAuthor || byAuthor;
        return;
    }
    m_retry->stop();
    m_target = where;
    m_running = true;
    m_byAuthor = byAuthor;
    m_saved = false;
    show(QStringLiteral("同步中"), m_tip);
    m_runner->syncWith(*where, deletesConfirmed);
}

void SyncController::finished(const Report& report)
{
    m_running = false;
    emit reported(report);
    if (std::any_of(report.steps.begin(), report.steps.end(), changesHere)) emit localChanged();

    QStringList kept;
    for (const Done& d : report.steps)
        if (d.ok && d.action.step == Step::KeepBoth)
            kept << QStringLiteral("“%1”两边都改了，另一台电脑的版本另存为“%2”。")
                        .arg(nameOf(d.action.path), nameOf(d.action.aside));
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));

    if (report.stopped) {
        show(QStringLiteral("同步没做完，余下的下次再同步"));
    } else if (report.stop == Outcome::Unreachable) {
        show(QStringLiteral("离线，%1 项待同步").arg(report.waiting), report.error);
    } else if (report.stop == Outcome::Throttled) {
        // Rounds seconds up to whole minutes, at least one: 61 s shows 2, 0 s shows 1.
        const int minutes = qMax(1, (report.retryAfterS + 59) / 60);
        show(QStringLiteral("服务器限流，约 %1 分钟后重试").arg(minutes), report.error);
        // Only a wait shorter than the ten-minute cadence gets its own retry: 30 s starts a 30000
        // ms timer, 0 s a 1000 ms one; longer waits are left to m_every.
        if (!m_ending && report.retryAfterS * 1000 < kEveryMs) m_retry->start(qMax(1, report.retryAfterS) * 1000);
    } else if (report.refusal != Refusal::None) {
        const bool askable = report.refusal == Refusal::OtherLibrary || report.refusal == Refusal::TargetEmptied;
        // Only these two refusals can be settled by starting over, and a run not asked by the
        // author asks at most once per program run; starting over forgets the target's recorded
        // state and queues a follow-up as the author's.
        if (askable && !m_ending && (m_byAuthor || !m_refusalAsked) && startOver(report)) {
            m_runner->forget(*m_target);
            m_again = true;
            m_againByAuthor = true;
        } else {
            show(QStringLiteral("同步已停止"), report.refusalReason);
        }
    } else if (!report.error.isEmpty() && report.steps.empty()) {
        show(QStringLiteral("同步没有完成"), report.error);
        emit notice(QStringLiteral("同步没有完成：%1").arg(report.error));
    } else if (!kept.isEmpty()) {
        show(QStringLiteral("%1 处两边都改了").arg(kept.size()), kept.join(QLatin1Char('\n')));
        emit notice(kept.join(QLatin1Char(' ')));
    } else {
        QString tip;
        if (const int failed = report.failed()) tip = QStringLiteral("%1 个文件这次没有同步，下次再试").arg(failed);
        if (!report.error.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + report.error;
        show(QStringLiteral("已同步 %1").arg(when), tip);
    }

    if (!report.heldDeletes.empty() && !m_ending && !report.stopped) {
        QStringList paths;
        for (const Action& a : report.heldDeletes) paths << a.path;
        paths.sort();
        // The author is asked when the run was theirs or the held set differs from the one last
        // kept; a confirmed delete reruns at once with deletes allowed, and a pending follow-up
        // waits for that run's end.
        if ((m_byAuthor || paths != m_kept) && confirmDeletes(report.heldDeletes)) {
            m_kept.clear();
            request(true, true);
            return;
        }
        // Declined or not asked: this set is remembered so runs not asked by the author stay quiet
        // until it changes.
        m_kept = paths;
    }

    if (m_again && !(m_ending && m_runner->stopping())) {
        m_again = false;
        const bool byAuthor = std::exchange(m_againByAuthor, false);
        request(byAuthor);
        // The follow-up started, so idle waits for its end; when request started none, idle is
        // emitted now.
        if (m_running) return;
    }
    m_again = false;
    emit idle();
}

bool SyncController::confirmDeletes(const std::vector<Action>& held)
{
    QStringList here, there;
    for (const Action& a : held) (a.step == Step::DeleteLocal ? here : there) << a.path;
    auto names = [](QStringList paths) {
        paths.sort();
        // At most 30 names are listed: 45 paths show 30 lines and a total of 45.
        QStringList shown = paths.mid(0, kNamesShown);
        QString list = QStringLiteral("  ") + shown.join(QStringLiteral("\n  "));
        if (paths.size() > kNamesShown) list += QStringLiteral("\n  ……共 %1 个").arg(paths.size());
        return list;
    };
    QString text;
    if (!here.isEmpty())
        text += QStringLiteral("同步目标里删除了这些文件，同步要在这台电脑上也删除它们"
                               "（删除的放进回收站，也留在历史版本里）：\n%1\n")
                    .arg(names(here));
    if (!there.isEmpty())
        text += QStringLiteral("这台电脑上删除了这些文件，同步要在同步目标里也删除它们：\n%1\n").arg(names(there));
    text += QStringLiteral("一次删除这么多，请确认。不删除的话，它们在两边都保留，以后还会再问。");
    m_asking = true;
    const int pick = m_prompts.choose(m_dialogParent, text, {QStringLiteral("删除"), QStringLiteral("保留，不删除")}, 1,
                                      1, MsgIcon::Question, QStringLiteral("同步要删除 %1 个文件").arg(held.size()));
    m_asking = false;
    return pick == 0;
}

bool SyncController::startOver(const Report& report)
{
    // Set before asking, so it holds even when the author declines.
    m_refusalAsked = true;
    m_asking = true;
    const int pick = m_prompts.choose(m_dialogParent,
                                      QStringLiteral("%1\n\n“不同步”：两边都不动，等你核对同步设置。\n"
                                                     "“重新合并”：忘掉这台电脑以前和它同步过什么，把两边合在一起："
                                                     "相同的文件记为一致，不同的两份都保留，什么都不删除。")
                                          .arg(report.refusalReason),
                                      {QStringLiteral("不同步"), QStringLiteral("重新合并")}, 0, 0, MsgIcon::Question,
                                      QStringLiteral("同步已停止"));
    m_asking = false;
    // Index 1 is the start-over button; the 0, 0 passed with the buttons both point at the other
    // one.
    return pick == 1;
}

void SyncController::hurry() { m_runner->stop(); }

void SyncController::finish(int limitMs)
{
    // A second call while ending only asks the runner to stop after its step.
    if (m_ending) {
        hurry();
        return;
    }
    m_ending = true;
    m_pause->stop();
    m_every->stop();
    m_retry->stop();
    // The last save syncs too: a run under way is followed by one more.
    request(false);
    if (m_running) {
        QEventLoop wait;
        connect(this, &SyncController::idle, &wait, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &wait, [this, &wait, &limit] {
            if (!m_runner->stopping()) {
                // What is left waits for the next start; the step under way ends first.
                m_runner->stop();
                limit.start(kStepGraceMs);
            } else {
                wait.quit();
            }
        });
        // The first timeout leaves kStepGraceMs for the step under way: a 10000 ms limit stops the
        // runner at 8000 ms and quits at 10000 ms, unless idle quits sooner. A limit under 2000 ms
        // stops the runner at once.
        limit.start(qMax(0, limitMs - kStepGraceMs));
        wait.exec();
    }
    // Stops the runner whichever way the wait ended, then closes the guard as the destructor does.
    m_runner->stop();
    m_guard.close();
}

} // namespace Sync
