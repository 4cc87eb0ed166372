#pragma once
// The room's edge rules: the pointer at the top edge calls up the menu bar, at the left edge the
// works tree, at the bottom edge the slim status bar. What one edge called up stays while the
// pointer is on the edge or on the thing shown, and goes a moment after the pointer leaves both.
// Fed with pointer positions in the window's coordinates; nothing here touches a widget.
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>

class QTimer;

enum class Edge { None, Top, Left, Bottom };

class EdgeReveal : public QObject {
    Q_OBJECT
public:
    // Pixels from the window's border that count as its edge.
    static constexpr int kMargin = 4;
    static constexpr int kHideDelayMs = 600;

    explicit EdgeReveal(QObject* parent = nullptr);

    // The edge under the point of an area of that size, or None.
    static Edge edgeAt(QPoint p, QSize area, int margin = kMargin);

    // Where the shown thing lies now (window coordinates): the pointer on it keeps it.
    void setPlaceOf(std::function<QRect(Edge)> placeOf) { m_placeOf = std::move(placeOf); }
    // Keeps what shows past its delay while this answers true (a menu of the bar open).
    void setKeepWhile(std::function<bool()> keep) { m_keep = std::move(keep); }

    void pointerAt(QPoint p, QSize area);
    // Hides at once (the room is left).
    void reset();
    Edge shown() const { return m_shown; }
    int hideDelay() const;

signals:
    void reveal(Edge edge);
    void conceal(Edge edge);

private:
    void hideNow();

    std::function<QRect(Edge)> m_placeOf;
    std::function<bool()> m_keep;
    QTimer* m_hide = nullptr;
    Edge m_shown = Edge::None;
};
