#pragma once
// 同步记录: the last syncs' reports, what each did to which file and why, kept in memory and in a
// small file of the application folder (beside config.ini, so it never syncs itself), and the
// window that lists them. From a row where both computers had changed a chapter, the two versions
// are asked to be shown side by side: the window says so by a signal, the history shows them.
#include "sync/engine.h"
#include "toolkit/appfolder.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace Sync {

// One line of the log, in words.
struct LogLine {
    QString what;   // 上传, 下载, 两边都改了, 跳过, 没有同步 ...
    QString path;   // relative to the application folder, "/"-separated
    QString aside;  // the kept copy, or the new name of a move
    bool ok = true; // false: tried and not done, or refused
    QString reason;
};

struct LogEntry {
    QDateTime at;
    QString summary; // one line: what the sync came to
    QList<LogLine> lines;
};

class SyncLog {
public:
    // How many syncs are kept.
    static constexpr int kKept = 10;

    explicit SyncLog(AppFolder folder);

    // A sync's report, newest first; the oldest beyond kKept go. Written to the file at once.
    void add(const Report& report, const QDateTime& at = QDateTime::currentDateTime());
    // Newest first.
    const QList<LogEntry>& entries() const { return m_entries; }

    static LogEntry entryOf(const Report& report, const QDateTime& at);
    QString filePath() const;

private:
    void load();
    bool save() const;

    AppFolder m_folder;
    QList<LogEntry> m_entries;
};

class SyncLogWindow : public QDialog {
    Q_OBJECT
public:
    // root: the application folder the logged paths are below.
    SyncLogWindow(const SyncLog& log, QString root, QWidget* parent = nullptr);

    // Lists the log anew (after a sync).
    void reload();
    // Asks for the selected kept-both row's two versions.
    void compareSelected();

signals:
    // The two versions of a chapter both computers changed: this computer's and the other's copy,
    // absolute paths.
    void compareRequested(const QString& mine, const QString& other);

private:
    const SyncLog& m_log;
    QString m_root;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_compare = nullptr;
};

} // namespace Sync
