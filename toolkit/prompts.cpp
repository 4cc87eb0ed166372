#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString titleOr(const QString& title) { return title.isEmpty() ? kAppTitle : title; }

QStringList installedFamilies()
{
    QStringList out;
    for (const QString& f : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(f)) out.append(f);
    return out;
}

QString findInstalled(const QStringList& installed, const QString& face)
{
    for (const QString& f : installed)
        if (f.compare(face, Qt::CaseInsensitive) == 0) return f;
    return QString();
}

// Qt's own font dialog offers neither a size range nor a colour, so this one is put together from
// plain pieces in the layout of the classic dialog: face, style and size, then strike-out, underline
// and colour, and a sample.
class FontColorDialog : public QDialog {
public:
    FontColorDialog(QWidget* parent, const FontChoice& initial, int minPt, int maxPt)
        : QDialog(parent), m_initial(initial), m_minPt(minPt), m_maxPt(maxPt)
    {
        setObjectName(QStringLiteral("FontColorDialog"));
        setWindowTitle(QStringLiteral("字体"));

        m_family = new QComboBox(this);
        m_family->setObjectName(QStringLiteral("family"));
        // Only faces that exist: one the system lacks (a "宋体" from a Windows settings file) is
        // offered as the installed face that stands in for it.
        const QStringList families = installedFamilies();
        m_family->addItems(families);
        m_family->setCurrentIndex(qMax(0, families.indexOf(installedFace(initial.font.family()))));
        // Long face names must not widen the dialog past the screen either.
        m_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_family->setMinimumContentsLength(18);

        m_style = new QComboBox(this);
        m_style->setObjectName(QStringLiteral("style"));
        m_style->addItems({QStringLiteral("常规"), QStringLiteral("倾斜"), QStringLiteral("粗体"), QStringLiteral("粗偏斜体")});
        m_initialStyle = (initial.font.weight() >= QFont::DemiBold ? 2 : 0) + (initial.font.italic() ? 1 : 0);
        m_style->setCurrentIndex(m_initialStyle);

        m_size = new QComboBox(this);
        m_size->setObjectName(QStringLiteral("size"));
        m_size->setEditable(true);
        m_size->setInsertPolicy(QComboBox::NoInsert);
        for (double pt : {8.0, 9.0, 10.0, 10.5, 11.0, 12.0, 14.0, 16.0, 18.0, 20.0, 22.0, 24.0, 26.0, 28.0, 36.0, 48.0, 72.0}) {
            if (pt >= minPt && pt <= maxPt) m_size->addItem(QString::number(pt));
        }
        const double initialPt = initial.font.pointSizeF() > 0 ? initial.font.pointSizeF() : QFontInfo(initial.font).pointSizeF();
        m_size->setCurrentText(QString::number(initialPt));

        auto* faceBox = new QFormLayout;
        faceBox->addRow(QStringLiteral("字体(&F):"), m_family);
        faceBox->addRow(QStringLiteral("字形(&Y):"), m_style);
        faceBox->addRow(QStringLiteral("大小(&S):"), m_size);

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
        connect(m_size, &QComboBox::currentTextChanged, this, &FontColorDialog::updateSample);
        connect(m_strikeOut, &QCheckBox::toggled, this, &FontColorDialog::updateSample);
        connect(m_underline, &QCheckBox::toggled, this, &FontColorDialog::updateSample);
        connect(m_color, &QComboBox::activated, this, &FontColorDialog::colorActivated);
        connect(m_color, &QComboBox::currentIndexChanged, this, &FontColorDialog::updateSample);
        updateSample();
    }

    FontChoice choice() const
    {
        QFont f = m_initial.font;
        f.setFamily(m_family->currentText());
        const int style = m_style->currentIndex();
        // An untouched bold bit keeps the weight as it was (a 600 stays 600).
        if ((style & 2) != (m_initialStyle & 2)) f.setWeight(style & 2 ? QFont::Bold : QFont::Normal);
        f.setItalic(style & 1);
        if (const double pt = sizeTyped(); pt > 0) f.setPointSizeF(pt);
        f.setStrikeOut(m_strikeOut->isChecked());
        f.setUnderline(m_underline->isChecked());
        return FontChoice{f, m_color->currentData().value<QColor>()};
    }

private:
    double sizeTyped() const
    {
        bool ok = false;
        const double pt = m_size->currentText().trimmed().toDouble(&ok);
        return ok ? pt : 0;
    }

    void tryAccept()
    {
        const double pt = sizeTyped();
        if (pt < m_minPt || pt > m_maxPt) {
            m_note->setText(QStringLiteral("字号必须介于 %1 和 %2 磅之间。").arg(m_minPt).arg(m_maxPt));
            m_note->show();
            m_size->setFocus();
            return;
        }
        accept();
    }

    void fillColors(const QColor& initial)
    {
        // The sixteen colours the classic dialog offers.
        static const struct {
            const char* name;
            QRgb rgb;
        } kColors[] = {{"黑色", 0x000000}, {"褐红色", 0x800000}, {"绿色", 0x008000}, {"橄榄色", 0x808000},
                       {"藏青色", 0x000080}, {"紫色", 0x800080}, {"深青色", 0x008080}, {"灰色", 0x808080},
                       {"银色", 0xC0C0C0}, {"红色", 0xFF0000}, {"酸橙色", 0x00FF00}, {"黄色", 0xFFFF00},
                       {"蓝色", 0x0000FF}, {"紫红色", 0xFF00FF}, {"水绿色", 0x00FFFF}, {"白色", 0xFFFFFF}};
        for (const auto& c : kColors) addColor(QString::fromUtf8(c.name), QColor::fromRgb(c.rgb));
        const QColor start = initial.isValid() ? initial.toRgb() : QColor(Qt::black);
        int index = m_color->findData(start);
        if (index < 0) {
            addColor(QStringLiteral("自定义"), start);
            index = m_color->count() - 1;
        }
        m_color->addItem(QStringLiteral("其他颜色..."));
        m_color->setCurrentIndex(index);
        m_lastColor = index;
    }

    void addColor(const QString& name, const QColor& color)
    {
        QPixmap swatch(16, 12);
        swatch.fill(color);
        QPainter(&swatch).drawRect(0, 0, 15, 11);
        m_color->addItem(QIcon(swatch), name, color);
    }

    void colorActivated(int index)
    {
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
            if (found < 0) {
                m_color->removeItem(m_color->count() - 1);
                addColor(QStringLiteral("自定义"), chosen);
                m_color->addItem(QStringLiteral("其他颜色..."));
                found = m_color->count() - 2;
            }
            m_lastColor = found;
        }
        m_color->setCurrentIndex(m_lastColor);
    }

    void updateSample()
    {
        const FontChoice c = choice();
        m_sample->setFont(c.font);
        QPalette p = m_sample->palette();
        if (c.color.isValid()) p.setColor(QPalette::WindowText, c.color);
        m_sample->setPalette(p);
    }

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
} // namespace

const QStringList& songFaces()
{
    static const QStringList faces = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                                      QStringLiteral("AR PL SungtiL GB"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("WenQuanYi Zen Hei")};
    return faces;
}

QString installedFace(const QString& face)
{
    const QStringList installed = installedFamilies();
    if (const QString f = findInstalled(installed, face); !f.isEmpty()) return f;
    for (const QString& s : QFont::substitutes(face))
        if (const QString f = findInstalled(installed, s); !f.isEmpty()) return f;
    static const QStringList song = {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"),
                                     QStringLiteral("NSimSun")};
    if (song.contains(face, Qt::CaseInsensitive)) {
        for (const QString& s : songFaces())
            if (const QString f = findInstalled(installed, s); !f.isEmpty()) return f;
    }
    if (const QString f = findInstalled(installed, QFontInfo(QFont(face)).family()); !f.isEmpty()) return f;
    return installed.value(0);
}

void QtPrompts::message(QWidget* parent, const QString& text, MsgIcon icon, const QString& title)
{
    QMessageBox box(parent);
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QString QtPrompts::input(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, titleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : QString();
}

QString QtPrompts::openFile(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    QFileDialog dialog(parent, title, dir, filter);
    dialog.setFileMode(QFileDialog::AnyFile); // the chosen file need not exist
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

std::optional<FontChoice> QtPrompts::font(QWidget* parent, const FontChoice& initial, int minPt, int maxPt)
{
    FontColorDialog dialog(parent, initial, minPt, maxPt);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

std::optional<QColor> QtPrompts::color(QWidget* parent)
{
    // A fresh dialog every time: no colour preselected, 16 black custom colours.
    for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, QColor(Qt::black));
    QColorDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    // Qt's own dialog, so the custom colours above are the ones shown.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}

namespace {
// Buttons in the order given, so the index chosen is the button's place in the list.
int runChoice(QDialog& dialog, QDialogButtonBox* box, const QStringList& buttons, int defaultButton, int escapeButton)
{
    QList<QPushButton*> made;
    for (const QString& caption : buttons) made.append(box->addButton(caption, QDialogButtonBox::ActionRole));
    int chosen = escapeButton;
    for (int i = 0; i < made.size(); ++i) {
        QObject::connect(made.at(i), &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = i;
            dialog.accept();
        });
    }
    if (defaultButton >= 0 && defaultButton < made.size()) {
        made.at(defaultButton)->setDefault(true);
        made.at(defaultButton)->setFocus();
    }
    if (dialog.exec() != QDialog::Accepted) return escapeButton;
    return chosen;
}
} // namespace

int QtPrompts::choose(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton,
                      int escapeButton, MsgIcon icon, const QString& title)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ChoiceBox"));
    dialog.setWindowTitle(titleOr(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    QMessageBox::Icon standard = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Critical: standard = QMessageBox::Critical; break;
    case MsgIcon::Question: standard = QMessageBox::Question; break;
    case MsgIcon::Information: standard = QMessageBox::Information; break;
    case MsgIcon::None: break;
    }
    if (standard != QMessageBox::NoIcon) {
        auto* picture = new QLabel(&dialog);
        picture->setPixmap(QMessageBox(standard, QString(), QString()).iconPixmap());
        picture->setAlignment(Qt::AlignTop);
        row->addWidget(picture);
    }
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label, 1);
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(&dialog);
    layout->addWidget(box);
    return runChoice(dialog, box, buttons, defaultButton, escapeButton);
}

int QtPrompts::compare(QWidget* parent, const QString& title, const QString& text, const QString& leftCaption,
                       const QString& left, const QString& rightCaption, const QString& right,
                       const QStringList& buttons, int defaultButton, int escapeButton)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CompareBox"));
    dialog.setWindowTitle(titleOr(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* sides = new QHBoxLayout;
    for (const auto& [caption, body] : {std::pair{leftCaption, left}, std::pair{rightCaption, right}}) {
        auto* side = new QVBoxLayout;
        side->addWidget(new QLabel(caption, &dialog));
        auto* view = new QPlainTextEdit(&dialog);
        view->setReadOnly(true);
        view->setPlainText(body);
        side->addWidget(view);
        sides->addLayout(side);
    }
    layout->addLayout(sides, 1);
    auto* box = new QDialogButtonBox(&dialog);
    layout->addWidget(box);
    dialog.resize(760, 480);
    return runChoice(dialog, box, buttons, defaultButton, escapeButton);
}
