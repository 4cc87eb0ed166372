#include "settings/looks.h"

#include "toolkit/prompts.h"

#include <QFontInfo>
#include <QPalette>
#include <QPlainTextEdit>

#include <cmath>

namespace {
// A hand-edited size beyond what Windows fonts go up to would only make the box unusable.
constexpr double kLargestStoredPoints = 1638;

double pointsOf(const QFont& font) { return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF(); }
} // namespace

quint32 colorNumber(const QColor& color)
{
    const QColor c = color.toRgb();
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

std::optional<QColor> colorFromNumber(qint64 number)
{
    if (number < 0 || number > 0xFFFFFF) return std::nullopt;
    return QColor(int(number & 0xFF), int(number >> 8 & 0xFF), int(number >> 16 & 0xFF));
}

std::optional<QColor> colorFromText(const QString& text)
{
    bool ok = false;
    const qint64 number = Config::toWhole(text, &ok);
    return ok ? colorFromNumber(number) : std::nullopt;
}

namespace {
// Body text is read comfortably from this ratio up.
constexpr double kReadable = 4.5;
} // namespace

QColor contrastingWith(const QColor& chosen, const QColor& current)
{
    if (current.isValid() && contrastRatio(chosen, current) >= kReadable) return current;
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(chosen, black) >= contrastRatio(chosen, white) ? black : white;
}

Looks::Looks(const Config& config, Prompts& prompts, QPlainTextEdit* text1, QObject* parent)
    : QObject(parent), m_config(config), m_prompts(prompts), m_textEdit(text1)
{}

QColor Looks::textColor() const { return m_textEdit ? m_textEdit->palette().color(QPalette::Text) : QColor(); }
QColor Looks::backColor() const { return m_textEdit ? m_textEdit->palette().color(QPalette::Base) : QColor(); }

std::optional<QColor> Looks::storedTextColor() const
{
    if (m_config.fontFace().isEmpty()) return std::nullopt;
    return colorFromText(m_config.textColor());
}

void Looks::setTextColor(const QColor& color)
{
    QPalette p = m_textEdit->palette();
    p.setColor(QPalette::Text, color);
    m_textEdit->setPalette(p);
}

void Looks::setBackColor(const QColor& color)
{
    QPalette p = m_textEdit->palette();
    p.setColor(QPalette::Base, color);
    m_textEdit->setPalette(p);
}

void Looks::ChooseEditorFont()
{
    if (!m_textEdit) return;
    const std::optional<FontChoice> choice =
        m_prompts.font(m_textEdit, FontChoice{m_textEdit->font(), textColor()}, kMinPoints, kMaxPoints);
    if (!choice) return;
    // The dialog keeps to the range; a size from anywhere else is refused like a cancel.
    const double points = pointsOf(choice->font);
    if (!(points >= kMinPoints && points <= kMaxPoints)) return;

    // Each value is set, then stored as the box reports it.
    QFont f = m_textEdit->font();
    f.setFamily(choice->font.family());
    m_textEdit->setFont(f);
    m_config.setFontFace(m_textEdit->font().family());

    f.setItalic(choice->font.italic());
    m_textEdit->setFont(f);
    m_config.setFontItalic(m_textEdit->font().italic());

    f.setStrikeOut(choice->font.strikeOut());
    m_textEdit->setFont(f);
    m_config.setFontStrikeOut(m_textEdit->font().strikeOut());

    f.setUnderline(choice->font.underline());
    m_textEdit->setFont(f);
    m_config.setFontUnderline(m_textEdit->font().underline());

    f.setWeight(choice->font.weight());
    m_textEdit->setFont(f);
    m_config.setFontWeight(int(m_textEdit->font().weight()));

    // Qt fonts carry no character set: the one stored stays.
    m_config.setFontCharSet(m_charSet);

    // Points as chosen; no detour through a character height, which would turn 10.5 into 9.75.
    f.setPointSizeF(points);
    m_textEdit->setFont(f);
    m_config.setFontSize(float(pointsOf(m_textEdit->font())));

    if (choice->color.isValid()) setTextColor(choice->color);
    m_config.setTextColor(colorNumber(textColor()));
    if (!colorFromText(m_config.backColor())) setBackColor(contrastingWith(textColor(), backColor()));
}

void Looks::ChooseEditorBackColor()
{
    if (!m_textEdit) return;
    const std::optional<QColor> color = m_prompts.color(m_textEdit);
    if (!color || !color->isValid()) return;
    setBackColor(*color);
    m_config.setBackColor(colorNumber(*color));
    if (!storedTextColor()) setTextColor(contrastingWith(*color, textColor()));
}

void Looks::applyStored()
{
    if (!m_textEdit) return;
    const std::optional<QColor> text = m_config.fontFace().isEmpty() ? std::nullopt : applyStoredFont();
    const std::optional<QColor> back = colorFromText(m_config.backColor());
    if (back) setBackColor(*back);
    // A pair is applied as stored; a lone colour gets a partner that reads against it, whatever
    // the desktop's theme.
    if (text && !back) setBackColor(contrastingWith(*text, backColor()));
    if (back && !text) setTextColor(contrastingWith(*back, textColor()));
}

std::optional<QColor> Looks::applyStoredFont()
{
    // Each key is read when it is used; one that does not convert is passed over, the rest apply.
    QFont f = m_textEdit->font();
    f.setFamily(m_config.fontFace());
    bool ok = false;
    const bool italic = Config::toTruth(m_config.fontItalic(), &ok);
    if (ok) f.setItalic(italic);
    const bool strikeOut = Config::toTruth(m_config.fontStrikeOut(), &ok);
    if (ok) f.setStrikeOut(strikeOut);
    const bool underline = Config::toTruth(m_config.fontUnderline(), &ok);
    if (ok) f.setUnderline(underline);
    const qint64 weight = Config::toWhole(m_config.fontWeight(), &ok);
    if (ok && weight >= 1 && weight <= 1000) f.setWeight(QFont::Weight(weight));
    const qint64 charSet = Config::toWhole(m_config.fontCharSet(), &ok);
    if (ok && charSet >= 0 && charSet <= 255) m_charSet = int(charSet);
    const float size = float(Config::toReal(m_config.fontSize(), &ok));
    if (ok && size >= 1 && size <= kLargestStoredPoints) f.setPointSizeF(size);
    m_textEdit->setFont(f);
    const std::optional<QColor> color = colorFromText(m_config.textColor());
    if (color) setTextColor(*color);
    return color;
}
