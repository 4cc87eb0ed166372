// bench-libs: qh_shell qh_testsupport
// Typing in the writing room against typing in the ordinary window: a letter and an input
// method's two characters, each taken back with Backspace, at the end of a 20,000-character and a
// 5 MB chapter (1.7 million characters in paragraphs of 20 to 400). The room is full screen with a
// centred column; "room_look" adds the 羊皮纸 look with its line and paragraph spacing, and
// typewriter scrolling. The figure per keystroke is the iteration's time over its keys ("keys").
#include "bench/widget_main.h"
#include "room/pagelook.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <memory>

namespace {

QString makeChapter(qsizetype length)
{
    QRandomGenerator random(20240601);
    const QString common = QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主发年"
                                          "动同工也能下过子说产种面而方后多定行学法所民得经青禾写作春风田野山水");
    const QString punctuation = QStringLiteral("，。！“”：？");
    QString out;
    out.reserve(length + length / 100);
    while (out.size() < length) {
        const int paragraph = 20 + int(random.bounded(381));
        for (int i = 0; i < paragraph; ++i) {
            const quint32 r = random.bounded(100);
            out += r < 10 ? punctuation.at(int(random.bounded(punctuation.size())))
                          : common.at(int(random.bounded(common.size())));
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

enum class Place { Window, Room, RoomLook };

struct Rig {
    TestFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    QPlainTextEdit* edit = nullptr;

    Rig(qsizetype length, Place place)
    {
        folder.write(QStringLiteral("Book/长篇/卷一/第一章.txt"), gbk(makeChapter(length)));
        const Config config(folder.app());
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("长篇\\卷一\\第一章"));
        if (place == Place::RoomLook) {
            PageLooks looks(config);
            looks.setCurrent(QStringLiteral("羊皮纸"));
            looks.setTypewriter(true);
        }
        w = std::make_unique<MainWindow>(folder.app(), prompts);
        w->load();
        w->show();
        w->activateWindow();
        edit = w->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        edit->setFocus();
        (void)QTest::qWaitForWindowExposed(w.get());
        if (place != Place::Window) w->runCommand(QStringLiteral("mFocus"));
        settle();
        // Every display line laid out before the keys are measured.
        (void)WindowDriver::textBox(*w).lineFromChar(WindowDriver::textBox(*w).length());
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_End, QString(), Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_End, QString(), Qt::ControlModifier);
        settle();
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k, const QString& text = QString())
    {
        QTest::sendKeyEvent(QTest::Press, edit, k, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, k, text, Qt::NoModifier);
        settle();
    }
    void commit(const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(edit, &e);
        settle();
    }
};

Rig& rig(qsizetype length, Place place)
{
    // One window at a time: the 5 MB chapter is loaded again for each place.
    static std::unique_ptr<Rig> r;
    // The window goes while the application still lives.
    static const bool once = (qAddPostRoutine([] { r.reset(); }), true);
    Q_UNUSED(once);
    static std::pair<qsizetype, Place> made{-1, Place::Window};
    if (!r || made != std::pair(length, place)) {
        r.reset();
        r = std::make_unique<Rig>(length, place);
        made = {length, place};
    }
    return *r;
}

void Typing(benchmark::State& state, qsizetype length, Place place, bool inputMethod)
{
    Rig& r = rig(length, place);
    const qsizetype before = WindowDriver::textBox(*r.w).length();
    int keys = 0;
    for (auto _ : state) {
        if (inputMethod) {
            r.commit(QStringLiteral("写作"));
            r.key(Qt::Key_Backspace);
            r.key(Qt::Key_Backspace);
            keys += 3;
        } else {
            r.key(Qt::Key_A, QStringLiteral("a"));
            r.key(Qt::Key_Backspace);
            keys += 2;
        }
    }
    state.counters["keys"] = benchmark::Counter(keys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (WindowDriver::textBox(*r.w).length() != before) state.SkipWithError("the text changed");
}

void Settings(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond)->MinTime(1.0); }

} // namespace

BENCHMARK_CAPTURE(Typing, small_window_letter, 20000, Place::Window, false)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, small_room_letter, 20000, Place::Room, false)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, small_room_look_letter, 20000, Place::RoomLook, false)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, small_window_input_method, 20000, Place::Window, true)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, small_room_input_method, 20000, Place::Room, true)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, small_room_look_input_method, 20000, Place::RoomLook, true)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, big_window_letter, 1700000, Place::Window, false)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, big_room_letter, 1700000, Place::Room, false)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, big_room_look_letter, 1700000, Place::RoomLook, false)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, big_window_input_method, 1700000, Place::Window, true)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, big_room_input_method, 1700000, Place::Room, true)->Apply(Settings);
BENCHMARK_CAPTURE(Typing, big_room_look_input_method, 1700000, Place::RoomLook, true)->Apply(Settings);

QH_WIDGET_BENCHMARK_MAIN()
