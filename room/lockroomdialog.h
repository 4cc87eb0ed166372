#pragma once
// The 小黑屋 dialog: the goal as a number and its unit (字 or minutes) beside it, and whether the
// room may be left early. The unit is chosen every time and never taken from the last stay, and the
// number is never converted when the unit changes: what is typed is what counts. A long stay with no
// early way out is said once more in words before the room is entered. Enter takes what is shown,
// Esc gives up.
#include "room/lockedroom.h"

#include <QDialog>

#include <optional>

class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class LockRoomDialog : public QDialog {
    Q_OBJECT
public:
    // initial: the number and the switch shown at first; its unit is not preselected.
    LockRoomDialog(const RoomGoal& initial, Prompts& prompts, QWidget* parent = nullptr);
    // The goal shown; nothing while no unit is chosen.
    std::optional<RoomGoal> goal() const;

    // Shows the dialog modally; nothing when it was cancelled.
    static std::optional<RoomGoal> ask(QWidget* parent, const RoomGoal& initial, Prompts& prompts);

    void accept() override;

private:
    void showHint(const QString& text);

    Prompts& m_prompts;
    QSpinBox* m_amount = nullptr;
    QComboBox* m_unit = nullptr;
    QCheckBox* m_mayLeave = nullptr;
    QLabel* m_hint = nullptr;
};
