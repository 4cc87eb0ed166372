#include "room/lockroomdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int kDefaultWords = 2000;
constexpr int kDefaultMinutes = 60;
} // namespace

LockRoomDialog::LockRoomDialog(const RoomGoal& initial, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LockRoomDialog"));
    setWindowTitle(QStringLiteral("小黑屋"));
    const bool words = initial.kind == RoomGoal::Kind::Words;
    m_words = words && initial.amount > 0 ? initial.amount : kDefaultWords;
    m_minutes = !words && initial.amount > 0 ? initial.amount : kDefaultMinutes;

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("进入小黑屋后全屏写作，达到目标之前不能退出全屏、关闭窗口或换到别的书。\n"
                                            "字数按写作统计的规则计算净增字数（删掉的字要扣除）。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    auto* row = new QHBoxLayout;
    m_amount = new QSpinBox(this);
    m_amount->setObjectName(QStringLiteral("roomAmount"));
    m_amount->setGroupSeparatorShown(true);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("roomUnit"));
    m_unit->addItem(QStringLiteral("字"));
    m_unit->addItem(QStringLiteral("分钟"));
    m_unit->setCurrentIndex(words ? 0 : 1);
    row->addWidget(m_amount, 1);
    row->addWidget(m_unit);
    auto* label = new QLabel(QStringLiteral("目标(&G)："), this);
    label->setBuddy(m_amount);
    form->addRow(label, row);
    layout->addLayout(form);
    m_mayLeave = new QCheckBox(QStringLiteral("允许提前离开（要确认两次，并记录为提前离开）(&L)"), this);
    m_mayLeave->setObjectName(QStringLiteral("roomMayLeave"));
    m_mayLeave->setChecked(initial.mayLeaveEarly);
    layout->addWidget(m_mayLeave);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("进入小黑屋"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    unitChanged();
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] {
        // What was typed for the other unit is kept for it.
        (m_unit->currentIndex() == 0 ? m_minutes : m_words) = m_amount->value();
        unitChanged();
    });
    m_amount->setFocus();
    m_amount->selectAll();
}

void LockRoomDialog::unitChanged()
{
    const bool words = m_unit->currentIndex() == 0;
    m_amount->setRange(1, words ? LockedRoom::kMaxWords : LockedRoom::kMaxMinutes);
    m_amount->setSingleStep(words ? 500 : 10);
    m_amount->setValue(words ? m_words : m_minutes);
}

RoomGoal LockRoomDialog::goal() const
{
    return {m_unit->currentIndex() == 0 ? RoomGoal::Kind::Words : RoomGoal::Kind::Minutes, m_amount->value(),
            m_mayLeave->isChecked()};
}

std::optional<RoomGoal> LockRoomDialog::ask(QWidget* parent, const RoomGoal& initial)
{
    LockRoomDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.goal();
}
