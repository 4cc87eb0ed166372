/*
 * Keeps the status bar's unsaved-text panel: unsavedNote turns a write failure into a short note,
 * and the panel stays hidden until showState gets a non-empty one. Its text stays warning red,
 * adjusted against the palette's window colour whenever that palette changes.
 */
#include "editor/savestate.h"

#include "toolkit/contrast.h"

#include <QEvent>

namespace {
// The red of warnings, made as dark or light as the status bar needs for text.
const QColor kWarning(0xd0, 0x20, 0x20);
// The contrast readableOn is asked to keep between the text and the window colour.
constexpr double kTextContrast = 4.5;
} // namespace

QString unsavedNote(WriteTrouble trouble, const QString& why)
{
    switch (trouble) {
    case WriteTrouble::DiskFull: return QStringLiteral("未保存：磁盘已满");
    case WriteTrouble::ReadOnly: return QStringLiteral("未保存：只读，不能写入");
    case WriteTrouble::FolderGone: return QStringLiteral("未保存：文件夹不见了");
    case WriteTrouble::None:
    case WriteTrouble::Other: break;
    }
    // None and Other have no short wording, so the caller's reason is shown, or the bare note when
    // it is empty.
    return why.isEmpty() ? QStringLiteral("未保存") : QStringLiteral("未保存：") + why;
}

SaveStatePanel::SaveStatePanel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("SaveState"));
    setAccessibleName(QStringLiteral("保存状态"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    hide();
    applyColour();
}

void SaveStatePanel::showState(const QString& note, const QString& detail)
{
    setText(note);
    setToolTip(detail);
    setAccessibleDescription(detail);
    setVisible(!note.isEmpty());
}

void SaveStatePanel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The base handles the event first; only palette changes recolour, since they may bring a new
    // window colour.
    if (event->type() == QEvent::PaletteChange) applyColour();
}

void SaveStatePanel::applyColour()
{
    // Setting the colour is itself a palette change.
    if (m_colouring) return;
    m_colouring = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, readableOn(kWarning, p.color(QPalette::Window), kTextContrast));
    setPalette(p);
    m_colouring = false;
}
