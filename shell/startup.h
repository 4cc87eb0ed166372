#pragma once
// Process-wide preparation before any window opens: Chinese dialog texts and font fall-backs.
class QApplication;
void prepareApplication(QApplication& app);
// Song-style faces to use where "宋体" is asked for and missing.
void installFontSubstitutions();
