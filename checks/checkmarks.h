#pragma once
// How a listed word's place looks in the text: the colour of its underline by kind and level, kept
// readable on the page, and the tip that names the list it comes from.
#include "checks/checklists.h"

#include <QColor>
#include <QString>

QColor checkMarkColour(const CheckWord& word, const QColor& page);
QString checkMarkTip(const CheckLists& lists, const CheckWord& word);
