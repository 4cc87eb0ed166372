#pragma once
// The setting cards at work beside the text: the card panel's life (the card open in it, saved as
// chapters are with a recovery copy of its own; the chapter's cards and near names once the author
// pauses; a book's appearances), card names marked in the text and opened by Ctrl+click, new cards
// made from the selection, and the offer to replace a card's old name after its rename. The window
// lends the main text with its manuscript, the mark layer, the book-wide replace and the prompts.
#include "textbox/textbox.h"
#include "toolkit/appfolder.h"

#include <QObject>

#include <functional>
#include <memory>

class BookMentions;
class BookSearchPanel;
class CardDesk;
class CardPanel;
class Manuscript;
class MarkLayer;
class Prompts;
class QPlainTextEdit;
class QTimer;
class QWidget;
class RecoveryCopy;
class SideEditor;
struct TextMark;

class SettingCards : public QObject {
    Q_OBJECT
public:
    // main is the manuscript of the main text edit; the card panel is made as a child of window,
    // which is also the prompts' parent. marksOn tells whether card names are marked (always, when
    // empty).
    SettingCards(AppFolder folder, Prompts& prompts, Manuscript* main, QPlainTextEdit* edit, MarkLayer* marks,
                 BookSearchPanel* bookSearch, std::function<bool()> marksOn, QWidget* window,
                 QObject* parent = nullptr);
    ~SettingCards() override;

    CardDesk* desk() const { return m_desk; }
    CardPanel* panel() const { return m_panel; }
    // The manuscript of the card open in the panel.
    Manuscript* cardManuscript() const { return m_card; }

    // The card names' marks asked for anew (their switch changed).
    void refreshMarks();
    // Opens a card of the open book in the panel.
    void openCard(int card);
    // 新建设定卡 from the selected text; the author goes on writing in the new card.
    void newCard();
    // The change step of the main text: the chapter's cards are counted again once the author pauses.
    void textChanged();
    // At start: the card's recovery copy from an earlier run is offered; the panel shows what it
    // brought back.
    void offerRecovery();
    // The card's pending text at the program's end, as the main text's (Manuscript::flushForExit
    // and the rest).
    bool flushForExit();
    void flushForEnd();
    void flushAtExit();

    // The main text opened a chapter, or its file moved: the cards are its book's.
    void chapterLoaded(const QString& path);
    void chapterMoved(const QString& from, const QString& to);
    // An entry renamed in the tree: a card renamed offers to replace its old name in the book.
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);

signals:
    // A chapter of a card's appearances was chosen: open it.
    void chapterChosen(const QString& path);
    // A line for the status bar.
    void notice(const QString& text);

private:
    QList<TextMark> marksOf(QStringView text) const;
    void showFacts();
    void startScan();

    AppFolder m_folder;
    Manuscript* m_main;
    TextBox m_box;
    MarkLayer* m_marks;
    BookSearchPanel* m_bookSearch;
    std::function<bool()> m_marksOn;
    // Cleared as this goes, so the layer's source stops reading it.
    std::shared_ptr<SettingCards*> m_self = std::make_shared<SettingCards*>(this);
    CardDesk* m_desk;
    CardPanel* m_panel;
    std::unique_ptr<RecoveryCopy> m_recovery;
    // The card open in the panel, saved as chapters are; never the file the main text has open.
    Manuscript* m_card;
    SideEditor* m_side;
    BookMentions* m_scan;
    // The open chapter's cards are counted again once the author pauses.
    QTimer* m_facts;
};
