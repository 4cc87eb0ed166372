/*
 * Builds the 小黑屋 dialog and checks the goal before letting it close. The number box and the unit
 * box feed goal(), which stays empty until a unit is picked. accept() checks in order that a unit
 * is chosen, that LockedRoom::isValid accepts the goal, and, for a long stay, that the author
 * confirms through Prompts. On any failure it shows a hint or puts focus back on the number and
 * keeps the dialog open. ask() runs the dialog modally and returns the goal only when the dialog
 * was accepted.
 */
#include "room/lockroomdialog.h"

#include "toolkit/prompts.h"
#include "toolkit/wraplabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The number shown when the initial goal carries no positive amount.
constexpr int kDefaultAmount = 2000;
// The most either unit takes in the box; minutes are checked against their own limit on Enter, so
// that a number typed before the unit is never cut down to fit it.
constexpr int kMostTyped =
    LockedRoom::kMaxWords > LockedRoom::kMaxMinutes ? LockedRoom::kMaxWords : LockedRoom::kMaxMinutes;
} // namespace

LockRoomDialog::LockRoomDialog(const RoomGoal& initial, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts)
{
    setObjectName(QStringLiteral("LockRoomDialog"));
    setWindowTitle(QStringLiteral("小黑屋"));

    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new WrapLabel(QStringLiteral("进入小黑屋后全屏写作，达到目标之前不能退出全屏、关闭窗口或换到别的书。\n"
                                     "字数按写作统计的规则计算净增字数（删掉的字要扣除）。"),
                      this);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    auto* row = new QHBoxLayout;
    m_amount = new QSpinBox(this);
    m_amount->setObjectName(QStringLiteral("roomAmount"));
    m_amount->setGroupSeparatorShown(true);
    // The lower bound of 1 keeps a zero or negative goal out of the box; the upper bound is the
    // larger unit's limit, and the minutes limit is applied later by accept().
    m_amount->setRange(1, kMostTyped);
    m_amount->setSingleStep(10);
    // An initial amount of 0 shows 2000; an initial amount above kMostTyped is cut down to
    // kMostTyped.
    m_amount->setValue(initial.amount > 0 ? qMin(initial.amount, kMostTyped) : kDefaultAmount);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("roomUnit"));
    m_unit->addItem(QStringLiteral("字"));
    m_unit->addItem(QStringLiteral("分钟"));
    // Chosen every time: 500 meant as 字 never becomes 500 minutes by what was chosen last.
    m_unit->setPlaceholderText(QStringLiteral("选单位"));
    // Index -1 shows the placeholder instead of an item, which is what makes goal() return nothing
    // until the author picks a unit.
    m_unit->setCurrentIndex(-1);
    row->addWidget(m_amount, 1);
    row->addWidget(m_unit);
    auto* label = new QLabel(QStringLiteral("目标(&G)："), this);
    label->setBuddy(m_amount);
    form->addRow(label, row);
    layout->addLayout(form);
    m_hint = new WrapLabel(QString(), this);
    m_hint->setObjectName(QStringLiteral("roomHint"));
    m_hint->hide();
    layout->addWidget(m_hint);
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

    // A hint about the unit or about the minutes limit may no longer fit once the unit changes, so
    // it is hidden until accept() finds a new reason.
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] { m_hint->hide(); });
    m_amount->setFocus();
    m_amount->selectAll();
}

std::optional<RoomGoal> LockRoomDialog::goal() const
{
    // The index follows the order of the addItem calls: 0 is 字, 1 is minutes.
    if (m_unit->currentIndex() < 0) return std::nullopt;
    return RoomGoal{m_unit->currentIndex() == 0 ? RoomGoal::Kind::Words : RoomGoal::Kind::Minutes, m_amount->value(),
                    m_mayLeave->isChecked()};
}

void LockRoomDialog::showHint(const QString& text)
{
    m_hint->setText(text);
    m_hint->show();
}

void LockRoomDialog::accept()
{
    const std::optional<RoomGoal> chosen = goal();
    // No unit yet: the dialog stays open and focus moves to the unit box.
    if (!chosen) {
        showHint(QStringLiteral("请在数字旁边选择单位：字 还是 分钟。"));
        m_unit->setFocus();
        return;
    }
    // For example, a minutes goal above kMaxMinutes fails here even though the box allowed the
    // number; the limit is printed with Chinese digit grouping.
    if (!LockedRoom::isValid(*chosen)) {
        const QLocale c(QLocale::Chinese, QLocale::China);
        showHint(QStringLiteral("时间最长 %1 分钟（24 小时）。").arg(c.toString(LockedRoom::kMaxMinutes)));
        m_amount->setFocus();
        m_amount->selectAll();
        return;
    }
    if (LockedRoom::isLongStay(*chosen)) {
        // Staying out is what Enter and Esc choose: hours without a way out are never a slip.
        const int answer = m_prompts.choose(this, LockedRoom::longStayQuestion(*chosen),
                                            {QStringLiteral("返回修改"), QStringLiteral("确定进入")}, 0, 0,
                                            MsgIcon::Question, QStringLiteral("小黑屋"));
        // Any answer but index 1 (确定进入) returns to the number, selected for retyping, and leaves
        // the dialog open.
        if (answer != 1) {
            m_amount->setFocus();
            m_amount->selectAll();
            return;
        }
    }
    // Reached only when every check has passed.
    QDialog::accept();
}

std::optional<RoomGoal> LockRoomDialog::ask(QWidget* parent, const RoomGoal& initial, Prompts& prompts)
{
    // The dialog lives on the stack and is destroyed when ask() returns.
    LockRoomDialog dialog(initial, prompts, parent);
    // An accepted dialog has passed accept()'s unit check, so the goal() returned after it is
    // never empty.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.goal();
}
