/*
 * Implements every prompt without a window: each call appends an Asked entry to asked and returns
 * the next queued answer of its kind, or a fallback when that queue is empty. messages() and
 * questions() filter the record by kind; parent widgets, captions and escape buttons are ignored.
 */
#include "support/scriptedprompts.h"

namespace {
// An empty title is recorded as kAppTitle, so tests compare against one value whether or not the
// caller passed a title.
QString titleOr(const QString& title) { return title.isEmpty() ? kAppTitle : title; }
} // namespace

int ScriptedPrompts::choose(QWidget*, const QString& text, const QStringList& buttons, int defaultButton, int,
                            MsgIcon icon, const QString& title)
{
    // The buttons are joined into defaultText, e.g. {"Yes","No","Cancel"} becomes "Yes|No|Cancel".
    asked.append({QStringLiteral("choose"), text, titleOr(title), icon, buttons.join(QLatin1Char('|'))});
    // Answers are consumed in order; with none left the default button index is returned.
    return choiceAnswers.isEmpty() ? defaultButton : choiceAnswers.takeFirst();
}

int ScriptedPrompts::compare(QWidget*, const QString& title, const QString& text, const QString&, const QString& left,
                             const QString&, const QString& right, const QStringList& buttons, int defaultButton, int)
{
    // compare() records no icon and shares choiceAnswers with choose(), so a test queues answers
    // for both in the order they are called.
    asked.append({QStringLiteral("compare"), text, titleOr(title), MsgIcon::None, buttons.join(QLatin1Char('|'))});
    comparedLeft = left;
    comparedRight = right;
    return choiceAnswers.isEmpty() ? defaultButton : choiceAnswers.takeFirst();
}

void ScriptedPrompts::message(QWidget*, const QString& text, MsgIcon icon, const QString& title)
{
    asked.append({QStringLiteral("message"), text, titleOr(title), icon, QString()});
    // onMessage sees the entry just recorded while the caller is still inside message().
    if (onMessage) onMessage(asked.constLast());
}

bool ScriptedPrompts::ask(QWidget*, const QString& text, const QString& title)
{
    asked.append({QStringLiteral("ask"), text, titleOr(title), MsgIcon::Question, QString()});
    return !askAnswers.isEmpty() && askAnswers.takeFirst();
}

QList<ScriptedPrompts::Asked> ScriptedPrompts::questions() const
{
    QList<Asked> out;
    for (const auto& a : asked)
        if (a.kind == QLatin1String("ask")) out.append(a);
    return out;
}

QString ScriptedPrompts::input(QWidget*, const QString& prompt, const QString& title, const QString& defaultText)
{
    // The default text is only recorded: an empty queue returns "" (Cancel), not the default.
    asked.append({QStringLiteral("input"), prompt, titleOr(title), MsgIcon::None, defaultText});
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QString ScriptedPrompts::password(QWidget*, const QString& prompt, const QString& title)
{
    asked.append({QStringLiteral("password"), prompt, titleOr(title), MsgIcon::None, QString()});
    // Shares inputAnswers with input(), so answers are queued in the order the two are called.
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QString ScriptedPrompts::openFolder(QWidget*, const QString& title, const QString& dir)
{
    // File prompts keep the title as given, without the kAppTitle fallback, and record the start
    // folder or path in defaultText.
    asked.append({QStringLiteral("openFolder"), QString(), title, MsgIcon::None, dir});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompts::openFile(QWidget*, const QString& title, const QString& dir, const QString& filter)
{
    // The filter takes the text field here and in saveFile().
    asked.append({QStringLiteral("openFile"), filter, title, MsgIcon::None, dir});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompts::saveFile(QWidget*, const QString& title, const QString& path, const QString& filter)
{
    asked.append({QStringLiteral("saveFile"), filter, title, MsgIcon::None, path});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

std::optional<FontChoice> ScriptedPrompts::font(QWidget*, const FontChoice& initial, int minPt, int maxPt)
{
    // The size range is recorded as, e.g., "8-72" for minPt 8 and maxPt 72, with the initial
    // font's string form as text.
    asked.append({QStringLiteral("font"), initial.font.toString(), QString(), MsgIcon::None,
                  QStringLiteral("%1-%2").arg(minPt).arg(maxPt)});
    // A queued std::nullopt and an empty queue both return std::nullopt.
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
