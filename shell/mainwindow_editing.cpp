#include "shell/mainwindow.h"

#include "checks/wordchecks.h"
#include "editor/editing.h"
#include "editor/manuscript.h"
#include "editor/picker.h"
#include "editor/wordcount.h"
#include "shell/mainwindow_controllers.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

// Editing commands, caret status, word count and the special-character picker; the logic lives in
// editor/.
void MainWindow::wireEditing()
{
    Editing* editing = m_controllers->editing;

    // Undo and redo states on the menu and on toolbar buttons 10 and 11.
    connect(editing, &Editing::undoStateChanged, this, [this](bool undoEnabled, bool redoEnabled) {
        const auto setState = [this](const char* item, int button, bool enabled) {
            if (QAction* a = action(QString::fromLatin1(item))) a->setEnabled(enabled);
            if (QAction* b = toolButton(button)) b->setEnabled(enabled);
        };
        setState("mRev", 10, undoEnabled);
        setState("mRed", 11, redoEnabled);
    });
    connect(editing, &Editing::caretStatusChanged, this, [this](const CaretStatus& status) {
        setPanelText(1, status.line);
        setPanelText(3, status.total);
    });
    connect(editing, &Editing::selectionStatusChanged, this, [this](const QString& text) { setPanelText(2, text); });

    setCommand(Command::Undo, [editing] { editing->undo(); });
    setCommand(Command::Redo, [editing] { editing->redo(); });
    // Multi-level undo, remembered; redo then takes the keys other editors give it, in the menu too.
    QAction* multiLevel = action(QStringLiteral("mMultiUndo"));
    const auto applyMultiLevel = [this, editing, multiLevel] {
        const bool on = multiLevel->isChecked();
        editing->setMultiLevel(on);
        if (QAction* redo = action(QStringLiteral("mRed")))
            redo->setShortcuts(on ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}
                                  : QList<QKeySequence>{});
    };
    multiLevel->setChecked(m_config.multiLevelUndo());
    if (multiLevel->isChecked()) applyMultiLevel();
    // The action toggles its own check mark before the command runs.
    setCommand(Command::MultiLevelUndo, [this, multiLevel, applyMultiLevel] {
        m_config.setMultiLevelUndo(multiLevel->isChecked());
        applyMultiLevel();
    });
    setCommand(Command::Cut, [editing] { editing->cut(); });
    setCommand(Command::Copy, [editing] { editing->copy(); });
    setCommand(Command::Paste, [editing] { editing->paste(); });
    setCommand(Command::Find, [editing] { editing->find(); });
    setCommand(Command::FindNext, [editing] { editing->findNext(); });
    setCommand(Command::Replace, [editing] { editing->replace(); });
    setCommand(Command::InsertDateTime, [editing] { editing->insertDateTime(QDateTime::currentDateTime()); });
    // The action toggles its own check mark; the mark is the flag.
    setCommand(Command::AutoIndent, [] {});
    setCommand(Command::CountWords,
               [this] { showWordCount(m_textBox, m_controllers->manuscript->lineEnd(), m_prompts, this); });
    setCommand(Command::InsertSymbol, [this] {
        Picker picker(m_textBox, this);
        picker.exec();
    });

    // The text box's own menu offers the same commands as the edit menu.
    connect(m_textEdit, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu popup(this);
        m_controllers->checks->addMarkActions(popup, pos);
        for (const char* name : {"mRev", "mRed", "", "mCut", "mCopy", "mPau", "", "mCard"}) {
            if (!*name) popup.addSeparator();
            else if (QAction* a = action(QString::fromLatin1(name))) popup.addAction(a);
        }
        popup.exec(m_textEdit->mapToGlobal(pos));
    });
}
