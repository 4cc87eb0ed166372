#pragma once
// What the status bar says while text waits after a failed save: a panel that stays until a save
// succeeds, so that a failure after the first (which a box told) is never silent.
#include "toolkit/files.h"

#include <QLabel>
#include <QString>

// "未保存" and the reason in a few words; `why` is the full reason, shown where no short one fits.
QString unsavedNote(WriteTrouble trouble, const QString& why);

// The panel: hidden while every save succeeds; the note in the warning colour, readable on the
// status bar in any palette, with the file and the full reason as its tip.
class SaveStatePanel : public QLabel {
    Q_OBJECT
public:
    explicit SaveStatePanel(QWidget* parent = nullptr);
    // An empty note hides the panel.
    void showState(const QString& note, const QString& detail);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColour();
    bool m_colouring = false;
};
