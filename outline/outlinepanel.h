#pragma once
// The 细纲 panel beside the text: the open chapter's 细纲 to read and edit, what its header says, and
// a button that makes the 细纲 where the chapter has none. It shows what it is told; the 细纲's text
// is saved by a manuscript the controller binds to outlineText().
#include <QDockWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class OutlinePanel : public QDockWidget {
    Q_OBJECT
public:
    explicit OutlinePanel(QWidget* parent = nullptr);

    QPlainTextEdit* outlineText() const { return m_text; }
    // Shows the 细纲's words read-only while the main text has its file open.
    QPlainTextEdit* outlineMirror() const { return m_mirror; }
    // The 细纲's own auto-save timer.
    QTimer* outlineTimer() const { return m_timer; }

    // No chapter is open, or what is open can have no 细纲 (note says why).
    void showNone(const QString& note);
    // The chapter named chapter has no 细纲 yet: the button offers to make it.
    void showMissing(const QString& chapter);
    // The 细纲 of the chapter named chapter is in outlineText(), or in outlineMirror() when mirrored.
    void showOutline(const QString& chapter, bool mirrored);
    // What the header of the 细纲 shown says, read from its text.
    void showFacts();

signals:
    void createRequested();

private:
    QLabel* m_title;
    QLabel* m_facts;
    QPushButton* m_create;
    QPlainTextEdit* m_text;
    QPlainTextEdit* m_mirror;
    QLabel* m_mirrorNote;
    QTimer* m_timer;
    bool m_mirrored = false;
};
