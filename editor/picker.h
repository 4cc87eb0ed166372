#pragma once
// The special-character picker `code`: a modal window with two fixed tables of characters that are
// hard to type. Picking one, by click or by moving the selection with the keys, puts it in place of
// the text box's selection and closes the window.
#include "textbox/textbox.h"

#include <QDialog>

class QListWidget;
class QTabBar;

namespace SpecialCharacters {
// Tab 1 "特殊字符" and tab 2 "音标符号", 387 characters each, private-use characters included.
QString symbols();
QString phonetics();
} // namespace SpecialCharacters

class Picker : public QDialog {
    Q_OBJECT
public:
    Picker(TextBox box, QWidget* parent = nullptr);

    // Empties the list, then adds each character of text as one item.
    void FillCharacterList(const QString& text);

    QListWidget* list() const { return Lst; }

private:
    void tabChanged(int index);
    void pick();

    TextBox m_box;
    QTabBar* TS = nullptr;
    QListWidget* Lst = nullptr;
    bool m_picked = false;
};
