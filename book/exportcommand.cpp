/*
 * Drives an export from the menu. exportSelection saves pending text, offers scopes from the
 * selected entry up to the shelf, and reads and optionally vets the chapters on a background
 * thread. It then asks for the format, the TXT or EPUB details and the target, and writes through
 * BookExport::write on a second background run. Each question returns without writing anything
 * when cancelled. Choices are remembered in m_settings for next time. runInBackground is the one
 * place work leaves the window thread; it owns a one-thread pool, the progress dialog and a local
 * event loop, and m_running keeps a second export from starting meanwhile.
 */
#include "book/exportcommand.h"

#include "toolkit/caption.h"
#include "toolkit/files.h"
#include "toolkit/prompts.h"
#include "works/entry.h"
#include "works/shelves.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {
// kTitle is the caption of every prompt here; kCancel is the button appended after the rows.
const QString kTitle = QStringLiteral("导出");
const QString kCancel = QStringLiteral("取消");

struct FormatRow {
    ExportFormat format;
    const char* caption;
    const char* suffix;
    const char* filter;
};
// The row order is the button order, and chooseRow's answer indexes straight back into this table.
constexpr FormatRow kFormats[] = {
    {ExportFormat::Txt, "TXT 文本", "txt", "文本文件 (*.txt)"},
    {ExportFormat::Epub, "EPUB 电子书", "epub", "EPUB 电子书 (*.epub)"},
};

struct EncodingRow {
    TextEncoding encoding;
    const char* caption;
};
constexpr EncodingRow kEncodings[] = {
    {TextEncoding::Gbk, "GBK（代码页 936）"},
    {TextEncoding::Utf8, "UTF-8"},
    {TextEncoding::Utf8Bom, "UTF-8（带 BOM）"},
};

struct LineEndRow {
    LineEnd lineEnd;
    const char* caption;
};
constexpr LineEndRow kLineEnds[] = {
    {LineEnd::CrLf, "CR LF（Windows）"},
    {LineEnd::Lf, "LF（Linux、macOS）"},
};

// A format missing from kFormats falls back to the first row, TXT.
const FormatRow& rowOf(ExportFormat format)
{
    for (const FormatRow& r : kFormats)
        if (r.format == format) return r;
    return kFormats[0];
}

// Buttons for rows plus 取消 at the end; the index of the row chosen, -1 for 取消.
template <typename Row, std::size_t N, typename Same>
int chooseRow(Prompts& prompts, QWidget* parent, const QString& text, const Row (&rows)[N], Same isCurrent)
{
    QStringList buttons;
    // current starts at 0, so the first row is the default when no row matches the remembered
    // value.
    int current = 0;
    for (std::size_t i = 0; i < N; ++i) {
        buttons << QString::fromUtf8(rows[i].caption);
        if (isCurrent(rows[i])) current = int(i);
    }
    buttons << kCancel;
    const int chosen = prompts.choose(parent, text, buttons, current, int(N), MsgIcon::Question, kTitle);
    // Any answer outside the rows, including 取消 at index N and negative answers, comes back as -1.
    return chosen >= 0 && chosen < int(N) ? chosen : -1;
}
} // namespace

ExportCommand::ExportCommand(AppFolder folder, Prompts& prompts, std::function<Shelf()> shelf,
                             std::function<const Works::Entry*()> selected, std::function<bool()> flushPending,
                             QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_folder(folder), m_prompts(prompts), m_shelf(std::move(shelf)), m_selected(std::move(selected)),
      m_flushPending(std::move(flushPending)), m_dialogParent(dialogParent), m_settings(std::move(folder))
{}

// Walks up from the selection through above(), skipping chapters. An entry with a parent is
// offered as a volume, one without as the book. A chapter inside a volume inside a book therefore
// yields volume, book, shelf. The whole shelf, with a null node, is always last.
QList<ExportCommand::Scope> ExportCommand::scopesFor(const Works::Entry* selected) const
{
    QList<Scope> out;
    for (const Works::Entry* n = selected; n; n = n->above()) {
        if (n->isChapter()) continue;
        const QString caption = n->above() ? QStringLiteral("本卷“%1”") : QStringLiteral("全书《%1》");
        out.append({caption.arg(captionOf(n->name())), n});
    }
    out.append({QStringLiteral("整个书架“%1”").arg(captionOf(m_shelf().caption)), nullptr});
    return out;
}

void ExportCommand::exportSelection()
{
    // One at a time: after Esc the window is free again a moment before the export has stopped.
    if (m_running) return;
    // The chapter on screen is exported as the author sees it.
    if (m_flushPending && !m_flushPending()) return;
    // The shelf is taken once, so every later step of this export uses the same shelf.
    const Shelf shelf = m_shelf();
    const QList<Scope> scopes = scopesFor(m_selected ? m_selected() : nullptr);
    int pick = 0;
    // With only the shelf to offer (nothing selected, or no volume or book above the selection),
    // pick stays 0 and nothing is asked.
    if (scopes.size() > 1) {
        QStringList buttons;
        for (const Scope& s : scopes) buttons << s.caption;
        buttons << kCancel;
        pick = m_prompts.choose(m_dialogParent, QStringLiteral("导出哪一部分？"), buttons, 0, int(scopes.size()),
                                MsgIcon::Question, kTitle);
        // 取消, at index scopes.size(), or any other answer outside the scopes stops here.
        if (pick < 0 || pick >= scopes.size()) return;
    }
    const Scope& scope = scopes.at(pick);
    // A null node means the whole shelf, read from its works root.
    const QList<ExportEntry> outline = ExportOutline::below(scope.node ? scope.node : shelf.works);
    if (ExportOutline::chapterCount(outline) == 0) {
        m_prompts.message(m_dialogParent, QStringLiteral("这里没有可以导出的章节。"), MsgIcon::Information, kTitle);
        return;
    }
    // The chapters are read, and vetted, in the background before the questions: the places to
    // ask about are known before the author chooses a format, and the text exported is the text
    // vetted.
    const Vetting vetting = m_vetting ? m_vetting() : Vetting{};
    const int chapters = ExportOutline::chapterCount(outline);
    std::optional<QList<ExportedEntry>> entries;
    QString readError;
    qsizetype places = 0;
    const bool read = runInBackground([&](const ExportProgress& progress) {
        // With vetting, the bar covers both passes. With 5 chapters, reading reports up to 5 of 10
        // and counting continues from 5 to 10. The wrapper below replaces readChapters' own total
        // of chapters plus two.
        const int total = vetting.count ? 2 * chapters : chapters;
        entries = BookExport::readChapters(
            outline, [&](int done, int) { return progress(done, total); }, &readError);
        if (!entries || !vetting.count) return;
        QList<std::pair<QString, QString>> texts;
        // Index i in entries is the same entry as outline[i], because readChapters appends one
        // entry per outline entry; only chapters are passed to count.
        for (qsizetype i = 0; i < outline.size(); ++i)
            if (outline[i].kind == ExportEntry::Kind::Chapter) texts.append({outline[i].file, entries->at(i).text});
        places = vetting.count(texts, [&](int done) { return progress(chapters + done, total); });
    });
    // Three ways to stop: the dialog was cancelled, the read returned nullopt with no error, or
    // count returned -1. Cancel is checked before failure, so an Esc during a failing read is
    // reported as a cancel.
    if (!read || (!entries && readError.isEmpty()) || places < 0) {
        emit notice(QStringLiteral("导出已取消，没有写入文件"));
        return;
    }
    if (!entries) {
        m_prompts.message(m_dialogParent, QStringLiteral("导出没有完成，没有写入文件。\n%1").arg(readError),
                          MsgIcon::Critical, kErrorTitle);
        return;
    }
    // The author is asked only when there are places to ask about; declining ends the export with
    // no notice.
    if (places > 0 && vetting.ask && !vetting.ask(places)) return;
    const QString name = scope.node ? scope.node->name() : shelf.caption;
    // The key under which settings keep this book's label, and from which the EPUB identifier is
    // made.
    const QString key = m_settings.keyOf(scope.node ? scope.node->tag() : m_folder.path(shelf.key));

    // The format used last time is offered as the default button.
    const ExportFormat remembered = m_settings.format();
    const int format = chooseRow(m_prompts, m_dialogParent, QStringLiteral("导出成哪种格式？"), kFormats,
                                 [&](const FormatRow& r) { return r.format == remembered; });
    if (format < 0) return;
    ExportOptions options;
    options.format = kFormats[format].format;
    if (options.format == ExportFormat::Txt) {
        if (!chooseTxt(&options.txt)) return;
    } else {
        BookLabel label;
        if (!askLabel(key, name, &label)) return;
        options.epub.title = label.title;
        options.epub.author = label.author;
        options.epub.identifier = BookExport::identifierFor(key, label.title);
    }
    // The format is saved only after its follow-up questions are answered, so cancelling one keeps
    // the previous format.
    m_settings.setFormat(options.format);

    const QString target = askTarget(name, options.format);
    if (target.isEmpty()) return;
    // targetAllowed may set options.replace, which write and runWithProgress later use when
    // deciding whether to remove the file on cancel.
    if (!targetAllowed(target, &options.replace)) return;

    // The entries read and vetted earlier are written as they are; the chapters are not read
    // again.
    const ExportOutcome outcome = runWithProgress(*entries, chapters, target, options);
    tellOutcome(outcome, target);
}

bool ExportCommand::targetAllowed(const QString& target, bool* replace) const
{
    // Every shelf is checked, not only the current one, and only shelves whose folder exists.
    for (const Works::Shelf& shelf : Works::shelves()) {
        const QString shelfPath = m_folder.path(shelf.key);
        if (entryExists(shelfPath) && liesInside(target, shelfPath)) {
            m_prompts.message(m_dialogParent,
                              QStringLiteral("不能导出到书架的文件夹里：那里的每个文件都会成为一个章节。\n"
                                             "请选择书架以外的文件夹。"),
                              MsgIcon::Critical, kErrorTitle);
            return false;
        }
    }
    if (entryExists(target)) {
        if (QFileInfo(target).isDir()) {
            m_prompts.message(m_dialogParent, QStringLiteral("“%1”是一个文件夹。").arg(shownPath(target)),
                              MsgIcon::Critical, kErrorTitle);
            return false;
        }
        // 取消 (index 1) is the default, so replacing needs a deliberate choice.
        const int answer =
            m_prompts.choose(m_dialogParent, QStringLiteral("“%1”已经存在。\n要替换它吗？").arg(shownPath(target)),
                             {QStringLiteral("替换"), kCancel}, 1, 1, MsgIcon::Question, kTitle);
        if (answer != 0) return false;
        *replace = true;
    }
    return true;
}

void ExportCommand::tellOutcome(const ExportOutcome& outcome, const QString& target)
{
    switch (outcome.status) {
    case ExportOutcome::Status::Done:
        // The folder is remembered only after a successful export.
        m_settings.setLastFolder(QFileInfo(target).absolutePath());
        emit notice(QStringLiteral("已导出 %1 章到 %2").arg(outcome.chapters).arg(shownPath(target)));
        m_prompts.message(m_dialogParent,
                          QStringLiteral("已导出 %1 章到“%2”。").arg(outcome.chapters).arg(shownPath(target)),
                          MsgIcon::Information, kTitle);
        break;
    // A cancel gets only the status-bar note; a failure gets only the dialog.
    case ExportOutcome::Status::Cancelled: emit notice(QStringLiteral("导出已取消，没有写入文件")); break;
    case ExportOutcome::Status::Failed:
        m_prompts.message(m_dialogParent, QStringLiteral("导出没有完成，没有写入文件。\n%1").arg(outcome.error),
                          MsgIcon::Critical, kErrorTitle);
        break;
    }
}

bool ExportCommand::chooseTxt(TxtChoice* choice) const
{
    // The remembered choice preselects both buttons.
    const TxtChoice current = m_settings.txtChoice();
    const int encoding = chooseRow(m_prompts, m_dialogParent,
                                   QStringLiteral("TXT 文件用哪种编码？\n上传到小说网站多用 GBK，别的程序多用 UTF-8。"),
                                   kEncodings, [&](const EncodingRow& r) { return r.encoding == current.encoding; });
    if (encoding < 0) return false;
    const int lineEnd = chooseRow(m_prompts, m_dialogParent, QStringLiteral("用哪种换行？"), kLineEnds,
                                  [&](const LineEndRow& r) { return r.lineEnd == current.lineEnd; });
    if (lineEnd < 0) return false;
    *choice = {kEncodings[encoding].encoding, kLineEnds[lineEnd].lineEnd};
    m_settings.setTxtChoice(*choice);
    return true;
}

bool ExportCommand::askLabel(const QString& key, const QString& name, BookLabel* label) const
{
    // Once a label is stored for this key it is reused without asking, so the title and author,
    // and with them the identifier, stay the same across exports.
    if (const std::optional<BookLabel> known = m_settings.label(key)) {
        *label = *known;
        return true;
    }
    const QString caption = QStringLiteral("导出 EPUB");
    // The title field starts with the scope's name; an empty answer after trimming stops the
    // export.
    label->title = m_prompts.input(m_dialogParent, QStringLiteral("电子书的书名："), caption, name).trimmed();
    if (label->title.isEmpty()) return false;
    // The author field starts with the last author entered, and likewise stops on an empty answer.
    label->author =
        m_prompts.input(m_dialogParent, QStringLiteral("作者："), caption, m_settings.lastAuthor()).trimmed();
    if (label->author.isEmpty()) return false;
    m_settings.setLabel(key, *label);
    return true;
}

QString ExportCommand::askTarget(const QString& name, ExportFormat format) const
{
    const FormatRow& row = rowOf(format);
    const QString suffix = QString::fromLatin1(row.suffix);
    // The book's name is the author's; it becomes a file name only when it is a safe one.
    const QString base = checkEntryName(name) ? QStringLiteral("导出") : name;
    // Folder fallbacks in order: the last folder if it is still a directory, then Documents, then
    // the home folder.
    QString folder = m_settings.lastFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    QString target =
        m_prompts.saveFile(m_dialogParent, QStringLiteral("导出到"),
                           folder + QLatin1Char('/') + base + QLatin1Char('.') + suffix, QString::fromUtf8(row.filter));
    if (target.isEmpty()) return target;
    // The suffix is added only when the chosen name has none: "book" becomes "book.epub", while
    // "book.txt" or "a.b" is kept as typed.
    if (QFileInfo(target).suffix().isEmpty()) target += QLatin1Char('.') + suffix;
    return target;
}

bool ExportCommand::runInBackground(const std::function<void(const ExportProgress&)>& job)
{
    // The 0..1 range is a placeholder until the job reports its real total.
    QProgressDialog progress(QStringLiteral("正在导出……"), kCancel, 0, 1, m_dialogParent);
    progress.setObjectName(QStringLiteral("prgExport"));
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, reaching the maximum neither hides nor resets the dialog
    // while the job is still writing.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // The dialog appears only through the show() below, after m_progressDelayMs.
    progress.setMinimumDuration(0);

    // The work runs on a thread of its own: reading, checking, laying out and compressing a long
    // book take seconds, and the window must show its progress and hear Esc all the while.
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::atomic<int> total{1};
    std::atomic<bool> ended{false};
    // Esc rejects the dialog, which alone only hides it; the author means to stop.
    connect(&progress, &QDialog::rejected, &progress, [&] {
        stop.store(true);
        progress.cancel();
    });
    connect(&progress, &QProgressDialog::canceled, &progress, [&] { stop.store(true); });
    // A pool of one thread for this export alone: its end can be waited for with a deadline.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setInterval(50);
    // The timer polls every 50 ms. Once stop is set it no longer pushes values into the dialog.
    connect(&tick, &QTimer::timeout, &progress, [&] {
        // Also when the job ended while the dialog ran events of its own before the loop.
        if (ended.load()) loop.quit();
        if (stop.load()) return;
        if (progress.maximum() != total.load()) progress.setMaximum(total.load());
        if (progress.value() != done.load()) progress.setValue(done.load());
    });
    m_running = true;
    // Every progress call the job makes returns !stop, so reporting progress is also how the job
    // polls for cancel.
    watcher.setFuture(QtConcurrent::run(&pool, [&] {
        job([&](int d, int t) {
            done.store(d);
            total.store(t);
            return !stop.load();
        });
        ended.store(true);
    }));
    // A short job ends before anything shows; a longer one shows its window after the delay and
    // runs the window's events until the job is done.
    if (!pool.waitForDone(m_progressDelayMs)) {
        progress.setMaximum(total.load());
        progress.setValue(done.load());
        progress.show();
        tick.start();
        loop.exec();
        tick.stop();
        // The loop also ends when the program is told to quit: the job is not waited for.
        if (!ended.load()) stop.store(true);
        // This waits without a deadline, so the job has to notice stop through its progress calls.
        pool.waitForDone();
    }
    // m_running is cleared only after the job has ended.
    m_running = false;
    progress.hide();
    // False whenever stop was set, even if the job ran to its end; runWithProgress handles that
    // case.
    return !stop.load();
}

ExportOutcome ExportCommand::runWithProgress(const QList<ExportedEntry>& entries, int chapters, const QString& target,
                                             const ExportOptions& options)
{
    ExportOutcome outcome;
    // write runs on the export's thread; outcome is read only after runInBackground has waited for
    // it.
    const bool finished = runInBackground([&](const ExportProgress& progress) {
        outcome = BookExport::write(entries, chapters, target, options, progress);
    });
    // Esc came as the last step finished: the author meant no file, and a new one can go again.
    if (!finished && outcome.status == ExportOutcome::Status::Done && !options.replace) {
        // As in write, only a file that did not exist before is removed.
        QFile::remove(target);
        outcome.status = ExportOutcome::Status::Cancelled;
    }
    return outcome;
}
