// bench-libs: qh_phrases qh_testsupport
// A phrase category of 1,000,000 entries (about 26 MB in code page 936) in the phrase editor: one
// click on it in the category list, list painted, against a bare QListView over the same strings
// (a minimal model, reset and painted) in the same run; the memory the shown list takes is a
// counter of each.
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "phrases/phraseeditor.h"
#include "phrases/phraselibrary.h"
#include "support/scriptedprompts.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <vector>

namespace {

constexpr int kEntries = 1'000'000;

// "late" with the long category first in the list ("a") and a one-entry one after it ("b").
struct Late {
    QTemporaryDir dir;
    QStringList entries; // the long category's lines, for the baseline
    Late()
    {
        QDir(dir.path()).mkdir(QStringLiteral("late"));
        QRandomGenerator random(7);
        QByteArray content;
        content.reserve(kEntries * 26);
        for (int e = 0; e < kEntries; ++e) {
            content += randomHanzi(random, 10 + int(random.bounded(4)));
            content += "\r\n";
        }
        QFile a(dir.path() + QStringLiteral("/late/a.txt"));
        if (a.open(QIODevice::WriteOnly)) a.write(content);
        QFile b(dir.path() + QStringLiteral("/late/b.txt"));
        if (b.open(QIODevice::WriteOnly)) b.write("v\r\n");
    }
};

Late& late()
{
    static auto* l = new Late;
    return *l;
}

void click(QAbstractItemView* view, int row)
{
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
}

// The bare view: strings in a vector, nothing else.
class Strings : public QAbstractListModel {
public:
    void set(const QStringList* list)
    {
        beginResetModel();
        m_list = list;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_list ? 0 : int(m_list->size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !m_list) return {};
        return m_list->at(index.row());
    }

private:
    const QStringList* m_list = nullptr;
};

void BaselineListView(benchmark::State& state)
{
    Late& l = late();
    if (l.entries.isEmpty()) {
        QFile a(l.dir.path() + QStringLiteral("/late/a.txt"));
        if (a.open(QIODevice::ReadOnly))
            for (const QByteArray& line : a.readAll().split('\n'))
                if (!line.isEmpty()) l.entries.append(QString::fromLatin1(line.chopped(1)));
    }
    QListView view;
    view.setUniformItemSizes(true);
    view.resize(345, 304);
    Strings model;
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    const qint64 before = residentKb();
    for (auto _ : state) {
        state.PauseTiming();
        model.set(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        model.set(&l.entries);
        QCoreApplication::processEvents();
    }
    state.counters["growth_MB"] = double(residentKb() - before) / 1024;
    state.counters["rows"] = double(model.rowCount());
}

// One click on the long category, after one on the short one.
void ClickLongCategory(benchmark::State& state)
{
    Late& l = late();
    ScriptedPrompts prompts;
    QMenu mWrit;
    PhraseLibrary phrases(AppFolder(l.dir.path()), prompts, &mWrit, {});
    phrases.CreatePhraseTable();
    phrases.ReloadPhraseLibrary();
    phrases.closeEditor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PhraseEditor* e = phrases.showEditor();
    QCoreApplication::processEvents();
    const qint64 before = residentKb();
    for (auto _ : state) {
        state.PauseTiming();
        click(e->file1(), 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        click(e->file1(), 0);
        QCoreApplication::processEvents();
    }
    state.counters["growth_MB"] = double(residentKb() - before) / 1024;
    state.counters["rows"] = double(e->entryCount());
    if (e->entryCount() != kEntries) state.SkipWithError("the list does not hold the category");
    phrases.closeEditor();
}

} // namespace

BENCHMARK(BaselineListView)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ClickLongCategory)->Iterations(5)->Unit(benchmark::kMillisecond);

QH_WIDGET_BENCHMARK_MAIN()
