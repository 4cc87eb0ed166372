#pragma once
// The dockable panel for finding and replacing across a book or the whole shelf, and for the
// preview of typesetting a whole book: the query, the list of matches by chapter as they stream
// in, the ticks of a preview and the step that applies it. What it needs of the main window (the
// chapters, the open chapter, showing a match, telling the author) comes in as hooks.
#include "book/bookchange.h"
#include "book/search.h"
#include "book/typeset.h"

#include <QDockWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class BookSearchPanel : public QDockWidget {
    Q_OBJECT
public:
    struct Hooks {
        // The chapters of the current book, or of the whole shelf, in tree order; a book's 大纲 and
        // 细纲 among them only when outlines is set.
        std::function<QList<Works::ChapterRef>(bool wholeShelf, bool outlines)> chapters;
        // Before reading chapters: pending text goes to its file, so results match the box.
        std::function<void()> beforeReading;
        std::function<OpenChapter()> openChapter;
        // Opens the chapter and selects the match (line and column as the search counts them).
        std::function<void(const QString& path, int line, qsizetype column, qsizetype length)> showMatch;
        // Tells the author the outcome of an applied change.
        std::function<void(const QString& text)> tell;
        // Asks the author to choose among buttons: the index chosen (escapeButton when closed).
        std::function<int(const QString& text, const QStringList& buttons, int defaultButton, int escapeButton)> choose;
    };

    enum class Mode { Find, Replace, Typeset };

    explicit BookSearchPanel(QWidget* parent = nullptr);
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // Called with every chapter's text before a replace or a typesetting changes it.
    void setKeepVersion(KeepVersion keep) { m_keepVersion = std::move(keep); }

    // Shows the panel with the find text selected for typing.
    void showForFinding(const QString& selected = QString());
    void find();
    void previewReplace();
    // A replace whose places another rule finds (a card's old name as the marks see it): places
    // lists the chapters and their places (pending text saved first), some offered unticked with
    // a note; replace gives a chapter's new text when applied, or nullopt when it changed since.
    using PlaceFinder = std::function<QList<ChapterHits>(SearchSummary* summary)>;
    using PlaceReplacer =
        std::function<std::optional<QString>(const QString& text, const ChapterHits& expected,
                                             const QSet<std::pair<int, qsizetype>>& skipped, int* replaced)>;
    void previewPlaces(const QString& find, const QString& with, const PlaceFinder& places, PlaceReplacer replace);
    // Shows the panel and previews replacing plain text find by with, letter case as written,
    // over the book or the whole shelf.
    void previewReplaceOf(const QString& find, const QString& with, bool wholeShelf);
    void previewTypeset(const QList<Works::ChapterRef>& chapters, const TypesetOptions& options);
    void apply();
    void stop();

    Mode mode() const { return m_mode; }
    bool isSearching() const { return m_search->isRunning(); }
    QTreeWidget* results() const { return m_results; }
    QLabel* status() const { return m_status; }

signals:
    // A search or a preview is complete (or stopped); the list shows all it found.
    void searchFinished(const SearchSummary& summary);
    // Applying a preview is complete.
    void applied(const ChangeReport& report);

private:
    // The find and replace fields, their buttons and options, laid out in a grid.
    QGridLayout* buildFields(QWidget* body);
    // The list of places and the status line under it.
    void buildResults(QWidget* body);
    void connectParts();
    // The chapters of the hooks unless given.
    // The panel shown with a plain, case-sensitive replace of find by with filled in.
    void showLiteralReplace(const QString& find, const QString& with);
    void startSearch(Mode mode, const QList<Works::ChapterRef>* given = nullptr);
    void addHits(const QList<ChapterHits>& hits);
    void finish(const SearchSummary& summary);
    void clearResults(Mode mode);
    void itemChosen(QTreeWidgetItem* item);
    void updateButtons();
    QList<ChapterChange> plannedChanges() const;
    // Asks before characters code page 936 lacks go into its chapters; false when the author
    // cancels. Chapters the author leaves out are taken from changes.
    bool confirmBeyondEncoding(QList<ChapterChange>& changes);

    Hooks m_hooks;
    KeepVersion m_keepVersion;
    BookSearch* m_search;
    Mode m_mode = Mode::Find;
    SearchQuery m_query;
    // Set while the preview's places came from previewPlaces().
    PlaceReplacer m_replacer;
    QList<ChapterHits> m_hits;
    // Typesetting preview: the options and each chapter's text fingerprint, by row.
    TypesetOptions m_typesetOptions;
    QList<size_t> m_typesetHashes;
    QList<Works::ChapterRef> m_typesetChapters;
    int m_shown = 0;
    bool m_previewReady = false;

    QLineEdit* m_findText;
    QLineEdit* m_replaceText;
    QLabel* m_replaceHint;
    QCheckBox* m_regex;
    QCheckBox* m_caseSensitive;
    // Off at each start: a book's 大纲 and 细纲 are searched only when the author ticks them in.
    QCheckBox* m_outlines;
    QComboBox* m_scope;
    QPushButton* m_findButton;
    QPushButton* m_previewButton;
    QPushButton* m_applyButton;
    QPushButton* m_stopButton;
    QTreeWidget* m_results;
    QLabel* m_status;
};
