// bench-libs: qh_shell qh_testsupport
// Setting cards. A keystroke through the real window on a chapter of 20,000 characters with 500
// cards, their names marked or the marks switched off: marking must cost the keystroke nothing
// worth measuring. And every appearance of 500 names across a shelf of 20,000 chapters (about
// 100 MB of code page 936 text, laid out as the book-search benchmark lays it), against
// `grep -F -c -f names` over the same files in the same run; target: at most 1.5 times grep's time
// ("ratio" counter).
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "cards/mentions.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kCards = 500;
constexpr int kChapters = 20000;
constexpr int kHanziPerChapter = 2500;

// 500 names of two or three characters, each once.
QStringList names()
{
    static QStringList out;
    if (out.isEmpty()) {
        QRandomGenerator random(500);
        while (out.size() < kCards) {
            const QString name = Codec::decodeGbk(randomHanzi(random, 2 + int(random.bounded(2))));
            if (!out.contains(name)) out.append(name);
        }
    }
    return out;
}

QList<Card> cards()
{
    QList<Card> out;
    for (const QString& n : names()) {
        Card c;
        c.name = n;
        c.kind = QStringLiteral("人物");
        out.append(c);
    }
    return out;
}

// The main window on a chapter of the book that has the cards, the focus in the text.
struct Rig {
    TestFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;

    Rig()
    {
        QRandomGenerator random(7);
        QString text;
        for (int p = 0; text.size() < 20000; ++p) {
            text += Codec::decodeGbk(randomHanzi(random, 100));
            text += names()[p % kCards] + QStringLiteral("\r\n");
        }
        folder.write(QStringLiteral("Book/长篇/第一章.txt"), gbk(text));
        for (const QString& n : names()) folder.write(QStringLiteral("Data/长篇/人物/%1.txt").arg(n), gbk(n));
        Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("长篇\\第一章"));
        w = std::make_unique<MainWindow>(folder.app(), prompts);
        w->load();
        w->show();
        w->activateWindow();
        WindowDriver::text1(*w)->setFocus();
        (void)QTest::qWaitForWindowExposed(w.get());
        settle();
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k, const QString& text = QString())
    {
        QTest::sendKeyEvent(QTest::Press, WindowDriver::text1(*w), k, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, WindowDriver::text1(*w), k, text, Qt::NoModifier);
        settle();
    }
};

Rig& rig()
{
    static std::unique_ptr<Rig> r;
    // The window goes while the application still lives.
    if (!r) qAddPostRoutine([] { r.reset(); });
    if (!r) r = std::make_unique<Rig>();
    return *r;
}

void KeystrokeWithCards(benchmark::State& state)
{
    Rig& r = rig();
    const bool on = state.range(0) != 0;
    QAction* marks = r.w->action(QStringLiteral("mCardMarks"));
    if (marks->isChecked() != on) marks->trigger();
    QTest::sendKeyEvent(QTest::Click, WindowDriver::text1(*r.w), Qt::Key_End, QString(), Qt::ControlModifier);
    // In a paragraph that holds a name: at its start every key moves the name's mark, at its end
    // (after the name) the marks stay where they are.
    QTest::sendKeyEvent(QTest::Click, WindowDriver::text1(*r.w), Qt::Key_Up, QString(), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, WindowDriver::text1(*r.w), state.range(1) ? Qt::Key_End : Qt::Key_Home, QString(),
                        Qt::NoModifier);
    Rig::settle();
    int keys = 0;
    for (auto _ : state) {
        r.key(Qt::Key_A, QStringLiteral("a"));
        r.key(Qt::Key_Backspace);
        keys += 2;
    }
    state.counters["keys"] = benchmark::Counter(keys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(KeystrokeWithCards)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"marks", "after_name"})
    ->Unit(benchmark::kMicrosecond);

struct Shelf {
    QTemporaryDir dir;
    QList<Works::ChapterRef> chapters;
    QString namesFile;
};

const Shelf& shelf()
{
    static std::unique_ptr<Shelf> s;
    if (!s) {
        s = std::make_unique<Shelf>();
        QRandomGenerator random(19);
        for (int c = 0; c < kChapters; ++c) {
            const QString folder =
                s->dir.path() + QStringLiteral("/Book/第%1部/第%2卷").arg(c / 2000 + 1).arg(c / 100 + 1);
            if (c % 100 == 0) QDir().mkpath(folder);
            QByteArray bytes;
            for (int p = 0; p < 25; ++p) {
                bytes += randomHanzi(random, kHanziPerChapter / 25);
                // A few names in most chapters, as a cast of characters would turn up.
                if (p % 5 == 0) bytes += Codec::encodeGbk(names()[int(random.bounded(kCards))]);
                bytes += "\r\n";
            }
            const QString path = folder + QStringLiteral("/第%1章.txt").arg(c + 1);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the shelf");
            s->chapters.append({path, QStringLiteral("第%1章").arg(c + 1)});
        }
        s->namesFile = s->dir.path() + QStringLiteral("/names.txt");
        QFile f(s->namesFile);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the names");
        f.write(Codec::encodeGbk(names().join(QStringLiteral("\r\n"))) + "\r\n");
    }
    return *s;
}

double grepMs(const Shelf& s)
{
    QProcess grep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    grep.setProcessEnvironment(env);
    grep.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    grep.start(QStringLiteral("grep"),
               {QStringLiteral("-r"), QStringLiteral("-F"), QStringLiteral("-c"), QStringLiteral("-f"), s.namesFile,
                QStringLiteral("--include=*.txt"), s.dir.path() + QStringLiteral("/Book")});
    if (!grep.waitForFinished(-1)) return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

void AppearancesOf500Names(benchmark::State& state)
{
    const Shelf& s = shelf();
    const QList<Card> list = cards();
    double grepTotal = 0, cardsTotal = 0, found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grepTotal += grepMs(s);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        BookMentions scan;
        QSignalSpy done(&scan, &BookMentions::finished);
        scan.start(list, s.chapters);
        done.wait(600000);
        cardsTotal += double(clock.nsecsElapsed()) / 1e6;
        found = 0;
        for (const Appearances& a : scan.perCard()) found += double(a.chapters.size());
    }
    const double n = double(state.iterations());
    state.counters["grep_ms"] = grepTotal / n;
    state.counters["cards_ms"] = cardsTotal / n;
    state.counters["ratio"] = grepTotal > 0 ? cardsTotal / grepTotal : 0;
    state.counters["chapter_mentions"] = found;
}
BENCHMARK(AppearancesOf500Names)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of one chapter's cost on one thread: reading and decoding it, and finding the names in
// its text.
void ChapterParts(benchmark::State& state)
{
    const Shelf& s = shelf();
    const bool match = state.range(0) != 0;
    const NameIndex index(cards());
    QList<QString> texts;
    for (int c = 0; c < 2000; ++c) texts.append(ChapterFile::read(s.chapters[c].path)->text);
    int c = 0;
    for (auto _ : state) {
        if (match) benchmark::DoNotOptimize(index.find(texts[c % 2000]));
        else benchmark::DoNotOptimize(ChapterFile::read(s.chapters[c % kChapters].path));
        ++c;
    }
}
BENCHMARK(ChapterParts)->Arg(0)->Arg(1)->ArgNames({"match"})->Unit(benchmark::kMicrosecond);
// What the card panel computes for the open chapter once the author pauses: the cards mentioned and
// the near names, for an ordinary chapter and one of 200,000 characters.
void ChapterFacts(benchmark::State& state)
{
    const QList<Card> list = cards();
    const NameIndex index(list);
    QRandomGenerator random(3);
    QString text;
    while (text.size() < state.range(0))
        text += Codec::decodeGbk(randomHanzi(random, 50)) + names()[text.size() % kCards];
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.count(text));
        benchmark::DoNotOptimize(nearNames(list, index, text));
    }
}
BENCHMARK(ChapterFacts)->Arg(20000)->Arg(200000)->ArgNames({"chars"})->Unit(benchmark::kMillisecond);
} // namespace

QH_WIDGET_BENCHMARK_MAIN();
