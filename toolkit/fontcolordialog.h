#pragma once
// The font box behind Prompts::font: face, style and size (limited to a range), strike-out,
// underline and text colour, with a sample.
#include "toolkit/prompts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;

// Qt's own font dialog offers neither a size range nor a colour, so this one is put together from
// plain pieces in the layout of the classic dialog: face, style and size, then strike-out, underline
// and colour, and a sample.
class FontColorDialog : public QDialog {
public:
    FontColorDialog(QWidget* parent, const FontChoice& initial, int minPt, int maxPt);

    FontChoice choice() const;

private:
    // The face, style and size rows, and the group of effects and colour, set to the initial choice.
    QFormLayout* faceRows(const FontChoice& initial);
    QGroupBox* effectsGroup(const FontChoice& initial);
    double sizeTyped() const;
    void tryAccept();
    void fillColors(const QColor& initial);
    void addColor(const QString& name, const QColor& color);
    void colorActivated(int index);
    void updateSample();

    FontChoice m_initial;
    int m_minPt;
    int m_maxPt;
    int m_initialStyle = 0;
    int m_lastColor = 0;
    QComboBox* m_family = nullptr;
    QComboBox* m_style = nullptr;
    QComboBox* m_size = nullptr;
    QCheckBox* m_strikeOut = nullptr;
    QCheckBox* m_underline = nullptr;
    QComboBox* m_color = nullptr;
    QLabel* m_sample = nullptr;
    QLabel* m_note = nullptr;
};
