#pragma once
// The image list IL1: pictures numbered 1..19, compiled into the program.
#include <QIcon>

namespace ImageList {
QIcon icon(int number);
// Shows picture `selected` while its node is selected.
QIcon iconWithSelected(int normal, int selected);
QIcon windowIcon();
} // namespace ImageList
