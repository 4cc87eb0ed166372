#pragma once
// What a person sees of a window at any font and scale, told as faults in words: a shown control
// that reaches out of the control holding it, one that lies over a shown neighbour, and a label or
// button narrower or lower than its text needs (its sizeHint). Hidden controls are not looked at;
// nor are the contents of a scroll area's viewport against the viewport (they scroll by design:
// a scroll area's page, an item's editor), though what lies inside them is. Header-only.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace LayoutCheck {

// Overlaps and overhangs that a window has by design, as the test names them.
struct Allowed {
    // Two shown siblings that may overlap (either order).
    std::function<bool(const QWidget* a, const QWidget* b)> overlap = [](const QWidget*, const QWidget*) {
        return false;
    };
    // How far a control may reach past the right edge of the control holding it.
    std::function<int(const QWidget* child)> rightOverhang = [](const QWidget*) { return 0; };
};

inline QString nameOf(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName();
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    return QStringLiteral("%1 %2%3").arg(QLatin1String(w->metaObject()->className()), name,
                                         text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text.left(20)));
}

inline QString rectText(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A label or button whose whole text does not fit its size.
inline QString textFault(const QWidget* w)
{
    QSize need;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->text().trimmed().isEmpty()) return QString();
        need = l->wordWrap() ? QSize(0, l->heightForWidth(l->width())) : l->sizeHint();
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return QString();
        if (const auto* t = qobject_cast<const QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return QString();
        need = b->sizeHint();
    } else return QString();
    if (w->width() >= need.width() && w->height() >= need.height()) return QString();
    return QStringLiteral("%1 is %2x%3, its text needs %4x%5")
        .arg(nameOf(w))
        .arg(w->width())
        .arg(w->height())
        .arg(need.width())
        .arg(need.height());
}

inline QList<QWidget*> shownChildren(const QWidget* parent)
{
    QList<QWidget*> out;
    for (QWidget* c : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisible() && !c->size().isEmpty()) out.append(c);
    return out;
}

inline void collect(const QWidget* parent, const Allowed& allowed, QStringList& faults)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    // A scroll area's viewport shows a part of what it holds.
    const bool scrolled = area && area->viewport() == parent;
    const QList<QWidget*> children = shownChildren(parent);
    for (int i = 0; i < children.size(); ++i) {
        const QWidget* c = children[i];
        const QRect g = c->geometry();
        if (!scrolled && !parent->rect().adjusted(0, 0, allowed.rightOverhang(c), 0).contains(g))
            faults << QStringLiteral("%1 %2 reaches out of %3 %4")
                          .arg(nameOf(c), rectText(g), nameOf(parent), rectText(parent->rect()));
        for (int j = i + 1; j < children.size() && !scrolled; ++j) {
            const QWidget* d = children[j];
            if (g.intersects(d->geometry()) && !allowed.overlap(c, d) && !allowed.overlap(d, c))
                faults << QStringLiteral("%1 %2 lies over %3 %4 in %5")
                              .arg(nameOf(c), rectText(g), nameOf(d), rectText(d->geometry()), nameOf(parent));
        }
        if (const QString t = textFault(c); !t.isEmpty()) faults << t;
        collect(c, allowed, faults);
    }
}

// Every fault of the window's shown controls; empty when it shows all of them whole.
inline QStringList faults(const QWidget* window, const Allowed& allowed = {})
{
    QStringList out;
    collect(window, allowed, out);
    return out;
}
} // namespace LayoutCheck
