/*
 * The 细纲 dock: a title, a one-line facts label, a create button, an editable text and a read-only
 * mirror, switched between three states by showNone, showMissing and showOutline. m_mirrored is
 * the state they share: it tells showFacts which of the two editors to read. Any text change in
 * either editor reruns showFacts, which parses the top of the shown editor with parseHeader and
 * hides the facts line when the header says nothing. showMissing builds on showNone, so the button
 * is the one thing it adds to the reset state.
 */
#include "outline/outlinepanel.h"

#include "outline/outlineheader.h"
#include "toolkit/scrollbody.h"
#include "toolkit/wraplabel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Word-wrapped, keeping every line in the dock.
QLabel* makeLabel(const char* name, QWidget* parent)
{
    auto* label = new WrapLabel(QString(), parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so a chapter name or note with markup characters shows as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// What a header says, in a line: the plan, the state, the lines of the story.
QString factsOf(const Outline::OutlineHeader& h)
{
    QStringList parts;
    // An unreadable plan shows its text as written, never as 0. A plan that was not given adds no
    // part at all.
    if (h.planned.isError()) parts << QStringLiteral("计划字数“%1”不是数字").arg(h.planned.written);
    else if (h.planned.value) parts << QStringLiteral("计划 %1 字").arg(*h.planned.value);
    if (!h.status.isEmpty()) parts << QStringLiteral("状态：%1").arg(h.status);
    if (!h.time.isEmpty()) parts << QStringLiteral("时间：%1").arg(h.time);
    if (!h.threads.isEmpty()) parts << QStringLiteral("线：%1").arg(h.threads.join(QStringLiteral("、")));
    // Joined with a full-width space. With nothing to say the result is empty, and showFacts then
    // hides the label.
    return parts.join(QStringLiteral("　"));
}
} // namespace

OutlinePanel::OutlinePanel(QWidget* parent) : QDockWidget(QStringLiteral("细纲"), parent)
{
    setObjectName(QStringLiteral("OutlinePanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    m_title = makeLabel("OutlineTitle", body);
    m_facts = makeLabel("OutlineFacts", body);
    m_facts->hide();
    m_create = new QPushButton(QStringLiteral("新建细纲"), body);
    m_create->setObjectName(QStringLiteral("OutlineCreate"));
    m_create->hide();
    m_text = new QPlainTextEdit(body);
    m_text->setObjectName(QStringLiteral("OutlineText"));
    m_text->setAccessibleName(QStringLiteral("本章细纲"));
    // Disabled until showOutline. While the editor is disabled and nothing is mirrored, showFacts
    // treats the panel as having nothing open and shows no facts.
    m_text->setEnabled(false);
    m_mirror = new QPlainTextEdit(body);
    m_mirror->setObjectName(QStringLiteral("OutlineMirror"));
    m_mirror->setAccessibleName(QStringLiteral("本章细纲（在正文里打开）"));
    m_mirror->setReadOnly(true);
    m_mirror->hide();
    m_mirrorNote = makeLabel("OutlineMirrorNote", body);
    m_mirrorNote->setText(QStringLiteral("这份细纲正在正文里打开，请在正文里修改；这里跟着正文显示。"));
    m_mirrorNote->hide();
    // The panel only creates and configures this timer, at one second; it is handed out through
    // outlineTimer.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("OutlineTimer"));
    m_timer->setInterval(1000);
    layout->addWidget(m_title);
    layout->addWidget(m_facts);
    layout->addWidget(m_create, 0, Qt::AlignLeft);
    layout->addWidget(m_mirrorNote);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_mirror, 1);
    setWidget(scrollingBody(body, this));
    // Starts in the no-chapter state with the default note.
    showNone(QString());

    connect(m_create, &QPushButton::clicked, this, &OutlinePanel::createRequested);
    // Both editors feed showFacts. A change in the hidden one just reparses the shown one.
    connect(m_text, &QPlainTextEdit::textChanged, this, &OutlinePanel::showFacts);
    connect(m_mirror, &QPlainTextEdit::textChanged, this, &OutlinePanel::showFacts);
}

void OutlinePanel::showNone(const QString& note)
{
    m_title->setText(note.isEmpty() ? QStringLiteral("打开个人作品里的一章，这里显示它的细纲。") : note);
    m_create->hide();
    m_facts->hide();
    m_mirror->hide();
    m_mirrorNote->hide();
    m_text->show();
    // The editor stays visible but unusable. Together with m_mirrored being cleared, this makes
    // showFacts blank the facts line.
    m_text->setEnabled(false);
    m_mirrored = false;
}

void OutlinePanel::showMissing(const QString& chapter)
{
    showNone(QStringLiteral("“%1”还没有细纲。").arg(chapter));
    // showNone resets every widget first; the create button is then the only addition.
    m_create->show();
}

void OutlinePanel::showOutline(const QString& chapter, bool mirrored)
{
    m_title->setText(QStringLiteral("“%1”的细纲").arg(chapter));
    m_create->hide();
    m_mirrored = mirrored;
    m_mirror->setVisible(mirrored);
    m_mirrorNote->setVisible(mirrored);
    m_text->setVisible(!mirrored);
    // While mirrored, the editable text is hidden and disabled, so the 细纲 can only change through
    // the main text.
    m_text->setEnabled(!mirrored);
    // Switching editors sends no textChanged, so the facts are read again here.
    showFacts();
}

void OutlinePanel::showFacts()
{
    const QPlainTextEdit* shown = m_mirrored ? m_mirror : m_text;
    // The header is at the top: a long 细纲 is not read whole on every key.
    QStringList top;
    // At most 64 blocks are joined and parsed. A 2,000-line 细纲 therefore costs 64 lines of work
    // per keystroke, not 2,000.
    for (QTextBlock b = shown->document()->firstBlock(); b.isValid() && top.size() < 64; b = b.next()) top << b.text();
    // False after showNone (editor disabled, not mirrored), so parsing is skipped and the empty
    // result hides the label.
    const bool showing = m_mirrored || m_text->isEnabled();
    const QString facts = showing ? factsOf(Outline::parseHeader(top.join(QLatin1Char('\n')))) : QString();
    m_facts->setText(facts);
    m_facts->setVisible(!facts.isEmpty());
}
