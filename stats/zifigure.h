#pragma once
// How a 字数 is written: short for the tree ("3,456", "1.2万" from ten thousand on, never rounded up)
// and exact for tooltips and the status bar ("12,345").
#include <QString>

QString exactFigure(qint64 zi);
QString shortFigure(qint64 zi);
