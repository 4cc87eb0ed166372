#include "toolkit/wraplabel.h"

#include <QResizeEvent>

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

QSize WrapLabel::minimumSizeHint() const
{
    QSize least = QLabel::minimumSizeHint();
    if (width() > 0 && !text().isEmpty()) least.setHeight(qMax(least.height(), heightForWidth(width())));
    return least;
}

void WrapLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Another width, another number of lines: the layout above hears of it.
    if (event->oldSize().width() != width()) updateGeometry();
}
