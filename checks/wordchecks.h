#pragma once
// The word lists at work beside the text: their marks while typing and the entries a mark adds to
// the text box's menu (fix a 错别字, ignore a word in the book), the lists menu with a switch for
// each list, the book check over the selected book or the whole shelf with its panel, and the
// count of 禁止 places an export asks about. The window lends the text box, its mark layer, the
// prompts and what it knows of the tree; the lists and the words ignored are kept by the desk.
#include "book/exportcommand.h"
#include "textbox/textbox.h"
#include "toolkit/appfolder.h"

#include <QObject>

#include <functional>
#include <memory>

class CheckDesk;
class CheckPanel;
class Manuscript;
class MarkLayer;
class Prompts;
class QAction;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QWidget;
struct TextMark;
namespace Works {
class Entry;
}

class WordChecks : public QObject {
    Q_OBJECT
public:
    // What the window tells the checks when asked.
    struct Hooks {
        // Whether the lists mark the text while the author types.
        std::function<bool()> markWhileTyping;
        // The entry selected in the tree (nullptr when none) and the shelf it shows.
        std::function<const Works::Entry*()> selected;
        std::function<const Works::Entry*()> shelf;
    };

    // main is the manuscript of edit, the main text: its pending text reaches its file before a
    // book check reads the chapters. The panel of the book check is made as a child of window,
    // which is also the prompts' parent.
    WordChecks(AppFolder folder, Prompts& prompts, Manuscript* main, QPlainTextEdit* edit, MarkLayer* marks,
               Hooks hooks, QWidget* window, QObject* parent = nullptr);
    ~WordChecks() override;

    CheckDesk* desk() const { return m_desk; }
    CheckPanel* panel() const { return m_panel; }

    // The lists' marks asked for anew (their switch changed).
    void refreshMarks();
    // Reads the lists again, whatever changed.
    void reloadLists();
    // The lists after the item after in menu, each with its switch; made anew each time it opens.
    void fillListsMenu(QMenu* menu, QAction* after);
    // 检查全书: the book of the entry selected, or the whole shelf when none is.
    void checkBook();
    // The entries of the text box's menu for the marks at pos (viewport coordinates).
    void addMarkActions(QMenu& popup, const QPoint& pos);
    // Before an export: the 禁止 places counted in its background work, then asked about.
    ExportCommand::Vetting exportVetting();

    // A chapter was opened: its book's ignored words apply.
    void chapterOpened(const QString& path);
    // An entry renamed in the tree, or the open chapter's file moved: the words ignored in a book
    // follow it.
    void entryRenamed(const QString& from, const QString& to);
    void chapterMoved(const QString& from, const QString& to);

signals:
    // A place of the book check was chosen: open its chapter there.
    void placeChosen(const QString& path, int line, qsizetype column, qsizetype length);
    // Every place of the wrong form to be replaced by the right one through the book-wide replace,
    // as far as the last check went.
    void fixAllRequested(const QString& wrong, const QString& right, bool wholeShelf);

private:
    // The lists' marks of a paragraph's text.
    QList<TextMark> marksOf(QStringView text) const;
    void tellUnfollowed(const QString& error);

    AppFolder m_folder;
    Prompts& m_prompts;
    QWidget* m_window;
    Manuscript* m_main;
    QPlainTextEdit* m_edit;
    TextBox m_box;
    MarkLayer* m_marks;
    int m_markSource = -1; // the lists' number among the layer's sources
    // Cleared as this goes, so the layer's source stops reading it.
    std::shared_ptr<WordChecks*> m_self = std::make_shared<WordChecks*>(this);
    Hooks m_hooks;
    CheckDesk* m_desk;
    CheckPanel* m_panel;
    // Whether the last check went over the whole shelf: its fix-all goes as far, whatever the
    // clicks on its places selected in the tree since.
    bool m_wholeShelf = false;
};
