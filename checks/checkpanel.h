#pragma once
// The panel of a book check: places stream in chapter by chapter (chapter, line, context, level),
// a click opens a place, the check stops at once, the report copies as text, and all places of
// one 错别字 go to the book-wide replace's preview to be fixed together.
#include "checks/bookcheck.h"

#include <QDockWidget>
#include <QFuture>
#include <QFutureWatcher>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CheckPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CheckPanel(QWidget* parent = nullptr);

    void start(const AppFolder& folder, const QList<Works::ChapterRef>& chapters,
               std::shared_ptr<const CheckLists> lists, const QHash<QString, QSet<QString>>& ignored);
    // The same once lists being read are ready; the panel says it waits for them, and 停止 stops.
    void start(const AppFolder& folder, const QList<Works::ChapterRef>& chapters,
               const QFuture<std::shared_ptr<const CheckLists>>& lists, const QHash<QString, QSet<QString>>& ignored);
    void stop();
    bool isRunning() const { return m_waiting || m_check->isRunning(); }
    // The report as text, one place a line: chapter, line, level, word (and right form), context.
    QString report() const;
    QTreeWidget* results() const { return m_results; }
    int places() const { return m_places; }

signals:
    void placeChosen(const QString& path, int line, qsizetype column, qsizetype length);
    // All places of the wrong form to be replaced by the right one, through a preview.
    void fixAllRequested(const QString& wrong, const QString& right);
    void finished();

private:
    void add(const ChapterCheck& chapter);
    void done(bool stopped);
    void updateButtons();
    // The 错别字 of the current row, or nullptr.
    const CheckWord* currentTypo() const;

    BookCheck* m_check;
    // Lists being read for the check asked for.
    QFutureWatcher<std::shared_ptr<const CheckLists>>* m_waiting = nullptr;
    std::shared_ptr<const CheckLists> m_lists;
    QList<ChapterCheck> m_chapters;
    int m_places = 0;
    QTreeWidget* m_results;
    QLabel* m_status;
    QPushButton* m_stop;
    QPushButton* m_copy;
    QPushButton* m_fixAll;
};
