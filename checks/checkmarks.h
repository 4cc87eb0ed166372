#pragma once
// How a listed word's place looks in the text: the colour of its underline by kind and level, and
// the tip that names the list it comes from.
#include "checks/checklists.h"

#include <QColor>
#include <QString>

QColor checkMarkColour(const CheckWord& word);
QString checkMarkTip(const CheckLists& lists, const CheckWord& word);
