#include "toolkit/scrollbody.h"

#include <QScrollArea>

QWidget* scrollingBody(QWidget* body, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(body->objectName().isEmpty() ? QStringLiteral("panelScroll")
                                                     : body->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // The body fills the panel while the panel is large enough, and keeps its least size otherwise.
    area->setWidgetResizable(true);
    area->setWidget(body);
    return area;
}
