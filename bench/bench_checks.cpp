// bench-libs: qh_checks
// Checking the benchmark shelf (20,000 chapters, about 100 MB of code page 936 text) against 10,000
// words, as 检查全书 does it (read, decode, match, places with lines and context), against
// `grep -F -c -f words` over the same files, run in the same process so both see the same cache.
// Target: at most 1.5 times grep. And loading a list of 50,000 words: under 100 ms; of 500,000
// words (30 MB): under 2 s of CPU and 300 MB.
#include "bench/benchdata.h"
#include "checks/bookcheck.h"
#include "toolkit/codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {
constexpr int kChapters = 20000;
constexpr int kHanziPerChapter = 2500; // 5,000 bytes: 100 MB in all
constexpr int kWords = 10000;

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// Words of two to four characters from the same block as the text, so some are found.
QStringList words(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList out;
    while (out.size() < count) out.append(Codec::decodeGbk(randomHanzi(random, 2 + int(random.bounded(3)))));
    return out;
}

const QList<Works::ChapterRef>& shelf()
{
    static QList<Works::ChapterRef> chapters;
    if (chapters.isEmpty()) {
        QRandomGenerator random(19);
        for (int c = 0; c < kChapters; ++c) {
            const QString folder =
                dir().path() + QStringLiteral("/Book/第%1部/第%2卷").arg(c / 2000 + 1).arg(c / 100 + 1);
            if (c % 100 == 0) QDir().mkpath(folder);
            QByteArray bytes;
            for (int p = 0; p < 25; ++p) bytes += randomHanzi(random, kHanziPerChapter / 25) + "\r\n";
            const QString path = folder + QStringLiteral("/第%1章.txt").arg(c + 1);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the shelf");
            chapters.append({path, QStringLiteral("第%1章").arg(c + 1)});
        }
        QFile list(dir().path() + QStringLiteral("/words.txt"));
        if (!list.open(QIODevice::WriteOnly)) qFatal("cannot write the words");
        list.write(Codec::encodeGbk(words(kWords, 7).join(QLatin1Char('\n')) + QLatin1Char('\n')));
    }
    return chapters;
}

double grepSeconds()
{
    QProcess grep;
    grep.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        return env;
    }());
    grep.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    grep.start(QStringLiteral("grep"),
               {QStringLiteral("-F"), QStringLiteral("-c"), QStringLiteral("-r"), QStringLiteral("-f"),
                dir().path() + QStringLiteral("/words.txt"), dir().path() + QStringLiteral("/Book")});
    if (!grep.waitForFinished(600000)) qFatal("grep did not finish");
    return double(clock.nsecsElapsed()) / 1e9;
}

void CheckShelf(benchmark::State& state)
{
    const QList<Works::ChapterRef>& chapters = shelf();
    QString text;
    for (const QString& w : words(kWords, 7)) text += w + QLatin1Char('\n');
    const auto lists = CheckLists::fromTexts({{QStringLiteral("敏感词.txt"), text}});
    double places = 0, grep = 0, ours = 0;
    int runs = 0;
    for (auto _ : state) {
        BookCheck check;
        QEventLoop loop;
        qint64 found = 0;
        QObject::connect(&check, &BookCheck::found, &check, [&](const ChapterCheck& c) { found += c.places.size(); });
        QObject::connect(&check, &BookCheck::finished, &check, [&] { loop.quit(); });
        QElapsedTimer clock;
        clock.start();
        check.start(AppFolder(dir().path()), chapters, lists, {});
        loop.exec();
        ours += double(clock.nsecsElapsed()) / 1e9;
        places = double(found);
        state.PauseTiming();
        grep += grepSeconds();
        state.ResumeTiming();
        ++runs;
    }
    state.counters["places"] = places;
    state.counters["grep_s"] = grep / runs;
    state.counters["ratio_to_grep"] = ours / grep;
}
BENCHMARK(CheckShelf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A list of 50,000 words, read from its file and made into the matcher.
void LoadWords(benchmark::State& state)
{
    QTemporaryDir app;
    QDir().mkpath(app.path() + QStringLiteral("/checks"));
    QFile f(app.path() + QStringLiteral("/checks/敏感词.txt"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the list");
    const QStringList list = words(50000, 11);
    f.write(Codec::encodeGbk(list.join(QStringLiteral("\t禁止\r\n")) + QStringLiteral("\t禁止\r\n")));
    f.close();
    qsizetype loaded = 0;
    for (auto _ : state) loaded = CheckLists::load(AppFolder(app.path()))->words().size();
    if (loaded != 50000) state.SkipWithError("not every word was loaded");
    state.counters["words"] = double(loaded);
}
BENCHMARK(LoadWords)->Unit(benchmark::kMillisecond);

// A list of 500,000 words in 30 MB of code page 936 (words of 13 to 40 characters, each with a
// level), read and made into the matcher on a thread of its own as the window has it done. Target:
// at most 2 s of that thread's CPU, and at most 300 MB more memory at the peak.
void LoadLargeList(benchmark::State& state)
{
    constexpr int kLargeWords = 500000;
    QTemporaryDir app;
    QDir().mkpath(app.path() + QStringLiteral("/checks"));
    {
        // Written in pieces, so the list's text never stands in memory before it is read.
        QFile f(app.path() + QStringLiteral("/checks/敏感词-大.txt"));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the list");
        QRandomGenerator random(23);
        const QByteArray level = Codec::encodeGbk(QStringLiteral("\t禁止\r\n"));
        QByteArray piece;
        for (int i = 0; i < kLargeWords; ++i) {
            piece += randomHanzi(random, 13 + int(random.bounded(28))) + level;
            if (piece.size() > (1 << 20) || i + 1 == kLargeWords) {
                f.write(piece);
                piece.clear();
            }
        }
        state.counters["file_MB"] = double(f.size()) / 1e6;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    double cpu = 0, peak = 0, kept = 0, matcher = 0;
    qsizetype loaded = 0;
    for (auto _ : state) {
        if (!resetPeakResident()) state.SkipWithError("the peak of resident memory cannot be reset here");
        const qint64 before = residentKb();
        double seconds = 0;
        std::shared_ptr<const CheckLists> lists =
            QtConcurrent::run(&pool, [&] {
                timespec start{}, end{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
                auto made = CheckLists::load(AppFolder(app.path()));
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
                seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
                return made;
            }).result();
        cpu = std::max(cpu, seconds);
        peak = std::max(peak, double(peakResidentKb() - before) / 1024.0);
        kept = std::max(kept, double(residentKb() - before) / 1024.0);
        matcher = double(lists->matcher().memoryUsed()) / (1024.0 * 1024.0);
        loaded = lists->words().size();
        state.PauseTiming();
        lists.reset();
        state.ResumeTiming();
    }
    if (loaded != kLargeWords) state.SkipWithError("not every word was loaded");
    state.counters["cpu_s"] = cpu;
    state.counters["peak_delta_MB"] = peak;
    state.counters["kept_MB"] = kept;
    state.counters["matcher_MB"] = matcher;
}
BENCHMARK(LoadLargeList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
