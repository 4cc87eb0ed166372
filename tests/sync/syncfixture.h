#pragma once
// What the sync tests share: a computer (an application folder with its own sync state and what
// its window would answer), the files of a folder as bytes, the failures of a run in words; the
// real servers they sync through are in support/davservers.h.
#include "support/davservers.h"
#include "support/testfolder.h"
#include "sync/davtarget.h"
#include "sync/engine.h"
#include "sync/syncstate.h"

#include <QDirIterator>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

namespace SyncTest {

// What the window would answer: chapters with typing not yet saved, and what was handed over.
struct RecordingGuard : Sync::LocalGuard {
    std::set<QString> typing;
    std::vector<std::pair<QString, QByteArray>> kept;
    QStringList writes, deletes;
    bool mayReplace(const QString& path) override { return !typing.count(path); }
    bool aboutToReplace(const QString& path, const QByteArray& bytes) override
    {
        kept.emplace_back(path, bytes);
        return true;
    }
    void written(const QString& path) override { writes << path; }
    void moved(const QString& from, const QString& to) override { writes << from + QStringLiteral(" > ") + to; }
    void deleted(const QString& path) override { deletes << path; }
};

inline int g_connections = 0;

// One computer: an application folder, its sync state and its window's answers.
struct Computer {
    TestFolder folder;
    std::unique_ptr<Sync::SyncState> state;
    RecordingGuard guard;
    // Its days of writing, kept on the target when daysId is set.
    QString daysId;
    QByteArray days;
    Computer()
    {
        state = std::make_unique<Sync::SyncState>(folder.path(Sync::SyncState::fileName()),
                                                  QStringLiteral("sync-%1").arg(++g_connections));
        if (!state->open()) qFatal("state");
    }
    Sync::Report sync(Sync::Target& target, bool deletesConfirmed = false)
    {
        Sync::Engine engine(folder.root(), *state, target, &guard);
        if (!daysId.isEmpty()) engine.setDays(daysId, days);
        return engine.run(deletesConfirmed);
    }
    // The program starts again: what it kept only while running is gone, sync.db stays.
    void restart()
    {
        state.reset();
        state = std::make_unique<Sync::SyncState>(folder.path(Sync::SyncState::fileName()),
                                                  QStringLiteral("sync-%1").arg(++g_connections));
        if (!state->open()) qFatal("state");
    }
    QString path(const QString& relative) const { return folder.path(relative); }
};

// Every file below the synced folders with its bytes, by relative path as bytes.
inline std::map<QByteArray, QByteArray> filesOf(const QString& root)
{
    std::map<QByteArray, QByteArray> out;
    for (const QString& top : Sync::syncedFolders()) {
        QDirIterator it(root + QLatin1Char('/') + top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                out[QFile::encodeName(p).mid(QFile::encodeName(root).size() + 1)] = f.readAll();
        }
    }
    return out;
}

// What went wrong in a run, in words; empty when nothing did.
inline QString fails(const Sync::Report& r)
{
    QStringList out;
    if (r.refusal != Sync::Refusal::None) out << r.refusalReason;
    if (!r.error.isEmpty()) out << r.error;
    for (const Sync::Done& d : r.steps)
        if (!d.ok && d.action.step != Sync::Step::Skip) out << d.action.path + QStringLiteral(": ") + d.reason;
    return out.join(QLatin1Char('\n'));
}

// Two computers in step through the proxy: ten chapters in two volumes, listed in pages of three.
struct ThroughProxy {
    Proxy proxy;
    Computer a, b;
    std::unique_ptr<Sync::DavTarget> ta, tb;
};

// upstream: the server's port; path: the library's folder there, made already.
inline std::unique_ptr<ThroughProxy> inStep(quint16 upstream, const QString& path,
                                            Sync::DavTarget::PutMode mode = Sync::DavTarget::PutMode::Direct)
{
    auto s = std::make_unique<ThroughProxy>();
    if (!s->proxy.start(upstream)) return nullptr;
    s->proxy.set(R"({"page_size": 3})");
    for (int n = 1; n <= 10; ++n)
        s->a.folder.write(QStringLiteral("Book/书/卷%1/第%2章.txt").arg(n % 2 + 1).arg(n),
                          gbk(QStringLiteral("第%1章的字。\r\n").arg(n)));
    auto make = [&] {
        auto t = std::make_unique<Sync::DavTarget>(
            Sync::DavAccount{s->proxy.url(path), QStringLiteral("author"), QStringLiteral("secret")});
        t->setLongestWait(5);
        t->setPutMode(mode);
        return t;
    };
    s->ta = make();
    s->tb = make();
    if (!fails(s->a.sync(*s->ta)).isEmpty() || !fails(s->b.sync(*s->tb)).isEmpty()) return nullptr;
    // Each program starts again: its first sync lists the target whole, whatever the stamp says.
    s->a.restart();
    s->b.restart();
    return s;
}

} // namespace SyncTest
