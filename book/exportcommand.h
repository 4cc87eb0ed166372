#pragma once
// The export command as the author runs it from the 文件 menu or the tree popup: which part of the
// shelf, which format, the choices remembered from last time, the target file (never replacing one
// unasked), a progress window that can cancel, and what came of it. The tree, the prompts and the
// step that saves pending text are lent by the window.
#include "book/export.h"
#include "book/exportsettings.h"
#include "toolkit/appfolder.h"

#include <QObject>

#include <functional>

class Prompts;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class ExportCommand : public QObject {
    Q_OBJECT
public:
    struct Shelf {
        QString key;     // "Book", "Data" or "Story"
        QString caption; // the tab's caption
    };
    // flushPending saves text not yet written and returns false when it could not.
    ExportCommand(QTreeWidget* tree, AppFolder folder, Prompts& prompts, std::function<Shelf()> shelf,
                  std::function<bool()> flushPending, QWidget* dialogParent, QObject* parent = nullptr);

    // Exports the selected book or volume, or the whole shelf, as the author chooses.
    void exportSelection();

    // Asked with the chapter files of what is about to be exported; false cancels the export.
    void setBeforeExport(std::function<bool(const QStringList& files)> vet) { m_beforeExport = std::move(vet); }

    // How long an export runs before its progress window shows.
    void setProgressDelay(int ms) { m_progressDelayMs = ms; }

signals:
    // A short note for the status bar.
    void notice(const QString& text);

private:
    struct Scope {
        QString caption;             // the button that offers it
        const QTreeWidgetItem* node; // null for the whole shelf
    };
    QList<Scope> scopesFor(const QTreeWidgetItem* selected) const;
    bool chooseTxt(TxtChoice* choice) const;
    bool askLabel(const QString& key, const QString& name, BookLabel* label) const;
    QString askTarget(const QString& name, ExportFormat format) const;
    // Whether the export may write target: not inside a shelf, not a folder, and, when a file is
    // there, the author agrees to replace it (*replace is then set).
    bool targetAllowed(const QString& target, bool* replace) const;
    void tellOutcome(const ExportOutcome& outcome, const QString& target);
    ExportOutcome runWithProgress(const QList<ExportEntry>& outline, const QString& target,
                                  const ExportOptions& options);

    QTreeWidget* m_tree;
    AppFolder m_folder;
    Prompts& m_prompts;
    std::function<Shelf()> m_shelf;
    std::function<bool()> m_flushPending;
    QWidget* m_dialogParent;
    ExportSettings m_settings;
    // Short of half a second, so the window is there by then.
    int m_progressDelayMs = 400;
    bool m_running = false;
    std::function<bool(const QStringList&)> m_beforeExport;
};
