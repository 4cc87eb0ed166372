#pragma once
// "页面外观": the look of the page chosen from the built-in ones or made the author's own, with a
// preview that follows every change and draws it as the page will: colours, font, spacing, indent
// and the column's 汉字 a line (in small when the column is wider than the preview). Nothing is stored until store()
// after the dialog is accepted.
#include "room/pagelook.h"

#include <QDialog>
#include <QFont>

class Prompts;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class TextBoxEdit;
class QSpinBox;

class LookDialog : public QDialog {
    Q_OBJECT
public:
    // editorFont: the editor's own font, which a look without a font of its own keeps.
    LookDialog(const Config& config, Prompts& prompts, const QFont& editorFont, QWidget* parent = nullptr);

    // The choice as the dialog shows it; empty name for no look.
    QString chosenName() const;
    PageLook shown() const;
    bool wholeWindow() const;
    // Writes the choice (and the author's own look when it was changed) to the settings file.
    void store() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLook(const PageLook& look);
    // A field was changed: the look becomes the author's own.
    void edited();
    void pickColor(bool page);
    void preview();

    PageLooks m_looks;
    Prompts& m_prompts;
    QFont m_editorFont;
    PageLook m_own;
    bool m_ownChanged = false;
    bool m_showing = false;
    QColor m_page;
    QColor m_text;
    QComboBox* m_name = nullptr;
    QSpinBox* m_column = nullptr;
    QDoubleSpinBox* m_lineSpacing = nullptr;
    QDoubleSpinBox* m_paragraph = nullptr;
    QSpinBox* m_indent = nullptr;
    QSpinBox* m_margin = nullptr;
    QCheckBox* m_ownFont = nullptr;
    QFontComboBox* m_font = nullptr;
    QDoubleSpinBox* m_points = nullptr;
    QCheckBox* m_whole = nullptr;
    TextBoxEdit* m_preview = nullptr;
};
