#pragma once
// Typewriter scrolling: while the author types, the line with the caret stays in the middle of the
// box, also at the end of the text (the box may scroll past it; the document is not touched).
// A click places the caret where the text is and does not move the page under the pointer.
#include <QObject>
#include <QPointer>

class QPlainTextEdit;

class Typewriter : public QObject {
    Q_OBJECT
public:
    explicit Typewriter(QPlainTextEdit* edit, QObject* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }

private:
    void follow();

    QPointer<QPlainTextEdit> m_edit;
    bool m_on = false;
    bool m_centerOnScroll = false;
};
