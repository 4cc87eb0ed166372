#pragma once
// The export command as the author runs it from the 文件 menu or the tree popup: which part of the
// shelf, which format, the choices remembered from last time, the target file (never replacing one
// unasked), a progress window that can cancel, and what came of it. The works, the prompts and the
// step that saves pending text are lent by the window.
#include "book/export.h"
#include "book/exportsettings.h"
#include "toolkit/appfolder.h"

#include <QObject>

#include <functional>

class Prompts;
class QWidget;
namespace Works {
class Entry;
}

class ExportCommand : public QObject {
    Q_OBJECT
public:
    struct Shelf {
        QString key;     // "Book", "Data" or "Story"
        QString caption; // the tab's caption
        const Works::Entry* works = nullptr;
    };
    // selected: the entry the author selected, or null. flushPending saves text not yet written and
    // returns false when it could not.
    ExportCommand(AppFolder folder, Prompts& prompts, std::function<Shelf()> shelf,
                  std::function<const Works::Entry*()> selected, std::function<bool()> flushPending,
                  QWidget* dialogParent, QObject* parent = nullptr);

    // Exports the selected book or volume, or the whole shelf, as the author chooses.
    void exportSelection();

    // A look at the chapters before they are exported: count runs on the export's thread with the
    // chapters read ((file, text) pairs) and keepGoing(chapters counted), which says false after
    // Esc, and gives the places to ask about (-1 when stopped); ask runs on the window's thread when
    // there are any, and false cancels the export. make is called as each export begins.
    struct Vetting {
        std::function<qsizetype(const QList<std::pair<QString, QString>>& chapters,
                                const std::function<bool(int counted)>& keepGoing)>
            count;
        std::function<bool(qsizetype places)> ask;
    };
    void setVetting(std::function<Vetting()> make) { m_vetting = std::move(make); }

    // How long an export runs before its progress window shows.
    void setProgressDelay(int ms) { m_progressDelayMs = ms; }

signals:
    // A short note for the status bar.
    void notice(const QString& text);

private:
    struct Scope {
        QString caption;          // the button that offers it
        const Works::Entry* node; // null for the whole shelf
    };
    QList<Scope> scopesFor(const Works::Entry* selected) const;
    bool chooseTxt(TxtChoice* choice) const;
    bool askLabel(const QString& key, const QString& name, BookLabel* label) const;
    QString askTarget(const QString& name, ExportFormat format) const;
    // Whether the export may write target: not inside a shelf, not a folder, and, when a file is
    // there, the author agrees to replace it (*replace is then set).
    bool targetAllowed(const QString& target, bool* replace) const;
    void tellOutcome(const ExportOutcome& outcome, const QString& target);
    // Runs job on a thread of its own behind the progress window; false when the author stopped it.
    bool runInBackground(const std::function<void(const ExportProgress&)>& job);
    ExportOutcome runWithProgress(const QList<ExportedEntry>& entries, int chapters, const QString& target,
                                  const ExportOptions& options);

    AppFolder m_folder;
    Prompts& m_prompts;
    std::function<Shelf()> m_shelf;
    std::function<const Works::Entry*()> m_selected;
    std::function<bool()> m_flushPending;
    QWidget* m_dialogParent;
    ExportSettings m_settings;
    // Short of half a second, so the window is there by then.
    int m_progressDelayMs = 400;
    bool m_running = false;
    std::function<Vetting()> m_vetting;
};
