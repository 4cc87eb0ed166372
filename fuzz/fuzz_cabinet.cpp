// Expanding any bytes as a downloaded phrase library. Each input goes through the program's own
// install (saved as "late.cab" in an application folder, category files expanded into "late"), and
// through a plain expansion of every entry into a folder of its own. Nothing may crash or hang;
// nothing may appear anywhere but directly inside the target folder, and only as a plain file under
// a name that passed the checks; a failure leaves the target empty; a success reports exactly the
// files that are there.
#include "phrases/cabinet.h"
#include "phrases/phraseinstall.h"
#include "support/foldertree.h"
#include "toolkit/appfolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// One folder for the whole run, under TMPDIR (scripts/fuzz.sh puts that in memory).
// root/app is the application folder, root/plain/box the plain expansion's target; root/outside
// holds a file that must stay as it is.
struct Place {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qh-fuzz-cabinet-XXXXXX")};
    QString root;
    Place()
    {
        root = dir.path();
        QFile sentinel(root + QStringLiteral("/outside/keep"));
        if (!dir.isValid() || !QDir(root).mkpath(QStringLiteral("outside")) || !sentinel.open(QIODevice::WriteOnly)
            || sentinel.write("keep") != 4) {
            std::fprintf(stderr, "cabinet: no temporary folder\n");
            std::exit(1);
        }
    }
    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }
};

Place& place()
{
    static Place p;
    return p;
}

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "cabinet: %s\n", qPrintable(what));
    std::abort();
}

void checkTarget(const QString& target, const FileResult& result, const QStringList& written, const char* which)
{
    const QStringList inside = folderTree(target);
    if (!result) {
        if (!inside.isEmpty())
            fail(QStringLiteral("%1 failed (%2) but left %3").arg(which, result.error, inside.join(u' ')));
        return;
    }
    QStringList names = written;
    names.sort();
    if (names != inside)
        fail(QStringLiteral("%1 reports %2 but wrote %3").arg(which, names.join(u' '), inside.join(u' ')));
    if (QSet<QString>(names.begin(), names.end()).size() != names.size())
        fail(QStringLiteral("%1 reports a name twice").arg(which));
    for (const QString& name : names) {
        if (Cabinet::confinedEntryName(name) != name)
            fail(QStringLiteral("%1 wrote the unchecked name %2").arg(which, name));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Place& p = place();
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* sub : {"app", "plain"}) {
        QDir(p.path(QLatin1String(sub))).removeRecursively();
        QDir(p.root).mkpath(QLatin1String(sub));
    }
    QDir(p.root).mkpath(QStringLiteral("plain/box"));

    // The program's own install into a fresh application folder.
    const AppFolder app(p.path(QStringLiteral("app")));
    QStringList written;
    const FileResult installed = installPhraseLibrary(app, body, &written);
    checkTarget(app.path(kPhraseFolderName), installed, written, "install");
    for (const QString& name : written) {
        if (!Cabinet::isCategoryFileName(name)) fail(QStringLiteral("install took %1, no category file").arg(name));
    }
    QStringList appTree = folderTree(app.root());
    appTree.removeAll(QStringLiteral("late.cab"));
    appTree.removeAll(QStringLiteral("late/"));
    for (const QString& name : written) appTree.removeAll(QStringLiteral("late/") + name);
    if (!appTree.isEmpty()) fail(QStringLiteral("install left %1 in the application folder").arg(appTree.join(u' ')));

    // Every entry, whatever its name, into a folder that already exists.
    const FileResult plain =
        expandCabinet(app.path(kPhraseCabinetName), p.path(QStringLiteral("plain/box")), {}, &written);
    checkTarget(p.path(QStringLiteral("plain/box")), plain, written, "expansion");
    if (folderTree(p.path(QStringLiteral("plain"))).filter(QRegularExpression(QStringLiteral("^[^/]+/?$")))
        != QStringList{QStringLiteral("box/")})
        fail(QStringLiteral("expansion left something beside its target"));

    const QStringList outside = folderTree(p.path(QStringLiteral("outside")));
    QFile sentinel(p.path(QStringLiteral("outside/keep")));
    if (outside != QStringList{QStringLiteral("keep")} || !sentinel.open(QIODevice::ReadOnly)
        || sentinel.readAll() != "keep")
        fail(QStringLiteral("something was written outside the targets"));
    QStringList top = folderTree(p.root).filter(QRegularExpression(QStringLiteral("^[^/]+/?$")));
    if (top != QStringList{QStringLiteral("app/"), QStringLiteral("outside/"), QStringLiteral("plain/")})
        fail(QStringLiteral("something was written beside the folders: %1").arg(top.join(u' ')));
    return 0;
}
