/*
 * Implements Prompts with real modal boxes, each run by exec, so every call returns only once its
 * box is closed. Cancelling turns into an empty string or nullopt, as the interface promises.
 * Message, input, file and colour prompts configure Qt's stock dialogs; font hands off to
 * FontColorDialog. choose and compare build their own QDialog and pass it to runChoice, which adds
 * the buttons and turns the click into an index. Beside the class, installedFace maps a face name
 * onto an installed family through several fallbacks.
 */
#include "toolkit/prompts.h"

#include "toolkit/fontcolordialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString titleOr(const QString& title) { return title.isEmpty() ? kAppTitle : title; }

// Gives the installed spelling of face, matched without letter case, so callers get the name the
// font database knows; an empty string when nothing matches.
QString findInstalled(const QStringList& installed, const QString& face)
{
    for (const QString& f : installed)
        if (f.compare(face, Qt::CaseInsensitive) == 0) return f;
    return QString();
}
} // namespace

QStringList installedFamilies()
{
    QStringList out;
    // Private families are left out so that they are never offered or chosen as a fallback.
    for (const QString& f : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(f)) out.append(f);
    return out;
}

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
    // Fallbacks are tried in a fixed order, and the first installed hit wins: the face itself,
    // then its substitutes, then the Song-style list, then the family the font system resolves.
    if (const QString f = findInstalled(installed, face); !f.isEmpty()) return f;
    for (const QString& s : QFont::substitutes(face))
        if (const QString f = findInstalled(installed, s); !f.isEmpty()) return f;
    static const QStringList song = {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"),
                                     QStringLiteral("NSimSun")};
    // Windows Song names match here without letter case, so "simsun" is treated like "SimSun".
    if (song.contains(face, Qt::CaseInsensitive)) {
        for (const QString& s : songFaces())
            if (const QString f = findInstalled(installed, s); !f.isEmpty()) return f;
    }
    // The family QFontInfo reports for face is what the font system would really draw with, and it
    // is returned only if it is among the installed families.
    if (const QString f = findInstalled(installed, QFontInfo(QFont(face)).family()); !f.isEmpty()) return f;
    // Last resort is the first installed family; value(0) gives an empty string when no family is
    // installed.
    return installed.value(0);
}

bool QtPrompts::ask(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(parent);
    box.setWindowTitle(titleOr(title));
    // The text often holds a name of the author's: shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Anything but Yes gives false, including the box being closed without a click.
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::message(QWidget* parent, const QString& text, MsgIcon icon, const QString& title)
{
    QMessageBox box(parent);
    box.setWindowTitle(titleOr(title));
    box.setTextFormat(Qt::PlainText);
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
    // ok is false on Cancel, so Cancel gives "" even when defaultText was not empty.
    const QString answer = QInputDialog::getText(parent, titleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : QString();
}

QString QtPrompts::password(QWidget* parent, const QString& prompt, const QString& title)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, titleOr(title), prompt, QLineEdit::Password, QString(), &ok);
    return ok ? answer : QString();
}

QString QtPrompts::openFolder(QWidget* parent, const QString& title, const QString& dir)
{
    QFileDialog dialog(parent, title, dir);
    dialog.setObjectName(QStringLiteral("OpenFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // A rejected dialog or an empty selection both give "".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtPrompts::openFile(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    QFileDialog dialog(parent, title, dir, filter);
    dialog.setFileMode(QFileDialog::AnyFile); // the chosen file need not exist
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name without a suffix gets ".txt" added by the dialog.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtPrompts::saveFile(QWidget* parent, const QString& title, const QString& path, const QString& filter)
{
    QFileDialog dialog(parent, title, path, filter);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The caller asks before replacing, in its own words.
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
    // ActionRole buttons neither accept nor reject the dialog on their own, so only the lambdas
    // connected below close it, and they record which button did.
    for (const QString& caption : buttons) made.append(box->addButton(caption, QDialogButtonBox::ActionRole));
    // chosen and dialog are captured by reference; this holds because every click is handled
    // inside exec, while both still live.
    int chosen = escapeButton;
    for (int i = 0; i < made.size(); ++i) {
        QObject::connect(made.at(i), &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = i;
            dialog.accept();
        });
    }
    // A defaultButton outside the list leaves no button as the default.
    if (defaultButton >= 0 && defaultButton < made.size()) {
        made.at(defaultButton)->setDefault(true);
        made.at(defaultButton)->setFocus();
    }
    // Esc or the close box reject the dialog, and escapeButton is returned as given, even if it
    // names no button; e.g. buttons {Save, Discard, Cancel} with escape 2: a click on Discard
    // gives 1, Esc gives 2.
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
        // A throwaway QMessageBox supplies the style's standard icon picture, so this box shows
        // the same icon as message().
        picture->setPixmap(QMessageBox(standard, QString(), QString()).iconPixmap());
        picture->setAlignment(Qt::AlignTop);
        row->addWidget(picture);
    }
    auto* label = new QLabel(text, &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The text can be selected with the mouse so it can be copied, but it cannot be edited.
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
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* sides = new QHBoxLayout;
    // Both sides are built by the same steps, one caption and one read-only plain-text view each,
    // so the two texts are laid out alike.
    for (const auto& [caption, body] : {std::pair{leftCaption, left}, std::pair{rightCaption, right}}) {
        auto* side = new QVBoxLayout;
        auto* heading = new QLabel(caption, &dialog);
        heading->setTextFormat(Qt::PlainText);
        side->addWidget(heading);
        auto* view = new QPlainTextEdit(&dialog);
        view->setReadOnly(true);
        view->setPlainText(body);
        side->addWidget(view);
        sides->addLayout(side);
    }
    // Stretch 1 gives the two text views all the spare height when the dialog grows.
    layout->addLayout(sides, 1);
    auto* box = new QDialogButtonBox(&dialog);
    layout->addWidget(box);
    dialog.resize(760, 480);
    return runChoice(dialog, box, buttons, defaultButton, escapeButton);
}
