#pragma once
// The 全书大纲 window: the book's outline as BookOutline gives it, in three tabs: the chapters
// grouped by volume (sortable, a double click or Enter opens the chapter), the 伏笔 with their state
// and flags, and the places where outline and text disagree, each with its fix one click away. It
// owns its outline; everything it shows comes from there.
#include "outline/bookoutline.h"

#include <QDialog>
#include <QHash>

class Prompts;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class OutlineWindow : public QDialog {
    Q_OBJECT
public:
    // quiet: N of the 伏笔 flag; the window takes the outline over.
    OutlineWindow(BookOutline* outline, Prompts& prompts, int quiet, QWidget* parent = nullptr);

    BookOutline* outline() const { return m_outline; }
    QTreeWidget* chapters() const { return m_chapters; }
    // Reads the book again (another book, or files changed).
    void reload();

signals:
    // A chapter was chosen: open it.
    void chapterChosen(const QString& path);
    // The author set N of the 伏笔 flag.
    void quietChanged(int chapters);
    // The 伏笔 flags changed: by card file, why each is flagged.
    void flagsChanged(const QHash<QString, QStringList>& flags);

private:
    void build();
    void fillRows(int first, int last);
    void fillTotals();
    void fillForeshadows();
    void fillDisagreements();
    void applyFix(int index);

    BookOutline* m_outline;
    Prompts& m_prompts;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_chapters = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_reading = nullptr;
    QTreeWidget* m_foreshadows = nullptr;
    QSpinBox* m_quiet = nullptr;
    QTreeWidget* m_disagreements = nullptr;
    QList<QTreeWidgetItem*> m_groupItems;
    QList<QTreeWidgetItem*> m_rowItems;
    QList<BookOutline::Disagreement> m_shownDisagreements;
};
