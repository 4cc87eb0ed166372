#pragma once
// The manuscript's editor widget: a QPlainTextEdit on which a TextBox shows very long lines in
// pieces (see textbox.h). It keeps the breaks between pieces out of what leaves the widget (drag,
// the selection clipboard), takes in dropped text as the text box does, lets Backspace and Delete
// reach across such a break, moves and selects by words as on the whole line, and marks the end of
// a piece that the line goes on after. Debug builds read the text back after each input-method event.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPoint>

class QTextCursor;

class TextBoxEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBoxEdit(QWidget* parent = nullptr);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool deleteOverPieceBreak(QTextCursor& c, bool back);
    bool wordKey(QKeyEvent* e);

    // The last double click, which a third click close to it makes a triple one.
    QElapsedTimer m_doubleClick;
    QPoint m_doubleClickAt;
};
