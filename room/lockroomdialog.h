#pragma once
// The 小黑屋 dialog: the goal in 字 or minutes and whether the room may be left early. Enter takes
// what is shown, Esc gives up.
#include "room/lockedroom.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QSpinBox;

class LockRoomDialog : public QDialog {
    Q_OBJECT
public:
    explicit LockRoomDialog(const RoomGoal& initial, QWidget* parent = nullptr);
    RoomGoal goal() const;

    // Shows the dialog modally; nothing when it was cancelled.
    static std::optional<RoomGoal> ask(QWidget* parent, const RoomGoal& initial);

private:
    void unitChanged();

    QSpinBox* m_amount = nullptr;
    QComboBox* m_unit = nullptr;
    QCheckBox* m_mayLeave = nullptr;
    // The amount last shown for each unit, so switching back and forth keeps what was typed.
    int m_words = 0;
    int m_minutes = 0;
};
