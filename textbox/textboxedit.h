#pragma once
// The manuscript's editor widget: a QPlainTextEdit on which a TextBox shows very long lines in
// pieces (see textbox.h). It keeps the breaks between pieces out of what leaves the widget (drag,
// the selection clipboard), takes in dropped text as the text box does, lets Backspace and Delete
// reach across such a break, moves and selects by words as on the whole line, and marks the end of
// a piece that the line goes on after. Debug builds read the text back after each input-method event.
// A change of the text repaints from the display line above it down, where Qt repaints the whole
// viewport: at the end of a chapter a keystroke redraws two lines instead of a screenful. Text typed
// into a paragraph repaints only the display lines it changed: a letter at the start of a long
// paragraph that pushes no character to the next line redraws that one line.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPoint>

#include <optional>
#include <utility>
#include <vector>

class QTextCursor;
class QTextLayout;

class TextBoxEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    // makeLayout: a document layout of the caller's for the box's document (the writing room's page),
    // or none for Qt's own.
    explicit TextBoxEdit(QWidget* parent = nullptr, QPlainTextDocumentLayout* (*makeLayout)(QTextDocument*) = nullptr);

    // True when changes repaint from their line down; false when this Qt's editor could not be
    // rewired for it, and the whole viewport repaints as in Qt itself.
    bool repaintsFromChange() const { return m_fromChange; }

    // Room kept free around the text inside the box, filled with the page's colour: the writing
    // room's centred column. The text and its layout rules are untouched.
    void setPageMargins(const QMargins& margins);
    QMargins pageMargins() const { return viewportMargins(); }

    // Places in the input method's questions and answers are the box's, not its viewport's: the
    // input method puts its candidates beside the caret as it is painted, page margins and all.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private slots:
    // In place of Qt's own handler of its text control's repaint requests.
    void repaintContents(const QRectF& rect);

private:
    // A display line of a block: start and length in the text its layout holds (a preedit
    // included), top and height.
    struct LineBefore {
        int start;
        int length;
        qreal y;
        qreal height;
    };

    // The viewport's y of the display line above the one holding position, and of that one;
    // clamped to the viewport (0 above it, its height below it).
    std::pair<int, int> linesAt(int position);
    void noteChange(int pos, int removed, int added);
    int unmovedBottom(int first, int last, int linesBefore);
    std::optional<std::pair<int, int>> insertionRows();
    void noteInput();
    static void noteLines(const QTextLayout* layout, std::vector<LineBefore>& lines);
    void handleInputMethodEvent(QInputMethodEvent* e);
    bool deleteOverPieceBreak(QTextCursor& c, bool back);
    void handleKey(QKeyEvent* e);
    void keepCaretInView();
    bool wordKey(QKeyEvent* e);

    // The last double click, which a third click close to it makes a triple one.
    QElapsedTimer m_doubleClick;
    QPoint m_doubleClickAt;
    bool m_fromChange = false;
    // The first position of the change the document is reporting; -1 outside such a report.
    int m_changedFrom = -1;
    // The blocks the change reported reaches over and their lines before it; -1 when unknown.
    int m_firstChanged = -1;
    int m_lastChanged = -1;
    int m_linesBefore = -1;
    int m_blocks = 0;
    // For text that went into one block with nothing taken away (a key, or an input method's
    // commit and preedit): the block's display lines before it, where the new text lies in the text
    // its layout now holds, [m_changedAt, m_changedTo), and how far it moved what follows.
    bool m_insertion = false;
    int m_changedAt = 0;
    int m_changedTo = 0;
    int m_shift = 0;
    std::vector<LineBefore> m_lineBefore;
    // The same, noted as an input-method event arrives: Qt has let go of the block's lines by the
    // time the document reports the change. The preedit it took away and the block's length before.
    bool m_inputPending = false;
    int m_inputBlock = -1;
    int m_inputLength = 0;
    QString m_inputPreedit;
    QString m_takenPreedit;
    std::vector<LineBefore> m_inputLines;
};
