#pragma once
// How the matcher sees a character: fillers a listed word may hide behind, and one form for
// characters that read alike (full- and half-width, upper and lower case Latin, traditional and
// simplified). Each character folds to exactly one, so places in the folded stream map back to the
// author's text.
#include <QString>
#include <QStringView>

namespace Fold {
// Spaces (also U+3000 and no-break), tab, '*', '.', '·', '_', their full-width forms and
// zero-width characters: put between the letters of a word to get it past a filter.
bool isFiller(char32_t c);
// Full-width ASCII to half-width, A-Z to a-z, traditional (and Taiwan and Hong Kong variant)
// characters to simplified.
char32_t fold(char32_t c);
// A word as the matcher knows it: fillers and line breaks left out, every character folded. Two
// words with one key are found at the same places.
QString key(QStringView word);
} // namespace Fold
