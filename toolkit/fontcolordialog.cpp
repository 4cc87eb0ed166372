/*
 * Shows a font dialog laid out like the classic one: face, style and size rows, strike-out,
 * underline, a colour list, a fixed-size sample, and a hidden note for a refused size. Every
 * control change calls updateSample, which rebuilds the current FontChoice through choice(), so
 * choice() is the one place where the controls become a font. The colour list holds entries that
 * carry a colour, followed by a last entry without data that opens a colour picker; m_lastColor
 * lets colorActivated go back to a real colour once the picker closes. OK goes through tryAccept,
 * which keeps the dialog open until the typed size lies within the constructor's bounds.
 */
#include "toolkit/fontcolordialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

// faceRows and effectsGroup create the member widgets, so the connections can only follow them.
// The closing updateSample shows the initial choice, because the starting values were set before
// anything was connected.
FontColorDialog::FontColorDialog(QWidget* parent, const FontChoice& initial, int minPt, int maxPt)
    : QDialog(parent), m_initial(initial), m_minPt(minPt), m_maxPt(maxPt)
{
    setObjectName(QStringLiteral("FontColorDialog"));
    setWindowTitle(QStringLiteral("字体"));

    QFormLayout* faceBox = faceRows(initial);
    QGroupBox* effects = effectsGroup(initial);

    m_sample = new QLabel(QStringLiteral("青禾写作 AaBbYyZz"), this);
    m_sample->setObjectName(QStringLiteral("sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A fixed window on the sample: at 72 points it shows part of the text instead of pushing
    // OK and Cancel off the screen.
    m_sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_sample->setMinimumWidth(280);
    m_sample->setFixedHeight(96);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("sizeNote"));
    m_note->setStyleSheet(QStringLiteral("color: #c00000"));
    m_note->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FontColorDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(faceBox);
    layout->addWidget(effects);
    layout->addWidget(m_sample);
    layout->addWidget(m_note);
    layout->addWidget(buttons);

    connect(m_family, &QComboBox::currentIndexChanged, this, &FontColorDialog::updateSample);
    connect(m_style, &QComboBox::currentIndexChanged, this, &FontColorDialog::updateSample);
    // The size box is editable, and a typed size changes its text but not its index, so the text
    // signal is the one that follows it.
    connect(m_size, &QComboBox::currentTextChanged, this, &FontColorDialog::updateSample);
    connect(m_strikeOut, &QCheckBox::toggled, this, &FontColorDialog::updateSample);
    connect(m_underline, &QCheckBox::toggled, this, &FontColorDialog::updateSample);
    // activated fires only for the user's picks, so only they open the picker. currentIndexChanged
    // also fires when colorActivated resets the index, which refreshes the sample.
    connect(m_color, &QComboBox::activated, this, &FontColorDialog::colorActivated);
    connect(m_color, &QComboBox::currentIndexChanged, this, &FontColorDialog::updateSample);
    updateSample();
}

QFormLayout* FontColorDialog::faceRows(const FontChoice& initial)
{
    m_family = new QComboBox(this);
    m_family->setObjectName(QStringLiteral("family"));
    // Only faces that exist: one the system lacks (a "宋体" from a Windows settings file) is
    // offered as the installed face that stands in for it.
    const QStringList families = installedFamilies();
    m_family->addItems(families);
    // indexOf gives -1 for a face not in the list, and qMax turns that into the first face.
    m_family->setCurrentIndex(qMax(0, families.indexOf(installedFace(initial.font.family()))));
    // Long face names must not widen the dialog past the screen either.
    m_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_family->setMinimumContentsLength(18);

    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("style"));
    m_style->addItems(
        {QStringLiteral("常规"), QStringLiteral("倾斜"), QStringLiteral("粗体"), QStringLiteral("粗偏斜体")});
    // The index holds bold as 2 and italic as 1, so bold italic is 3. A weight of DemiBold or more
    // counts as bold. The value is kept so that choice() can tell whether the bold bit was
    // changed.
    m_initialStyle = (initial.font.weight() >= QFont::DemiBold ? 2 : 0) + (initial.font.italic() ? 1 : 0);
    m_style->setCurrentIndex(m_initialStyle);

    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setEditable(true);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    for (double pt :
         {8.0, 9.0, 10.0, 10.5, 11.0, 12.0, 14.0, 16.0, 18.0, 20.0, 22.0, 24.0, 26.0, 28.0, 36.0, 48.0, 72.0}) {
        // Only preset sizes within the bounds are listed; any other size can still be typed.
        if (pt >= m_minPt && pt <= m_maxPt) m_size->addItem(QString::number(pt));
    }
    // A font set in pixels reports a point size of -1, so the size QFontInfo resolves is shown
    // instead.
    const double initialPt =
        initial.font.pointSizeF() > 0 ? initial.font.pointSizeF() : QFontInfo(initial.font).pointSizeF();
    m_size->setCurrentText(QString::number(initialPt));

    auto* faceBox = new QFormLayout;
    faceBox->addRow(QStringLiteral("字体(&F):"), m_family);
    faceBox->addRow(QStringLiteral("字形(&Y):"), m_style);
    faceBox->addRow(QStringLiteral("大小(&S):"), m_size);
    return faceBox;
}

QGroupBox* FontColorDialog::effectsGroup(const FontChoice& initial)
{
    auto* effects = new QGroupBox(QStringLiteral("效果"), this);
    m_strikeOut = new QCheckBox(QStringLiteral("删除线(&K)"), effects);
    m_strikeOut->setObjectName(QStringLiteral("strikeOut"));
    m_strikeOut->setChecked(initial.font.strikeOut());
    m_underline = new QCheckBox(QStringLiteral("下划线(&U)"), effects);
    m_underline->setObjectName(QStringLiteral("underline"));
    m_underline->setChecked(initial.font.underline());
    m_color = new QComboBox(effects);
    m_color->setObjectName(QStringLiteral("color"));
    fillColors(initial.color);
    auto* effectsBox = new QFormLayout(effects);
    effectsBox->addRow(m_strikeOut);
    effectsBox->addRow(m_underline);
    effectsBox->addRow(QStringLiteral("颜色(&C):"), m_color);
    return effects;
}

FontChoice FontColorDialog::choice() const
{
    QFont f = m_initial.font;
    f.setFamily(m_family->currentText());
    const int style = m_style->currentIndex();
    // An untouched bold bit keeps the weight as it was (a 600 stays 600).
    if ((style & 2) != (m_initialStyle & 2)) f.setWeight(style & 2 ? QFont::Bold : QFont::Normal);
    f.setItalic(style & 1);
    // While the size text is not a number, the font keeps its initial size, so the sample does not
    // jump as the user types.
    if (const double pt = sizeTyped(); pt > 0) f.setPointSizeF(pt);
    f.setStrikeOut(m_strikeOut->isChecked());
    f.setUnderline(m_underline->isChecked());
    return FontChoice{f, m_color->currentData().value<QColor>()};
}

double FontColorDialog::sizeTyped() const
{
    bool ok = false;
    const double pt = m_size->currentText().trimmed().toDouble(&ok);
    // 0 stands for text that is not a number; tryAccept checks it against the bounds like any
    // other size.
    return ok ? pt : 0;
}

void FontColorDialog::tryAccept()
{
    const double pt = sizeTyped();
    // The dialog stays open with the note shown and focus on the size box until the size lies
    // within the bounds.
    if (pt < m_minPt || pt > m_maxPt) {
        m_note->setText(QStringLiteral("字号必须介于 %1 和 %2 磅之间。").arg(m_minPt).arg(m_maxPt));
        m_note->show();
        m_size->setFocus();
        return;
    }
    accept();
}

void FontColorDialog::fillColors(const QColor& initial)
{
    // The sixteen colours the classic dialog offers.
    static const struct {
        const char* name;
        QRgb rgb;
    } kColors[] = {{"黑色", 0x000000},   {"褐红色", 0x800000}, {"绿色", 0x008000},   {"橄榄色", 0x808000},
                   {"藏青色", 0x000080}, {"紫色", 0x800080},   {"深青色", 0x008080}, {"灰色", 0x808080},
                   {"银色", 0xC0C0C0},   {"红色", 0xFF0000},   {"酸橙色", 0x00FF00}, {"黄色", 0xFFFF00},
                   {"蓝色", 0x0000FF},   {"紫红色", 0xFF00FF}, {"水绿色", 0x00FFFF}, {"白色", 0xFFFFFF}};
    for (const auto& c : kColors) addColor(QString::fromUtf8(c.name), QColor::fromRgb(c.rgb));
    // An invalid initial colour starts as black. toRgb puts the colour in the same form as the
    // listed entries, so findData can match it to one of the sixteen.
    const QColor start = initial.isValid() ? initial.toRgb() : QColor(Qt::black);
    int index = m_color->findData(start);
    if (index < 0) {
        // A colour that is not among the sixteen gets a custom entry, added before the last entry.
        addColor(QStringLiteral("自定义"), start);
        index = m_color->count() - 1;
    }
    m_color->addItem(QStringLiteral("其他颜色..."));
    m_color->setCurrentIndex(index);
    m_lastColor = index;
}

void FontColorDialog::addColor(const QString& name, const QColor& color)
{
    QPixmap swatch(16, 12);
    swatch.fill(color);
    // The temporary painter draws a 1-pixel black outline around the 16×12 swatch and finishes
    // before addItem, so a white swatch still shows against a white list.
    QPainter(&swatch).drawRect(0, 0, 15, 11);
    m_color->addItem(QIcon(swatch), name, color);
}

void FontColorDialog::colorActivated(int index)
{
    // Choosing an entry that carries a colour only records it; only the last entry, which has no
    // data, goes on to the picker.
    if (m_color->itemData(index).isValid()) {
        m_lastColor = index;
        return;
    }
    // The last entry asks for any colour.
    QColorDialog dialog(m_color->itemData(m_lastColor).value<QColor>(), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid()) {
        const QColor chosen = dialog.selectedColor().toRgb();
        int found = m_color->findData(chosen);
        // To add a new colour, the last entry is removed, a custom entry appended, and the last
        // entry added back, so the custom entry sits at count - 2. Any earlier custom entry stays
        // in the list.
        if (found < 0) {
            m_color->removeItem(m_color->count() - 1);
            addColor(QStringLiteral("自定义"), chosen);
            m_color->addItem(QStringLiteral("其他颜色..."));
            found = m_color->count() - 2;
        }
        m_lastColor = found;
    }
    // Whether the picker was accepted or cancelled, the selection returns to an entry that carries
    // a colour, never the last one.
    m_color->setCurrentIndex(m_lastColor);
}

void FontColorDialog::updateSample()
{
    const FontChoice c = choice();
    m_sample->setFont(c.font);
    QPalette p = m_sample->palette();
    // An invalid colour leaves the palette's own text colour in place.
    if (c.color.isValid()) p.setColor(QPalette::WindowText, c.color);
    m_sample->setPalette(p);
}
