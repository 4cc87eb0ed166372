#include "toolkit/prompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QString titleOr(const QString& title) { return title.isEmpty() ? kAppTitle : title; }
}

void QtPrompts::message(QWidget* parent, const QString& text, MsgIcon icon, const QString& title)
{
    QMessageBox box(parent);
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QString QtPrompts::input(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, titleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : QString();
}

QString QtPrompts::openFile(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    QFileDialog dialog(parent, title, dir, filter);
    dialog.setFileMode(QFileDialog::AnyFile); // the chosen file need not exist
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

std::optional<FontChoice> QtPrompts::font(QWidget* parent, const FontChoice& initial, int minPt, int maxPt)
{
    QFontDialog dialog(initial.font, parent);
    dialog.setOption(QFontDialog::ScalableFonts, true);
    Q_UNUSED(minPt);
    Q_UNUSED(maxPt);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    FontChoice c{dialog.selectedFont(), initial.color};
    // Qt's font dialog has no colour field; offer the colour right after the font.
    const QColor col = QColorDialog::getColor(initial.color, parent, QStringLiteral("字体颜色"));
    if (col.isValid()) c.color = col;
    return c;
}

std::optional<QColor> QtPrompts::color(QWidget* parent)
{
    // A fresh dialog every time: no colour preselected, 16 black custom colours.
    for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, QColor(Qt::black));
    QColorDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}

void ScriptedPrompts::message(QWidget*, const QString& text, MsgIcon icon, const QString& title)
{
    asked.append({QStringLiteral("message"), text, titleOr(title), icon, QString()});
    if (onMessage) onMessage(asked.constLast());
}

QString ScriptedPrompts::input(QWidget*, const QString& prompt, const QString& title, const QString& defaultText)
{
    asked.append({QStringLiteral("input"), prompt, titleOr(title), MsgIcon::None, defaultText});
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QString ScriptedPrompts::openFile(QWidget*, const QString& title, const QString& dir, const QString& filter)
{
    asked.append({QStringLiteral("openFile"), filter, title, MsgIcon::None, dir});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

std::optional<FontChoice> ScriptedPrompts::font(QWidget*, const FontChoice& initial, int minPt, int maxPt)
{
    asked.append({QStringLiteral("font"), initial.font.toString(), QString(), MsgIcon::None,
                  QStringLiteral("%1-%2").arg(minPt).arg(maxPt)});
    return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.takeFirst();
}

std::optional<QColor> ScriptedPrompts::color(QWidget*)
{
    asked.append({QStringLiteral("color"), QString(), QString(), MsgIcon::None, QString()});
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

QList<ScriptedPrompts::Asked> ScriptedPrompts::messages() const
{
    QList<Asked> out;
    for (const auto& a : asked)
        if (a.kind == QLatin1String("message")) out.append(a);
    return out;
}
