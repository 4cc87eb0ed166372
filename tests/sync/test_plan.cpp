// The sync planner's rules, each worked by hand: what changed is told by the bytes (size, time and
// ETag only say "unchanged"), both changed keeps both, a delete crosses only over the agreed
// version, and a listing that cannot be trusted, another library or an emptied side stops it all.
#include "sync/plan.h"

#include <QtTest>

using namespace Sync;

namespace {
const QDateTime kNow = QDateTime(QDate(2026, 12, 14), QTime(15, 30, 12));

// The first look as recorded when hash was agreed: every file one byte, time 100, tag "t-<hash>".
Agreed ag(const QString& path, const char* hash)
{
    return {path, QByteArray(hash), 1, 100, 1, QStringLiteral("t-") + QLatin1String(hash)};
}
// A local file read (hash known), with the first look of the agreed one unless told otherwise.
LocalFile lo(const QString& path, const char* hash, qint64 mtime = 100) { return {path, 1, mtime, QByteArray(hash)}; }
// A local file not read: only its first look.
LocalFile look(const QString& path, qint64 mtime) { return {path, 1, mtime, {}}; }
// A listed file whose bytes were fetched (hash known).
RemoteFile re(const QString& path, const char* hash, const QString& computer = {})
{
    return {path, 1, QStringLiteral("t-") + QLatin1String(hash), QByteArray(hash), computer};
}
// A listed file not fetched: only its tag.
RemoteFile listed(const QString& path, const QString& tag) { return {path, 1, tag, {}, {}}; }

QString stepName(Step s)
{
    switch (s) {
    case Step::Upload: return QStringLiteral("Upload");
    case Step::Download: return QStringLiteral("Download");
    case Step::KeepBoth: return QStringLiteral("KeepBoth");
    case Step::DeleteLocal: return QStringLiteral("DeleteLocal");
    case Step::DeleteRemote: return QStringLiteral("DeleteRemote");
    case Step::MoveLocal: return QStringLiteral("MoveLocal");
    case Step::MoveRemote: return QStringLiteral("MoveRemote");
    case Step::Agree: return QStringLiteral("Agree");
    case Step::Forget: return QStringLiteral("Forget");
    case Step::Skip: return QStringLiteral("Skip");
    }
    return {};
}

// "Upload a if t-1": the step, the path, the other path, and the precondition on the side it
// changes (the target's tag, or the local bytes that must still be there).
QStringList render(const std::vector<Action>& actions)
{
    QStringList out;
    for (const Action& a : actions) {
        QString s = stepName(a.step) + QLatin1Char(' ') + a.path;
        if (!a.aside.isEmpty()) s += QStringLiteral(" > ") + a.aside;
        switch (a.step) {
        case Step::Upload:
        case Step::DeleteRemote:
        case Step::MoveRemote:
        case Step::KeepBoth:
            s += QStringLiteral(" if ") + (a.expectTag.isEmpty() ? QStringLiteral("none") : a.expectTag);
            break;
        case Step::Download:
        case Step::DeleteLocal:
        case Step::MoveLocal:
            s += QStringLiteral(" if ")
                 + (a.expectHash.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(a.expectHash));
            break;
        default: break;
        }
        out << s;
    }
    return out;
}

QString chapter(int book, int n) { return QStringLiteral("Book/书%1/第%2章.txt").arg(book).arg(n); }
} // namespace

struct Case {
    PlanInput input;
    QStringList actions;
    QStringList held;
    Refusal refusal = Refusal::None;
};
Q_DECLARE_METATYPE(Case)

class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void keptCopyNamedAsTheProgramNamesThem();
    void keptCopyNamesNeverClash();
    void actionsCarryWhatTheyMove();
};

void TestPlan::rules_data()
{
    QTest::addColumn<Case>("c");
    const QString a = QStringLiteral("Book/书/第1章.txt");
    const QString b = QStringLiteral("Book/书/第2章.txt");
    auto row = [](const char* name, std::vector<Agreed> agreed, std::vector<LocalFile> local,
                  std::vector<RemoteFile> remote, QStringList actions, QStringList held = {}, bool fill = true) {
        // Five more chapters of the book, unchanged, so that one delete is not a fifth of it.
        if (fill && !agreed.empty())
            for (int n = 1; n <= 5; ++n) {
                const QString p = QStringLiteral("Book/书/余%1.txt").arg(n);
                agreed.push_back(ag(p, "f"));
                local.push_back(look(p, 100));
                remote.push_back(listed(p, QStringLiteral("t-f")));
            }
        Case c;
        c.input.agreed = std::move(agreed);
        c.input.local = std::move(local);
        c.input.remote = std::move(remote);
        c.input.now = kNow;
        c.actions = std::move(actions);
        c.held = std::move(held);
        QTest::newRow(name) << c;
    };

    // Knowing what changed: the bytes decide, the first look only says "unchanged".
    row("nothing changed, nothing read", {ag(a, "1")}, {look(a, 100)}, {listed(a, QStringLiteral("t-1"))}, {});
    row("local touched, same bytes: first look recorded", {ag(a, "1")}, {lo(a, "1", 200)}, {re(a, "1")},
        {QStringLiteral("Agree Book/书/第1章.txt")});
    row("local time changed, bytes not read: wait", {ag(a, "1")}, {look(a, 200)}, {re(a, "1")},
        {QStringLiteral("Skip Book/书/第1章.txt")});
    row("local edit", {ag(a, "1")}, {lo(a, "2", 300)}, {re(a, "1")},
        {QStringLiteral("Upload Book/书/第1章.txt if t-1")});
    // The local clock was set back: an older time with other bytes is still a change.
    row("local edit with an older time", {ag(a, "1")}, {lo(a, "2", 5)}, {listed(a, QStringLiteral("t-1"))},
        {QStringLiteral("Upload Book/书/第1章.txt if t-1")});
    row("same first look, other bytes: bytes win", {ag(a, "1")}, {lo(a, "2", 100)}, {re(a, "1")},
        {QStringLiteral("Upload Book/书/第1章.txt if t-1")});
    row("new ETag, same bytes: recorded", {ag(a, "1")}, {look(a, 100)}, {{a, 1, QStringLiteral("t-new"), "1", {}}},
        {QStringLiteral("Agree Book/书/第1章.txt")});
    row("new ETag, bytes not fetched: wait", {ag(a, "1")}, {look(a, 100)}, {listed(a, QStringLiteral("t-new"))},
        {QStringLiteral("Skip Book/书/第1章.txt")});
    row("same ETag, other size: not trusted", {ag(a, "1")}, {look(a, 100)}, {{a, 9, QStringLiteral("t-1"), {}, {}}},
        {QStringLiteral("Skip Book/书/第1章.txt")});
    row("remote edit", {ag(a, "1")}, {look(a, 100)}, {re(a, "2")}, {QStringLiteral("Download Book/书/第1章.txt if 1")});

    // Both changed: both kept, the other computer's version beside.
    row("both edited", {ag(a, "1")}, {lo(a, "2", 300)}, {re(a, "3", QStringLiteral("书房"))},
        {QStringLiteral(
            "KeepBoth Book/书/第1章.txt > Book/书/第1章（另一台电脑的版本 书房 2026-12-14 15时30分）.txt if t-3")});
    row("both edited alike", {ag(a, "1")}, {lo(a, "2", 300)}, {re(a, "2")},
        {QStringLiteral("Agree Book/书/第1章.txt")});
    // The other computer met both changes first: it kept this computer's bytes beside the chapter
    // on the target, so its version comes here and both stay on both.
    row("both edited, ours kept beside already", {ag(a, "1")}, {lo(a, "2", 300)},
        {re(a, "3"), re(QStringLiteral("Book/书/第1章（另一台电脑的版本 客厅 2026-12-14 12时00分）.txt"), "2")},
        {QStringLiteral("Download Book/书/第1章.txt if 2"),
         QStringLiteral("Download Book/书/第1章（另一台电脑的版本 客厅 2026-12-14 12时00分）.txt if none")});

    // Deletes cross only over the agreed version.
    row("deleted here, unchanged there", {ag(a, "1"), ag(b, "1b")}, {lo(b, "1b")}, {re(a, "1"), re(b, "1b")},
        {QStringLiteral("DeleteRemote Book/书/第1章.txt if t-1")});
    row("deleted here, edited there: survives", {ag(a, "1"), ag(b, "1b")}, {lo(b, "1b")}, {re(a, "2"), re(b, "1b")},
        {QStringLiteral("Download Book/书/第1章.txt if none")});
    row("deleted there, unchanged here", {ag(a, "1"), ag(b, "1b")}, {look(a, 100), lo(b, "1b")}, {re(b, "1b")},
        {QStringLiteral("DeleteLocal Book/书/第1章.txt if 1")});
    row("deleted there, edited here: survives", {ag(a, "1"), ag(b, "1b")}, {lo(a, "2", 300), lo(b, "1b")},
        {re(b, "1b")}, {QStringLiteral("Upload Book/书/第1章.txt if none")});
    row("deleted on both", {ag(a, "1"), ag(b, "1b")}, {lo(b, "1b")}, {re(b, "1b")},
        {QStringLiteral("Forget Book/书/第1章.txt")});

    // First sync between two non-empty sides: a union, nothing deleted.
    row("first sync: union", {}, {lo(a, "1"), lo(b, "2")}, {re(b, "2"), re(QStringLiteral("Book/书/第3章.txt"), "3")},
        {QStringLiteral("Upload Book/书/第1章.txt if none"), QStringLiteral("Agree Book/书/第2章.txt"),
         QStringLiteral("Download Book/书/第3章.txt if none")});
    row("first sync: different bytes kept both", {}, {lo(a, "1")}, {re(a, "2")},
        {QStringLiteral(
            "KeepBoth Book/书/第1章.txt > Book/书/第1章（另一台电脑的版本 2026-12-14 15时30分）.txt if t-2")});
    row("first sync: target empty", {}, {lo(a, "1")}, {}, {QStringLiteral("Upload Book/书/第1章.txt if none")});
    row("first sync: this computer empty", {}, {}, {re(a, "1")},
        {QStringLiteral("Download Book/书/第1章.txt if none")});

    // Renames by other programs: paired by bytes, one move, no delete.
    row("renamed here", {ag(a, "1"), ag(b, "1b")}, {lo(QStringLiteral("Book/书/楔子.txt"), "1"), lo(b, "1b")},
        {re(a, "1"), re(b, "1b")}, {QStringLiteral("MoveRemote Book/书/第1章.txt > Book/书/楔子.txt if t-1")});
    row("renamed there", {ag(a, "1"), ag(b, "1b")}, {look(a, 100), lo(b, "1b")},
        {re(QStringLiteral("Book/书/楔子.txt"), "1"), re(b, "1b")},
        {QStringLiteral("MoveLocal Book/书/第1章.txt > Book/书/楔子.txt if 1")});
    // Two empty chapters share their bytes: which went where cannot be told, so no pairing.
    row("renames that cannot be told apart", {ag(a, "0"), ag(b, "0"), ag(QStringLiteral("Book/书/x.txt"), "x")},
        {lo(QStringLiteral("Book/书/新1.txt"), "0"), lo(QStringLiteral("Book/书/新2.txt"), "0"),
         lo(QStringLiteral("Book/书/x.txt"), "x")},
        {re(a, "0"), re(b, "0"), re(QStringLiteral("Book/书/x.txt"), "x")},
        {QStringLiteral("Upload Book/书/新1.txt if none"), QStringLiteral("Upload Book/书/新2.txt if none")},
        {QStringLiteral("DeleteRemote Book/书/第1章.txt if t-0"),
         QStringLiteral("DeleteRemote Book/书/第2章.txt if t-0")});

    // Many deletes wait for a yes: more than 10 chapters, or more than a fifth of a book.
    {
        std::vector<Agreed> agreed;
        std::vector<LocalFile> local;
        std::vector<RemoteFile> remote;
        QStringList held;
        for (int n = 1; n <= 100; ++n) {
            const QString p = chapter(n % 10, n);
            agreed.push_back(ag(p, "h"));
            remote.push_back(re(p, "h"));
            if (n <= 11) held << QStringLiteral("DeleteRemote %1 if t-h").arg(p);
            else local.push_back(lo(p, "h", 100));
        }
        std::sort(held.begin(), held.end());
        row("eleven chapters deleted: asks", agreed, local, remote, {}, held);
        local.push_back(lo(chapter(11 % 10, 11), "h"));
        held.removeIf([](const QString& s) { return s.contains(QStringLiteral("第11章")); });
        row("ten chapters deleted over ten books", agreed, local, remote, held);
    }
    row("a quarter of a book: asks",
        {ag(chapter(1, 1), "1"), ag(chapter(1, 2), "2"), ag(chapter(1, 3), "3"), ag(chapter(1, 4), "4")},
        {lo(chapter(1, 2), "2"), lo(chapter(1, 3), "3"), lo(chapter(1, 4), "4")},
        {re(chapter(1, 1), "1"), re(chapter(1, 2), "2"), re(chapter(1, 3), "3"), re(chapter(1, 4), "4")}, {},
        {QStringLiteral("DeleteRemote Book/书1/第1章.txt if t-1")}, false);
    row("a fifth of a book: goes",
        {ag(chapter(1, 1), "1"), ag(chapter(1, 2), "2"), ag(chapter(1, 3), "3"), ag(chapter(1, 4), "4"),
         ag(chapter(1, 5), "5")},
        {lo(chapter(1, 2), "2"), lo(chapter(1, 3), "3"), lo(chapter(1, 4), "4"), lo(chapter(1, 5), "5")},
        {re(chapter(1, 1), "1"), re(chapter(1, 2), "2"), re(chapter(1, 3), "3"), re(chapter(1, 4), "4"),
         re(chapter(1, 5), "5")},
        {QStringLiteral("DeleteRemote Book/书1/第1章.txt if t-1")}, {}, false);

    // Stops: nothing at all is done.
    auto stop = [&](const char* name, Refusal why, std::function<void(PlanInput&)> change) {
        Case c;
        c.input.agreed = {ag(a, "1"), ag(b, "1b")};
        c.input.local = {lo(b, "1b")};
        c.input.remote = {re(a, "1"), re(b, "1b")};
        c.input.now = kNow;
        change(c.input);
        c.refusal = why;
        QTest::newRow(name) << c;
    };
    stop("listing failed or cut short", Refusal::ListingFailed, [](PlanInput& in) {
        in.remoteComplete = false;
        in.remote.pop_back();
    });
    stop("identity unreadable", Refusal::ListingFailed, [](PlanInput& in) { in.identity = Identity::Unreadable; });
    stop("another library", Refusal::OtherLibrary, [](PlanInput& in) { in.identity = Identity::Different; });
    stop("target emptied", Refusal::TargetEmptied, [](PlanInput& in) { in.remote.clear(); });
    stop("target lost its identity", Refusal::TargetEmptied, [](PlanInput& in) { in.identity = Identity::Missing; });
    stop("shelves here gone", Refusal::LocalEmptied, [](PlanInput& in) { in.local.clear(); });
    stop("a folder here unreadable", Refusal::LocalScanFailed, [](PlanInput& in) { in.localComplete = false; });
    // Another library refuses on a first sync too; a target without identity may be claimed.
    {
        Case c;
        c.input.local = {lo(a, "1")};
        c.input.identity = Identity::Different;
        c.refusal = Refusal::OtherLibrary;
        QTest::newRow("another library at the first sync") << c;
    }
}

void TestPlan::rules()
{
    QFETCH(Case, c);
    const Plan p = plan(c.input);
    QCOMPARE(p.refusal, c.refusal);
    if (c.refusal != Refusal::None) {
        QVERIFY(!p.refusalReason.isEmpty());
        QVERIFY(p.actions.empty());
        QVERIFY(p.heldDeletes.empty());
        return;
    }
    QCOMPARE(render(p.actions), c.actions);
    QCOMPARE(render(p.heldDeletes), c.held);

    // Confirmed, the held deletes go with the rest.
    if (!c.held.isEmpty()) {
        PlanInput yes = c.input;
        yes.deletesConfirmed = true;
        const Plan all = plan(yes);
        QVERIFY(all.heldDeletes.empty());
        QStringList expected = c.actions + c.held;
        QStringList got = render(all.actions);
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        QCOMPARE(got, expected);
    }
}

void TestPlan::keptCopyNamedAsTheProgramNamesThem()
{
    QCOMPARE(otherComputerLabel(QStringLiteral("书房"), kNow),
             QStringLiteral("另一台电脑的版本 书房 2026-12-14 15时30分"));
    QCOMPARE(otherComputerLabel(QStringLiteral("  "), kNow), QStringLiteral("另一台电脑的版本 2026-12-14 15时30分"));
    // A name near the limit is shortened, never made longer than a file name may be.
    PlanInput in;
    in.now = kNow;
    const QString longName = QStringLiteral("Book/书/") + QString(80, QChar(0x957F)) + QStringLiteral(".txt");
    in.local = {lo(longName, "1")};
    in.remote = {re(longName, "2", QStringLiteral("书房"))};
    const Plan p = plan(in);
    QCOMPARE(p.actions.size(), size_t(1));
    const QString aside = p.actions.front().aside;
    QVERIFY(aside.startsWith(QStringLiteral("Book/书/长长")));
    QVERIFY(aside.endsWith(QStringLiteral("（另一台电脑的版本 书房 2026-12-14 15时30分）.txt")));
    QVERIFY(aside.mid(aside.lastIndexOf(QLatin1Char('/')) + 1).toUtf8().size() <= 200);
}

void TestPlan::keptCopyNamesNeverClash()
{
    // A copy of the same minute exists already (on the target), and two chapters of one folder
    // conflict at once: each copy gets a name of its own.
    PlanInput in;
    in.now = kNow;
    const QString a = QStringLiteral("Book/书/第1章.txt");
    const QString taken = QStringLiteral("Book/书/第1章（另一台电脑的版本 2026-12-14 15时30分）.txt");
    in.local = {lo(a, "1")};
    in.remote = {re(a, "2"), re(taken, "9")};
    const Plan p = plan(in);
    QStringList asides;
    for (const Action& x : p.actions)
        if (x.step == Step::KeepBoth) asides << x.aside;
    QCOMPARE(asides, QStringList{QStringLiteral("Book/书/第1章（另一台电脑的版本 2026-12-14 15时30分 2）.txt")});
}

void TestPlan::actionsCarryWhatTheyMove()
{
    // The engine checks each transfer against these: the bytes meant, the target's file replaced.
    PlanInput in;
    in.now = kNow;
    const QString a = QStringLiteral("Data/人物/林.txt");
    in.agreed = {ag(a, "1")};
    in.local = {lo(a, "2", 300)};
    in.remote = {re(a, "3")};
    const Plan p = plan(in);
    QCOMPARE(p.actions.size(), size_t(1));
    const Action& k = p.actions.front();
    QCOMPARE(k.step, Step::KeepBoth);
    QCOMPARE(k.hash, QByteArray("2"));
    QCOMPARE(k.expectHash, QByteArray("2"));
    QCOMPARE(k.remoteHash, QByteArray("3"));
    QCOMPARE(k.expectTag, QStringLiteral("t-3"));
    QVERIFY(!k.reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestPlan)
#include "test_plan.moc"
