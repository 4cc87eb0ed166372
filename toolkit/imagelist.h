#pragma once
// The image list IL1: pictures numbered 1..19, compiled into the program.
#include <QIcon>

namespace ImageList {
QIcon icon(int number);
// Shows picture `selected` while its node is selected.
QIcon iconWithSelected(int normal, int selected);
// The picture as a toolbar of the given background shows it: the pictures are drawn for light
// backgrounds, so a dark one gets a variant with their lightness turned over.
QIcon iconOn(int number, const QColor& background);
bool isDark(const QColor& background);
QIcon windowIcon();
} // namespace ImageList
