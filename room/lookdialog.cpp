/*
 * Builds the 页面外观 dialog over a copy of the looks read from the config. showLook() fills the
 * fields from a look while m_showing is set, so the fields' change signals reach edited() without
 * producing an own look. A real change turns the fields, through shown(), into the author's own
 * look and quietly switches the name box to it. Each change ends in preview(), which gives the
 * read-only sample the look's font, palette, spacing and centred column, shrinking the font when
 * the column does not fit. Nothing reaches the settings until store() is called.
 */
#include "room/lookdialog.h"

#include "room/pagecolumn.h"
#include "room/pagelayout.h"
#include "settings/looks.h"
#include "textbox/textboxedit.h"
#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Several paragraphs, each led by two full-width spaces, so the preview shows line spacing,
// paragraph spacing and indent across more than one block.
const QString kSample = u"　　夜色渐深，窗外的雨一阵紧似一阵。她把灯挑亮了些，铺开稿纸，"
                        u"想了很久，才落下第一行字。\n　　“明天还写吗？”他问。\n　　“写。”"_s;
// The smallest size the preview draws a wide column in.
constexpr qreal kLeastPreviewPoints = 4;
} // namespace

// m_own starts as the stored own look; edits replace it, and store() writes it back only after a
// change.
LookDialog::LookDialog(const Config& config, Prompts& prompts, const QFont& editorFont, QWidget* parent)
    : QDialog(parent), m_looks(config), m_prompts(prompts), m_editorFont(editorFont), m_own(m_looks.own())
{
    setObjectName(u"LookDialog"_s);
    setWindowTitle(u"页面外观"_s);
    auto* form = new QFormLayout;

    m_name = new QComboBox(this);
    m_name->setObjectName(u"lookName"_s);
    // An empty data value marks 'no look': chosenName() returns it, and preview() then falls back
    // to the plain editor.
    m_name->addItem(u"（不用外观）"_s, QString());
    for (const PageLook& l : m_looks.all()) m_name->addItem(l.name, l.name);
    form->addRow(u"外观(&A)"_s, m_name);

    m_column = new QSpinBox(this);
    m_column->setObjectName(u"columnChars"_s);
    // The value one below kMinColumn shows as 整个宽度 and stands for columnChars 0; showLook() and
    // shown() convert between the two.
    m_column->setRange(PageLooks::kMinColumn - 1, PageLooks::kMaxColumn);
    m_column->setSpecialValueText(u"整个宽度"_s);
    m_column->setSuffix(u" 字"_s);
    form->addRow(u"每行字数(&W)"_s, m_column);
    m_lineSpacing = new QDoubleSpinBox(this);
    m_lineSpacing->setObjectName(u"lineSpacing"_s);
    m_lineSpacing->setRange(PageLooks::kMinSpacing, PageLooks::kMaxSpacing);
    m_lineSpacing->setSingleStep(0.1);
    m_lineSpacing->setDecimals(1);
    form->addRow(u"行距(&L)"_s, m_lineSpacing);
    m_paragraph = new QDoubleSpinBox(this);
    m_paragraph->setObjectName(u"paragraphSpacing"_s);
    m_paragraph->setRange(0, 3);
    m_paragraph->setSingleStep(0.25);
    m_paragraph->setSuffix(u" 行"_s);
    form->addRow(u"段间距(&P)"_s, m_paragraph);
    m_indent = new QSpinBox(this);
    m_indent->setObjectName(u"indentChars"_s);
    m_indent->setRange(0, 8);
    m_indent->setSuffix(u" 字"_s);
    form->addRow(u"首行缩进(&I)"_s, m_indent);
    m_margin = new QSpinBox(this);
    m_margin->setObjectName(u"margin"_s);
    m_margin->setRange(0, PageLooks::kMaxMargin);
    m_margin->setSuffix(u" 像素"_s);
    form->addRow(u"页边距(&M)"_s, m_margin);

    m_ownFont = new QCheckBox(u"专用字体(&F)"_s, this);
    m_ownFont->setObjectName(u"ownFont"_s);
    m_font = new QFontComboBox(this);
    m_font->setObjectName(u"fontFamily"_s);
    m_points = new QDoubleSpinBox(this);
    m_points->setObjectName(u"fontPoints"_s);
    // The same device for size: the minimum shows 编辑器字号 and means fontPoints 0, the editor's own
    // size.
    m_points->setRange(Looks::kMinPoints - 1, Looks::kMaxPoints);
    m_points->setDecimals(1);
    m_points->setSpecialValueText(u"编辑器字号"_s);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(m_ownFont);
    fontRow->addWidget(m_font, 1);
    fontRow->addWidget(m_points);
    form->addRow(u"字体"_s, fontRow);

    auto* pageButton = new QPushButton(u"纸色(&B)..."_s, this);
    pageButton->setObjectName(u"pageColor"_s);
    auto* textButton = new QPushButton(u"字色(&T)..."_s, this);
    textButton->setObjectName(u"textColor"_s);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(pageButton);
    colorRow->addWidget(textButton);
    colorRow->addStretch();
    form->addRow(u"颜色"_s, colorRow);

    m_whole = new QCheckBox(u"平时的窗口也用这个外观(&U)"_s, this);
    m_whole->setObjectName(u"wholeWindow"_s);
    m_whole->setChecked(m_looks.wholeWindow());

    // The room's own text box and page layout: spacing, indent and column as the page draws them.
    m_preview =
        new TextBoxEdit(this, [](QTextDocument* doc) -> QPlainTextDocumentLayout* { return new PageLayout(doc); });
    m_preview->setObjectName(u"lookPreview"_s);
    m_preview->setReadOnly(true);
    m_preview->setPlainText(kSample);
    m_preview->setMinimumSize(360, 180);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizes of the preview come to eventFilter(), because the centred column depends on the
    // preview's width.
    m_preview->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_whole);
    layout->addWidget(m_preview, 1);
    layout->addWidget(buttons);

    const QString current = m_looks.currentName();
    // findData gives -1 for a stored name that no longer exists; qMax turns that into the 'no
    // look' item.
    m_name->setCurrentIndex(qMax(0, m_name->findData(current)));
    // The fields are always filled, even with no look chosen, so editing starts from the stored
    // look or from the first built-in one.
    showLook(m_looks.look(current).value_or(PageLooks::builtIn().first()));

    // Choosing the own look shows m_own as edited so far; a name for which m_looks finds no look
    // leaves the fields as they are.
    connect(m_name, &QComboBox::currentIndexChanged, this, [this] {
        const QString name = m_name->currentData().toString();
        if (name == PageLooks::ownName()) showLook(m_own);
        else if (const auto l = m_looks.look(name)) showLook(*l);
        preview();
    });
    // Every field change goes through edited(), which is what turns a built-in look into an own
    // one.
    for (QSpinBox* s : {m_column, m_indent, m_margin}) connect(s, &QSpinBox::valueChanged, this, &LookDialog::edited);
    for (QDoubleSpinBox* s : {m_lineSpacing, m_paragraph, m_points})
        connect(s, &QDoubleSpinBox::valueChanged, this, &LookDialog::edited);
    connect(m_ownFont, &QCheckBox::toggled, this, &LookDialog::edited);
    connect(m_font, &QFontComboBox::currentFontChanged, this, &LookDialog::edited);
    connect(pageButton, &QPushButton::clicked, this, [this] { pickColor(true); });
    connect(textButton, &QPushButton::clicked, this, [this] { pickColor(false); });
    preview();
}

void LookDialog::showLook(const PageLook& look)
{
    // Each setValue below emits a change signal; with the flag set, edited() only updates the font
    // box's enabled state and returns.
    m_showing = true;
    // A columnChars of 0 maps onto the minimum, which displays as 整个宽度.
    m_column->setValue(look.columnChars == 0 ? m_column->minimum() : look.columnChars);
    m_lineSpacing->setValue(look.lineSpacing);
    m_paragraph->setValue(look.paragraphSpacing);
    m_indent->setValue(look.indentChars);
    m_margin->setValue(look.margin);
    m_ownFont->setChecked(!look.fontFamily.isEmpty());
    // Without a font of its own the box shows the editor's family but is disabled until 专用字体 is
    // ticked.
    m_font->setCurrentFont(QFont(look.fontFamily.isEmpty() ? m_editorFont.family() : look.fontFamily));
    m_font->setEnabled(!look.fontFamily.isEmpty());
    m_points->setValue(look.fontPoints > 0 ? look.fontPoints : m_points->minimum());
    m_page = look.page;
    m_text = look.text;
    m_showing = false;
}

PageLook LookDialog::shown() const
{
    PageLook l;
    l.name = m_name->currentData().toString();
    // The reverse of showLook(): the special minimum becomes 0, the full width.
    l.columnChars = m_column->value() == m_column->minimum() ? 0 : m_column->value();
    l.lineSpacing = m_lineSpacing->value();
    l.paragraphSpacing = m_paragraph->value();
    l.indentChars = m_indent->value();
    l.margin = m_margin->value();
    l.fontFamily = m_ownFont->isChecked() ? m_font->currentFont().family() : QString();
    l.fontPoints = m_points->value() == m_points->minimum() ? 0 : m_points->value();
    l.page = m_page;
    l.text = m_text;
    // bounded() is applied last, so the returned look is the bounded form of what the fields show.
    return PageLooks::bounded(l);
}

QString LookDialog::chosenName() const { return m_name->currentData().toString(); }
bool LookDialog::wholeWindow() const { return m_whole->isChecked(); }

void LookDialog::edited()
{
    // Done before the m_showing check, so the font box follows the check box during showLook() as
    // well.
    m_font->setEnabled(m_ownFont->isChecked());
    if (m_showing) return;
    // A built-in look stays as it is: a change makes the author's own from it.
    PageLook l = shown();
    l.name = PageLooks::ownName();
    m_own = l;
    m_ownChanged = true;
    const int own = m_name->findData(PageLooks::ownName());
    if (m_name->currentIndex() != own) {
        // Blocked so the name box's handler does not run showLook() and preview() a second time;
        // preview() below runs once.
        const QSignalBlocker quiet(m_name);
        m_name->setCurrentIndex(own);
    }
    preview();
}

void LookDialog::pickColor(bool page)
{
    const std::optional<QColor> color = m_prompts.color(this);
    // A cancelled or invalid colour leaves the look unchanged.
    if (!color || !color->isValid()) return;
    (page ? m_page : m_text) = *color;
    edited();
}

bool LookDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The column is centred in the width the preview has.
    if (watched == m_preview && event->type() == QEvent::Resize) preview();
    return QDialog::eventFilter(watched, event);
}

// Each branch sets font, palette, spacing and margins together, so switching between 'no look' and
// a look leaves nothing behind from the other.
void LookDialog::preview()
{
    // The preview was built with a PageLayout factory, so this cast finds one.
    auto* page = qobject_cast<PageLayout*>(m_preview->document()->documentLayout());
    if (chosenName().isEmpty()) {
        m_preview->setFont(m_editorFont);
        m_preview->setPalette(QPalette());
        // No look: single spacing, no paragraph gap and no indent in the editor's font, with no
        // page margins.
        page->setSpacing(1.0, 0, 0, m_editorFont);
        m_preview->setPageMargins(QMargins());
        return;
    }
    const PageLook l = shown();
    QFont f = m_editorFont;
    if (!l.fontFamily.isEmpty()) f.setFamily(l.fontFamily);
    if (l.fontPoints > 0) f.setPointSizeF(l.fontPoints);
    // Passed as PageColumn's extra: the document margin on both sides, the caret width and one
    // more pixel.
    const int extra = 2 * int(m_preview->document()->documentMargin()) + m_preview->cursorWidth() + 1;
    const int inner = m_preview->width() - 2 * m_preview->frameWidth();
    // A column wider than the preview is shown in small: the same 汉字 to a line, the same spacing
    // in lines and indent in characters, the margins in proportion.
    qreal scale = 1;
    // The font shrinks in 0.5-point steps, never below kLeastPreviewPoints, until the column plus
    // both scaled margins fits inside inner. For example, 16 points shrunk to 12 gives a scale of
    // 0.75, so a 40-pixel margin is drawn as 30.
    if (l.columnChars > 0 && f.pointSizeF() > 0) {
        const qreal points = f.pointSizeF();
        while (f.pointSizeF() > kLeastPreviewPoints
               && PageColumn::width(l.columnChars, f, extra) + 2 * int(l.margin * scale) > inner) {
            f.setPointSizeF(qMax(kLeastPreviewPoints, f.pointSizeF() - 0.5));
            scale = f.pointSizeF() / points;
        }
    }
    m_preview->setFont(f);
    m_preview->setPalette(paletteOf(l, m_preview->palette()));
    page->setSpacing(l.lineSpacing, l.paragraphSpacing, l.indentChars, f);
    // PageColumn centres the column and keeps the scaled look margin as the least side margin.
    const int side = PageColumn::sideMargin(inner, l.columnChars, int(l.margin * scale), f, extra);
    // A side of 0 gives no page margins at all.
    m_preview->setPageMargins(side ? QMargins(side, 0, side, 0) : QMargins());
}

void LookDialog::store() const
{
    // The own look is written only after an edit; the current name and the whole-window switch are
    // always written.
    if (m_ownChanged) m_looks.setOwn(m_own);
    m_looks.setCurrent(chosenName());
    m_looks.setWholeWindow(m_whole->isChecked());
}
