// Two computers (two application folders) syncing through one backup folder, with real files:
// the book of chapters in the forms real files take arrives byte for byte both ways, an edit
// travels with the old version handed to the history, both edited keeps both, a delete never wins
// over an edit, typing in progress is never written over, and a target emptied or holding another
// library is refused.
#include "sync/foldertarget.h"
#include "syncfixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <set>

using namespace Sync;
using namespace SyncTest;

namespace {

// A target where another computer writes a file just before this one's first write reaches it.
struct RacedTarget : Target {
    FolderTarget& inner;
    QString path;
    QByteArray theirs;
    bool raced = false;
    RacedTarget(FolderTarget& t, QString p, QByteArray bytes) : inner(t), path(std::move(p)), theirs(std::move(bytes))
    {}
    QString address() const override { return inner.address(); }
    std::optional<QString> identity(Outcome* o) override { return inner.identity(o); }
    Outcome setIdentity(const QString& id) override { return inner.setIdentity(id); }
    Listing list() override { return inner.list(); }
    std::optional<QByteArray> get(const QString& p, QString* tag, Outcome* o) override { return inner.get(p, tag, o); }
    Outcome put(const QString& p, const QByteArray& bytes, const QString& expectTag, QString* tag) override
    {
        if (!raced) {
            raced = true;
            QFile f(inner.address() + QLatin1Char('/') + path);
            if (f.open(QIODevice::WriteOnly)) f.write(theirs);
        }
        return inner.put(p, bytes, expectTag, tag);
    }
    Outcome remove(const QString& p, const QString& expectTag) override { return inner.remove(p, expectTag); }
    Outcome move(const QString& from, const QString& to, const QString& expectTag, QString* tag) override
    {
        return inner.move(from, to, expectTag, tag);
    }
    Outcome moveEntry(const QString& from, const QString& to, bool folder) override
    {
        return inner.moveEntry(from, to, folder);
    }
};

const QString kCh1 = QStringLiteral("Book/真实书稿/卷一/01 普通章节.txt");
const QString kCh6 = QStringLiteral("Book/真实书稿/卷一/06 含无法解码的字节.txt");
const QString kCh7 = QStringLiteral("Book/真实书稿/卷一/07 UTF-16LE.txt");
} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstSyncByteExactBothWays();
    void editTravelsWithOldVersionKept();
    void bothEditedKeepsBoth();
    void deleteNeverWinsOverEdit();
    void deleteTravelsToTheTrash();
    void typingIsNeverWrittenOver();
    void emptiedOrOtherLibraryRefused();
    void manyDeletesWaitForYes();
    void renameInProgramIsOneMove();
    void renameHereEditThere();
    void changeBetweenListingAndUploadLosesNothing();
    void daysOfEachComputerTravel();

private:
    // Two computers that synced the real book once.
    void twoInStep();
    std::unique_ptr<Computer> m_a, m_b;
    std::unique_ptr<TestFolder> m_target;
    std::unique_ptr<FolderTarget> m_t;
    std::unique_ptr<TestFolder> m_desk; // last made: deleted files go to its trash
    bool m_ready = false;
};

void TestEngine::init()
{
    m_ready = false;
    m_a = std::make_unique<Computer>();
    m_b = std::make_unique<Computer>();
    m_target = std::make_unique<TestFolder>();
    m_t = std::make_unique<FolderTarget>(m_target->path(QStringLiteral("备份")));
    QVERIFY(QDir().mkpath(m_t->address()));
    m_desk = std::make_unique<TestFolder>();
}

void TestEngine::twoInStep()
{
    const QString script = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (!QFileInfo::exists(script)) QSKIP("the script that makes the book of real manuscripts is not here");
    // Made once, copied as bytes (names in code page 936 included) for each test.
    static QTemporaryDir made;
    static const bool ready = QProcess::execute(QStringLiteral("python3"), {script, made.path()}) == 0;
    QVERIFY(ready);
    QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                               {QStringLiteral("-a"), made.path() + QStringLiteral("/Book"), m_a->folder.root()}),
             0);
    m_a->folder.write(QStringLiteral("late/问候.txt"), gbk(QStringLiteral("你好\r\n")));
    Report r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    m_ready = true;
}

void TestEngine::firstSyncByteExactBothWays()
{
    twoInStep();
    if (!m_ready) return;
    auto a = filesOf(m_a->folder.root());
    // The code page 936 volume stays on its computer; everything else is on the target and the
    // other computer byte for byte.
    std::erase_if(a, [](const auto& kv) { return QString::fromUtf8(kv.first).toUtf8() != kv.first; });
    QVERIFY(a.size() >= 19);
    QCOMPARE(filesOf(m_b->folder.root()), a);
    QCOMPARE(filesOf(m_t->address()), a);
    QVERIFY(QFileInfo::exists(m_t->address() + QStringLiteral("/.qinghe-sync/library")));

    // The other way: a chapter written on the second computer reaches the first exactly.
    const QByteArray bytes =
        QByteArray("\xff\xfe", 2) + QStringLiteral("新章😀\r\n").toUtf8() + QByteArray("\x81\x7f\xfe", 3);
    m_b->folder.write(QStringLiteral("Book/真实书稿/卷一/20 新章.txt"), bytes);
    Report r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(m_a->folder.read(QStringLiteral("Book/真实书稿/卷一/20 新章.txt")), bytes);

    // Nothing changed: nothing moves, nothing is read.
    r = m_a->sync(*m_t);
    QVERIFY(r.steps.empty());
    QCOMPARE(r.localRead + r.remoteRead, 0);
    r = m_b->sync(*m_t);
    QVERIFY(r.steps.empty());
    QCOMPARE(r.localRead + r.remoteRead, 0);
    // A file touched without a change is read once, found equal, and not read again.
    QFile touched(m_b->path(kCh7));
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    touched.close();
    r = m_b->sync(*m_t);
    QCOMPARE(r.localRead, 1);
    QCOMPARE(r.remoteRead, 0);
    QCOMPARE(r.steps.size(), size_t(1));
    QCOMPARE(r.steps[0].action.step, Step::Agree);
    QCOMPARE(m_b->sync(*m_t).localRead, 0);
    // The left-out volume is reported each time.
    QCOMPARE(m_a->sync(*m_t).leftOut.size(), size_t(1));
}

void TestEngine::editTravelsWithOldVersionKept()
{
    twoInStep();
    if (!m_ready) return;
    const QByteArray old = m_a->folder.read(kCh6);
    const QByteArray edited = old + QByteArray("\x81\x7f", 2) + gbk(QStringLiteral("又写了一句。\r\n"));
    m_b->folder.write(kCh6, edited);
    Report r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(r.steps.size(), size_t(1));
    QCOMPARE(r.steps[0].action.step, Step::Upload);
    m_a->guard.kept.clear();
    r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(m_a->folder.read(kCh6), edited);
    // The version it replaced went to the history first.
    QCOMPARE(m_a->guard.kept.size(), size_t(1));
    QCOMPARE(m_a->guard.kept[0].first, m_a->path(kCh6));
    QCOMPARE(m_a->guard.kept[0].second, old);
    QVERIFY(m_a->guard.writes.contains(m_a->path(kCh6)));
}

void TestEngine::bothEditedKeepsBoth()
{
    twoInStep();
    if (!m_ready) return;
    const QByteArray aText = m_a->folder.read(kCh7) + QByteArray("A\0", 2);
    const QByteArray bText = m_b->folder.read(kCh7) + QByteArray("B\0", 2);
    m_a->folder.write(kCh7, aText);
    m_b->folder.write(kCh7, bText);
    // The computers' clocks three hours apart: the first one's file looks newer; nothing cares.
    QFile fa(m_a->path(kCh7));
    QVERIFY(fa.open(QIODevice::ReadWrite));
    QVERIFY(fa.setFileTime(QDateTime::currentDateTime().addSecs(3 * 3600), QFileDevice::FileModificationTime));
    fa.close();

    QVERIFY(fails(m_a->sync(*m_t)).isEmpty());
    Report r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(r.steps.size(), size_t(1));
    QCOMPARE(r.steps[0].action.step, Step::KeepBoth);
    const QString aside = r.steps[0].action.aside;
    QVERIFY(aside.startsWith(QStringLiteral("Book/真实书稿/卷一/07 UTF-16LE（另一台电脑的版本 ")));
    QVERIFY(fails(m_a->sync(*m_t)).isEmpty());
    QVERIFY(fails(m_b->sync(*m_t)).isEmpty());
    // Both versions on both computers and the target, nothing lost.
    for (const QString& root : {m_a->folder.root(), m_b->folder.root(), m_t->address()}) {
        QFile main(root + QLatin1Char('/') + kCh7), copy(root + QLatin1Char('/') + aside);
        QVERIFY(main.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        QCOMPARE(main.readAll(), bText);
        QCOMPARE(copy.readAll(), aText);
    }
    QVERIFY(m_a->sync(*m_t).steps.empty());
    QVERIFY(m_b->sync(*m_t).steps.empty());
}

void TestEngine::deleteNeverWinsOverEdit()
{
    twoInStep();
    if (!m_ready) return;
    const QByteArray edited = m_b->folder.read(kCh1) + gbk(QStringLiteral("补一段。\r\n"));
    // Deleted here, edited there, the edit synced first.
    QVERIFY(QFile::remove(m_a->path(kCh1)));
    m_b->folder.write(kCh1, edited);
    QVERIFY(fails(m_b->sync(*m_t)).isEmpty());
    Report r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(m_a->folder.read(kCh1), edited);

    // Deleted here and synced first, edited there.
    const QByteArray again = edited + gbk(QStringLiteral("再补。\r\n"));
    QVERIFY(QFile::remove(m_a->path(kCh6)));
    QVERIFY(fails(m_a->sync(*m_t)).isEmpty());
    QVERIFY(!QFileInfo::exists(m_t->address() + QLatin1Char('/') + kCh6));
    m_b->folder.write(kCh6, again);
    r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(fails(m_a->sync(*m_t)).isEmpty());
    QCOMPARE(m_a->folder.read(kCh6), again);
    QCOMPARE(m_b->folder.read(kCh6), again);
}

void TestEngine::deleteTravelsToTheTrash()
{
    twoInStep();
    if (!m_ready) return;
    const QByteArray old = m_b->folder.read(kCh1);
    QVERIFY(QFile::remove(m_a->path(kCh1)));
    QVERIFY(fails(m_a->sync(*m_t)).isEmpty());
    // The target's copy went to the trash, not away.
    QCOMPARE(m_desk->read(QStringLiteral(".xdg-data/Trash/files/01 普通章节.txt")), old);
    Report r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(!QFileInfo::exists(m_b->path(kCh1)));
    QCOMPARE(m_b->guard.deletes, QStringList{m_b->path(kCh1)});
    QCOMPARE(m_b->guard.kept.back().second, old);
    // Both copies are in the trash: the target's and the second computer's.
    const QDir trash(m_desk->path(QStringLiteral(".xdg-data/Trash/files")));
    int copies = 0;
    for (const QString& name : trash.entryList(QDir::Files))
        copies += m_desk->read(QStringLiteral(".xdg-data/Trash/files/") + name) == old;
    QCOMPARE(copies, 2);
}

void TestEngine::typingIsNeverWrittenOver()
{
    twoInStep();
    if (!m_ready) return;
    const QByteArray edited = m_b->folder.read(kCh1) + gbk(QStringLiteral("另一台写的。\r\n"));
    m_b->folder.write(kCh1, edited);
    QVERIFY(fails(m_b->sync(*m_t)).isEmpty());
    const QByteArray before = m_a->folder.read(kCh1);
    m_a->guard.typing.insert(m_a->path(kCh1));
    Report r = m_a->sync(*m_t);
    QCOMPARE(r.failed(), 1);
    QCOMPARE(m_a->folder.read(kCh1), before);
    // Once saved (here: unchanged), the next sync brings it.
    m_a->guard.typing.clear();
    r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(m_a->folder.read(kCh1), edited);
}

void TestEngine::emptiedOrOtherLibraryRefused()
{
    twoInStep();
    if (!m_ready) return;
    const auto before = filesOf(m_a->folder.root());
    // The backup folder emptied (identity and all).
    QVERIFY(QDir(m_t->address()).removeRecursively());
    QVERIFY(QDir().mkpath(m_t->address()));
    Report r = m_a->sync(*m_t);
    QCOMPARE(r.refusal, Refusal::TargetEmptied);
    QVERIFY(r.steps.empty());
    QCOMPARE(filesOf(m_a->folder.root()), before);

    // Another library in its place: another computer's first sync made it.
    Computer other;
    other.folder.write(QStringLiteral("Book/别的书/第1章.txt"), "x");
    QVERIFY(fails(other.sync(*m_t)).isEmpty());
    r = m_a->sync(*m_t);
    QCOMPARE(r.refusal, Refusal::OtherLibrary);
    QVERIFY(r.steps.empty());
    QCOMPARE(filesOf(m_a->folder.root()), before);
    QVERIFY(!QFileInfo::exists(m_t->address() + QLatin1Char('/') + kCh1));
}

void TestEngine::manyDeletesWaitForYes()
{
    twoInStep();
    if (!m_ready) return;
    QVERIFY(QDir(m_a->path(QStringLiteral("Book/真实书稿/卷二"))).removeRecursively());
    Report r = m_a->sync(*m_t);
    QVERIFY(r.steps.empty());
    QVERIFY(r.heldDeletes.size() >= 4);
    QVERIFY(QFileInfo::exists(m_t->address() + QStringLiteral("/Book/真实书稿/卷二/13 引号诗句分隔线.txt")));
    r = m_a->sync(*m_t, true);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(!QFileInfo::exists(m_t->address() + QStringLiteral("/Book/真实书稿/卷二/13 引号诗句分隔线.txt")));
}

void TestEngine::renameInProgramIsOneMove()
{
    twoInStep();
    if (!m_ready) return;
    const QString from = QStringLiteral("Book/真实书稿/卷二");
    const QString to = QStringLiteral("Book/真实书稿/卷贰");
    const auto before = filesOf(m_a->folder.root());
    QVERIFY(QDir().rename(m_a->path(from), m_a->path(to)));
    QVERIFY(m_a->state->noteMove(from, to, true));
    Report r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    // One move on the target, nothing uploaded or deleted.
    QCOMPARE(r.steps.size(), size_t(1));
    QCOMPARE(r.steps[0].action.step, Step::MoveRemote);
    QVERIFY(!QFileInfo::exists(m_t->address() + QLatin1Char('/') + from));
    QVERIFY(r.heldDeletes.empty());
    // The other computer moves its files the same way: no delete, no question.
    r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(r.heldDeletes.empty());
    for (const Done& d : r.steps) QCOMPARE(d.action.step, Step::MoveLocal);
    auto a = filesOf(m_a->folder.root());
    std::erase_if(a, [](const auto& kv) { return QString::fromUtf8(kv.first).toUtf8() != kv.first; });
    QCOMPARE(filesOf(m_b->folder.root()), a);
    QCOMPARE(a.size(), size_t(19));
    // The volume's old folder went with its last file; the book stays.
    QVERIFY(!QFileInfo::exists(m_b->path(from)));
    QVERIFY(QFileInfo(m_b->path(QStringLiteral("Book/真实书稿"))).isDir());
    QVERIFY(m_a->sync(*m_t).steps.empty());
    QVERIFY(m_b->sync(*m_t).steps.empty());
}

void TestEngine::renameHereEditThere()
{
    twoInStep();
    if (!m_ready) return;
    const QString renamed = QStringLiteral("Book/真实书稿/卷一/01 楔子.txt");
    const QByteArray edited = m_b->folder.read(kCh1) + gbk(QStringLiteral("另一台加的。\r\n"));
    QVERIFY(QFile::rename(m_a->path(kCh1), m_a->path(renamed)));
    QVERIFY(m_a->state->noteMove(kCh1, renamed, false));
    m_b->folder.write(kCh1, edited);
    QVERIFY(fails(m_b->sync(*m_t)).isEmpty());
    Report r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(fails(m_b->sync(*m_t)).isEmpty());
    // One file, at the new name, with the edit, on both computers and the target.
    for (const QString& root : {m_a->folder.root(), m_b->folder.root(), m_t->address()}) {
        QVERIFY(!QFileInfo::exists(root + QLatin1Char('/') + kCh1));
        QFile f(root + QLatin1Char('/') + renamed);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), edited);
    }
    QVERIFY(m_a->sync(*m_t).steps.empty());
    QVERIFY(m_b->sync(*m_t).steps.empty());
}

void TestEngine::changeBetweenListingAndUploadLosesNothing()
{
    twoInStep();
    if (!m_ready) return;
    const QByteArray ours = m_a->folder.read(kCh1) + gbk(QStringLiteral("本机加的。\r\n"));
    const QByteArray theirs = m_a->folder.read(kCh1) + gbk(QStringLiteral("另一台刚传的，长一些。\r\n"));
    m_a->folder.write(kCh1, ours);
    RacedTarget raced(*m_t, kCh1, theirs);
    Report r = m_a->sync(raced);
    // The upload found the file changed since the listing: refused, the other's bytes stay.
    QCOMPARE(r.failed(), 1);
    QCOMPARE(m_target->read(QStringLiteral("备份/") + kCh1), theirs);
    QCOMPARE(m_a->folder.read(kCh1), ours);
    // The next sync plans again: both changed, both kept.
    r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(r.steps.size(), size_t(1));
    QCOMPARE(r.steps[0].action.step, Step::KeepBoth);
    QCOMPARE(m_a->folder.read(kCh1), ours);
    QCOMPARE(m_a->folder.read(r.steps[0].action.aside), theirs);
}

void TestEngine::daysOfEachComputerTravel()
{
    using Days = QList<QPair<QString, QByteArray>>;
    const QString folder = m_t->address() + QStringLiteral("/.qinghe-sync/days/");
    m_a->daysId = QStringLiteral("0a1b2c3d");
    m_a->days = "书房的每日字数\n";
    m_b->daysId = QStringLiteral("4e5f6a7b");
    m_b->days = "笔记本的每日字数\n";
    m_a->folder.write(QStringLiteral("Book/书/一.txt"), "一");
    Report r = m_a->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(r.otherDays.value_or(Days{{"?", "?"}}), Days{});
    r = m_b->sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(r.otherDays.value_or(Days{}), (Days{{m_a->daysId, m_a->days}}));
    // A file each, as plain text beside the library, never among the chapters.
    QFile a(folder + m_a->daysId + QStringLiteral(".txt")), b(folder + m_b->daysId + QStringLiteral(".txt"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), m_a->days);
    QCOMPARE(b.readAll(), m_b->days);
    QCOMPARE(filesOf(m_b->folder.root()).size(), size_t(1));

    // Written again only where the days changed; the other computer reads it at its next sync.
    m_a->days = "书房的每日字数，又写了一天\n";
    r = m_a->sync(*m_t);
    QCOMPARE(r.otherDays.value_or(Days{}), (Days{{m_b->daysId, m_b->days}}));
    r = m_b->sync(*m_t);
    QCOMPARE(r.otherDays.value_or(Days{}), (Days{{m_a->daysId, m_a->days}}));
    const QDateTime written = QFileInfo(folder + m_b->daysId + QStringLiteral(".txt")).lastModified();
    QVERIFY(m_b->sync(*m_t).steps.empty());
    QCOMPARE(QFileInfo(folder + m_b->daysId + QStringLiteral(".txt")).lastModified(), written);

    // A name that could lead elsewhere is never made a path.
    Computer c;
    c.daysId = QStringLiteral("../../Book/书/一");
    c.days = "不该写到这里\n";
    r = c.sync(*m_t);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(r.otherDays.value_or(Days{}).size(), 0);
    QCOMPARE(c.folder.read(QStringLiteral("Book/书/一.txt")), QByteArray("一"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
