/*
 * Reads and writes page looks in their own config section, supplies the four built-in looks, and
 * derives a whole window palette from a look's two colours. The author's own look starts from the
 * first built-in look and overlays each stored key that parses, so a missing or unreadable key
 * keeps the built-in value. bounded() runs both when the own look is read and before it is
 * written, so stored values and drawn values stay within the same ranges. The chosen name and the
 * two switches fall back to no look and off when their keys are missing or unreadable.
 */
#include "room/pagelook.h"

#include "settings/looks.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString kSection = u"页面外观"_s;

PageLook makeLook(const QString& name, QColor page, QColor text)
{
    PageLook l;
    l.name = name;
    l.page = page;
    l.text = text;
    return l;
}

// Blends each channel linearly: t 0 gives a and t 1 gives b; a red of 1.0 and 0.0 at t 0.06 gives
// 0.94. Alpha is not blended; the three-argument fromRgbF gives an opaque colour.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
} // namespace

QString PageLooks::ownName() { return u"自定义"_s; }

QList<PageLook> PageLooks::builtIn()
{
    // The first entry is also the base that own() starts from, so changing the order changes the
    // author's own look's defaults.
    return {
        makeLook(u"白天"_s, QColor(0xFF, 0xFF, 0xFF), QColor(0x22, 0x22, 0x22)),
        makeLook(u"夜间"_s, QColor(0x1E, 0x1F, 0x22), QColor(0xC8, 0xCC, 0xD0)),
        makeLook(u"护眼"_s, QColor(0xC7, 0xED, 0xCC), QColor(0x20, 0x33, 0x22)),
        makeLook(u"羊皮纸"_s, QColor(0xF4, 0xEC, 0xD8), QColor(0x5B, 0x46, 0x36)),
    };
}

QPalette paletteOf(const PageLook& look, const QPalette& base)
{
    QPalette p = base;
    const QColor page = look.page, text = look.text;
    // Bars and buttons a shade away from the page, towards the text.
    const QColor window = mix(page, text, 0.06);
    const QColor button = mix(page, text, 0.10);
    // Only the Active and Inactive groups get these roles; the Disabled group gets its own fainter
    // set after the loop.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Base, page);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::AlternateBase, mix(page, text, 0.04));
        p.setColor(g, QPalette::ToolTipBase, window);
        p.setColor(g, QPalette::ToolTipText, text);
        p.setColor(g, QPalette::PlaceholderText, mix(page, text, 0.5));
        p.setColor(g, QPalette::Highlight, mix(page, text, 0.35));
        p.setColor(g, QPalette::HighlightedText, page);
        p.setColor(g, QPalette::Light, mix(page, text, 0.0));
        p.setColor(g, QPalette::Midlight, mix(page, text, 0.08));
        p.setColor(g, QPalette::Mid, mix(page, text, 0.3));
        p.setColor(g, QPalette::Dark, mix(page, text, 0.45));
        p.setColor(g, QPalette::Shadow, mix(page, text, 0.7));
        p.setColor(g, QPalette::BrightText, text);
    }
    // Disabled text sits halfway between page and text at 0.45, the same shade as Dark, so it
    // stays readable without looking enabled.
    const QColor faint = mix(page, text, 0.45);
    for (const QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, faint);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    return p;
}

PageLooks::PageLooks(const Config& config) : m_config(config) {}

QString PageLooks::read(const QString& key) const { return m_config.readIn(kSection, key); }
void PageLooks::write(const QString& key, const QString& value) const { m_config.writeIn(kSection, key, value); }

QList<PageLook> PageLooks::all() const
{
    QList<PageLook> looks = builtIn();
    looks.append(own());
    return looks;
}

std::optional<PageLook> PageLooks::look(const QString& name) const
{
    // all() rebuilds the list and reads the own look from the config on every call. The first look
    // whose name matches wins, so built-in looks come before the author's own.
    for (const PageLook& l : all())
        if (l.name == name) return l;
    return std::nullopt;
}

QString PageLooks::currentName() const
{
    // An unset or unknown name gives an empty string, and current() then gives no look.
    const QString name = read(u"外观"_s).trimmed();
    // A name no look has (a hand edit, a look of a later version) is no choice.
    return look(name) ? name : QString();
}

std::optional<PageLook> PageLooks::current() const
{
    const QString name = currentName();
    return name.isEmpty() ? std::nullopt : look(name);
}

void PageLooks::setCurrent(const QString& name) const { write(u"外观"_s, name); }

bool PageLooks::wholeWindow() const
{
    // A missing or unparsable value leaves ok false, which reads as off.
    bool ok = false;
    const bool on = Config::toTruth(read(u"整个窗口"_s), &ok);
    return ok && on;
}

void PageLooks::setWholeWindow(bool on) const { write(u"整个窗口"_s, Config::valueText(on)); }

bool PageLooks::typewriter() const
{
    bool ok = false;
    const bool on = Config::toTruth(read(u"打字机滚动"_s), &ok);
    return ok && on;
}

void PageLooks::setTypewriter(bool on) const { write(u"打字机滚动"_s, Config::valueText(on)); }

PageLook PageLooks::own() const
{
    // Unset keys take the day look's values.
    PageLook l = builtIn().first();
    l.name = ownName();
    bool ok = false;
    // Each key replaces the default only when it parses, and ok is reset by every conversion. The
    // column is clamped to 0..kMaxColumn here so that 0 (full width) survives, and bounded() then
    // lifts 1..9 to kMinColumn. For example, 5 becomes 5 here and then 10; −3 becomes 0, which is
    // full width.
    const qint64 column = Config::toWhole(read(u"栏宽"_s), &ok);
    if (ok) l.columnChars = int(std::clamp<qint64>(column, 0, kMaxColumn));
    const double spacing = Config::toReal(read(u"行距"_s), &ok);
    if (ok) l.lineSpacing = spacing;
    const double paragraph = Config::toReal(read(u"段距"_s), &ok);
    if (ok) l.paragraphSpacing = paragraph;
    const qint64 indent = Config::toWhole(read(u"缩进"_s), &ok);
    if (ok) l.indentChars = int(std::clamp<qint64>(indent, 0, 8));
    const qint64 margin = Config::toWhole(read(u"边距"_s), &ok);
    if (ok) l.margin = int(std::clamp<qint64>(margin, 0, kMaxMargin));
    l.fontFamily = read(u"字体"_s).trimmed();
    const double points = Config::toReal(read(u"字号"_s), &ok);
    if (ok) l.fontPoints = points;
    // A colour is taken only when colorFromText gives one, so a bad value keeps the built-in
    // colour.
    if (const auto page = colorFromText(read(u"纸色"_s))) l.page = *page;
    if (const auto text = colorFromText(read(u"字色"_s))) l.text = *text;
    return bounded(l);
}

// The look is bounded before it is written, so own() reads back exactly what was stored. All keys
// go in one group write. The name is not stored, because own() always sets it.
void PageLooks::setOwn(const PageLook& look) const
{
    const PageLook l = bounded(look);
    m_config.writeGroupIn(kSection, {
                                        {u"栏宽"_s, Config::valueText(l.columnChars)},
                                        {u"行距"_s, Config::valueText(float(l.lineSpacing))},
                                        {u"段距"_s, Config::valueText(float(l.paragraphSpacing))},
                                        {u"缩进"_s, Config::valueText(l.indentChars)},
                                        {u"边距"_s, Config::valueText(l.margin)},
                                        {u"字体"_s, l.fontFamily},
                                        {u"字号"_s, Config::valueText(float(l.fontPoints))},
                                        {u"纸色"_s, Config::valueText(qint64(colorNumber(l.page)))},
                                        {u"字色"_s, Config::valueText(qint64(colorNumber(l.text)))},
                                    });
}

PageLook PageLooks::bounded(PageLook l)
{
    // A column of 0 means full width and is kept; any other value is clamped, so 5 becomes 10 and
    // 500 becomes 120.
    if (l.columnChars != 0) l.columnChars = std::clamp(l.columnChars, kMinColumn, kMaxColumn);
    // std::clamp passes NaN through unchanged, so non-finite spacings are reset before clamping.
    // NaN becomes 1.0, and 5 becomes 3.0.
    if (!std::isfinite(l.lineSpacing)) l.lineSpacing = 1.0;
    l.lineSpacing = std::clamp(l.lineSpacing, kMinSpacing, kMaxSpacing);
    if (!std::isfinite(l.paragraphSpacing)) l.paragraphSpacing = 0;
    l.paragraphSpacing = std::clamp(l.paragraphSpacing, 0.0, 3.0);
    l.indentChars = std::clamp(l.indentChars, 0, 8);
    l.margin = std::clamp(l.margin, 0, kMaxMargin);
    // A size that is out of range or not finite becomes 0, which means the editor's own size.
    if (!std::isfinite(l.fontPoints) || l.fontPoints < Looks::kMinPoints || l.fontPoints > Looks::kMaxPoints)
        l.fontPoints = 0;
    if (!l.page.isValid()) l.page = Qt::white;
    if (!l.text.isValid()) l.text = Qt::black;
    return l;
}
