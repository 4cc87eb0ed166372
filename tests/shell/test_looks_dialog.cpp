// The real font and colour dialogs behind QtPrompts, driven while they are open.
#include "support/modal.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Presses the OK button of the dialog's button box, the way a user confirms. It assumes the dialog
// has a button box that holds an OK button.
void clickOk(QDialog* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

// Builds a starting choice in which every style part differs from a default font: 10.5 pt, italic,
// struck out, weight 600 and a non-black colour. That lets each test tell whether every part
// survived the trip through the dialog.
FontChoice initialChoice()
{
    QFont f(u"DejaVu Sans"_s);
    f.setPointSizeF(10.5);
    f.setItalic(true);
    f.setStrikeOut(true);
    f.setWeight(QFont::DemiBold);
    return FontChoice{f, QColor(0x12, 0x34, 0x56)};
}

} // namespace

class TestLooksDialog : public QObject {
    Q_OBJECT
private slots:
    void confirmedUnchangedGivesBackWhatWentIn();
    void choicesComeBack();
    void styleGivesWeightAndSlant_data();
    void styleGivesWeightAndSlant();
    void sizesOutOfRangeAreRefused_data();
    void sizesOutOfRangeAreRefused();
    void offeredSizesKeepToTheLimits();
    void cancelGivesNothing();
    void onlyInstalledFacesOffered_data();
    void onlyInstalledFacesOffered();
    void largestSizeKeepsButtonsOnScreen();
    void colorDialogStartsBlankEveryTime();
};

// Confirming without touching anything must give back the starting font and colour intact,
// including the fractional size 10.5 and the semi-bold weight.
void TestLooksDialog::confirmedUnchangedGivesBackWhatWentIn()
{
    QtPrompts prompts;
    bool seen = false;
    // The callback gets the open dialog while prompts.font is still waiting for an answer. The
    // seen flag, checked after the call returns, proves the dialog really appeared.
    whenModal([&](QDialog* dialog) {
        seen = true;
        QCOMPARE(dialog->objectName(), u"FontColorDialog"_s);
        clickOk(dialog);
    });
    const std::optional<FontChoice> c = prompts.font(nullptr, initialChoice(), 8, 72);
    QVERIFY(seen);
    QVERIFY(c);
    QCOMPARE(c->font.family(), u"DejaVu Sans"_s);
    QCOMPARE(c->font.pointSizeF(), 10.5);
    QVERIFY(c->font.italic());
    QVERIFY(c->font.strikeOut());
    QVERIFY(!c->font.underline());
    QCOMPARE(c->font.weight(), QFont::DemiBold);
    QCOMPARE(c->color, QColor(0x12, 0x34, 0x56));
}

void TestLooksDialog::choicesComeBack()
{
    QtPrompts prompts;
    QString picked;
    whenModal([&](QDialog* dialog) {
        // Index 0 of the style list must clear both the italic slant and the semi-bold weight of
        // the starting font, which the checks below confirm.
        dialog->findChild<QComboBox*>(u"style"_s)->setCurrentIndex(0); // regular
        dialog->findChild<QComboBox*>(u"size"_s)->setCurrentText(u"14"_s);
        dialog->findChild<QCheckBox*>(u"strikeOut"_s)->setChecked(false);
        dialog->findChild<QCheckBox*>(u"underline"_s)->setChecked(true);
        auto* color = dialog->findChild<QComboBox*>(u"color"_s);
        // Selects the colour entry by its listed text; the result is expected to compare equal to
        // Qt::red.
        color->setCurrentIndex(color->findText(u"红色"_s));
        auto* family = dialog->findChild<QComboBox*>(u"family"_s);
        QVERIFY(family->count() > 1);
        // Switches to whichever of the first two families is not current, so the family returned
        // is bound to differ from the starting one.
        family->setCurrentIndex(family->currentIndex() == 1 ? 0 : 1);
        picked = family->currentText();
        clickOk(dialog);
    });
    const std::optional<FontChoice> c = prompts.font(nullptr, initialChoice(), 8, 72);
    QVERIFY(c);
    QVERIFY(c->font.family() != u"DejaVu Sans"_s);
    QCOMPARE(c->font.family(), picked);
    QCOMPARE(c->font.pointSizeF(), 14.0);
    QVERIFY(!c->font.italic());
    QCOMPARE(c->font.weight(), QFont::Normal);
    QVERIFY(!c->font.strikeOut());
    QVERIFY(c->font.underline());
    QCOMPARE(c->color, QColor(Qt::red));
}

// Each row gives a starting weight and slant, the style index chosen (in the order of the column
// comment), and the weight and slant expected back. The rows show that choosing bold lifts 400 to
// 700 but keeps 600, and that choosing a non-bold style drops 700 to 400 but keeps 300. The slant
// follows the chosen style alone.
void TestLooksDialog::styleGivesWeightAndSlant_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("style"); // 常规, 倾斜, 粗体, 粗偏斜体
    QTest::addColumn<int>("newWeight");
    QTest::addColumn<bool>("newItalic");
    QTest::newRow("regular made bold") << 400 << false << 2 << 700 << false;
    QTest::newRow("bold made italic") << 700 << false << 3 << 700 << true;
    QTest::newRow("bold made regular") << 700 << false << 0 << 400 << false;
    QTest::newRow("semi-bold stays while bold") << 600 << true << 2 << 600 << false;
    QTest::newRow("light stays while not bold") << 300 << false << 1 << 300 << true;
}

void TestLooksDialog::styleGivesWeightAndSlant()
{
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(int, style);
    QFETCH(int, newWeight);
    QFETCH(bool, newItalic);
    FontChoice initial = initialChoice();
    initial.font.setWeight(QFont::Weight(weight));
    initial.font.setItalic(italic);
    QtPrompts prompts;
    whenModal([&](QDialog* dialog) {
        dialog->findChild<QComboBox*>(u"style"_s)->setCurrentIndex(style);
        clickOk(dialog);
    });
    const std::optional<FontChoice> c = prompts.font(nullptr, initial, 8, 72);
    QVERIFY(c);
    QCOMPARE(int(c->font.weight()), newWeight);
    QCOMPARE(c->font.italic(), newItalic);
}

// Every row is text the size box must refuse under limits 8 to 72: a value far above, one just
// above (72.5), one below, zero, a non-numeric size name, and an empty box.
void TestLooksDialog::sizesOutOfRangeAreRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("too large") << u"100"_s;
    QTest::newRow("just above") << u"72.5"_s;
    QTest::newRow("too small") << u"7"_s;
    QTest::newRow("zero") << u"0"_s;
    QTest::newRow("not a size") << u"五号"_s;
    QTest::newRow("empty") << QString();
}

void TestLooksDialog::sizesOutOfRangeAreRefused()
{
    QFETCH(QString, typed);
    QtPrompts prompts;
    bool stayedOpen = false;
    whenModal([&](QDialog* dialog) {
        auto* size = dialog->findChild<QComboBox*>(u"size"_s);
        size->setCurrentText(typed);
        clickOk(dialog);
        // A refused size must leave the dialog open and not accepted, so the second OK press below
        // can still succeed.
        stayedOpen = dialog->isVisible() && dialog->result() != QDialog::Accepted;
        auto* note = dialog->findChild<QLabel*>(u"sizeNote"_s);
        QVERIFY(note->isVisible());
        // The note must name both limits passed to font(), here 8 and 72.
        QVERIFY(note->text().contains(u"8"_s) && note->text().contains(u"72"_s));
        // A size inside the range is then taken.
        size->setCurrentText(u"72"_s);
        clickOk(dialog);
    });
    const std::optional<FontChoice> c = prompts.font(nullptr, initialChoice(), 8, 72);
    QVERIFY(stayedOpen);
    QVERIFY(c);
    QCOMPARE(c->font.pointSizeF(), 72.0);
}

// With limits 8 and 72, the size list must hold the starting 10.5 and both limits themselves, and
// no entry outside them.
void TestLooksDialog::offeredSizesKeepToTheLimits()
{
    QtPrompts prompts;
    QStringList offered;
    whenModal([&](QDialog* dialog) {
        auto* size = dialog->findChild<QComboBox*>(u"size"_s);
        // The callback gives no answer, and the test expects the call to return no choice.
        for (int i = 0; i < size->count(); ++i) offered.append(size->itemText(i));
    });
    QVERIFY(!prompts.font(nullptr, initialChoice(), 8, 72));
    QVERIFY(offered.contains(u"10.5"_s));
    QVERIFY(offered.contains(u"8"_s));
    QVERIFY(offered.contains(u"72"_s));
    for (const QString& s : offered) {
        const double pt = s.toDouble();
        QVERIFY2(pt >= 8 && pt <= 72, qPrintable(s));
    }
}

// A size changed before Cancel must not leak out; the call gives back no choice at all.
void TestLooksDialog::cancelGivesNothing()
{
    QtPrompts prompts;
    whenModal([](QDialog* dialog) {
        dialog->findChild<QComboBox*>(u"size"_s)->setCurrentText(u"20"_s);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    QVERIFY(!prompts.font(nullptr, initialChoice(), 8, 72));
}

// Picks the first installed face from songFaces() and skips every row when none is installed. An
// empty offered column means any installed face is accepted.
void TestLooksDialog::onlyInstalledFacesOffered_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("offered"); // "" for any installed face
    QString song;
    for (const QString& f : songFaces())
        if (QFontDatabase::families().contains(f)) {
            song = f;
            break;
        }
    if (song.isEmpty()) QSKIP("no Song-style face is installed");
    QTest::newRow("宋体 from a Windows settings file") << u"宋体"_s << song;
    QTest::newRow("its Latin name") << u"SimSun"_s << song;
    QTest::newRow("新宋体") << u"新宋体"_s << song;
    // A face written in a different case is expected to map to the installed name with its own
    // case.
    QTest::newRow("installed face, other case") << u"dejavu sans"_s << u"DejaVu Sans"_s;
    QTest::newRow("face that exists nowhere") << u"NoSuchFace"_s << QString();
}

void TestLooksDialog::onlyInstalledFacesOffered()
{
    QFETCH(QString, face);
    QFETCH(QString, offered);
    QtPrompts prompts;
    QStringList listed;
    whenModal([&](QDialog* dialog) {
        auto* family = dialog->findChild<QComboBox*>(u"family"_s);
        for (int i = 0; i < family->count(); ++i) listed.append(family->itemText(i));
        // Return triggers the default button, confirming the dialog with whatever family it
        // preselected.
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    FontChoice initial = initialChoice();
    initial.font.setFamily(face);
    const std::optional<FontChoice> c = prompts.font(nullptr, initial, 8, 72);
    QVERIFY(c);
    const QStringList installed = QFontDatabase::families();
    for (const QString& f : std::as_const(listed)) QVERIFY2(installed.contains(f), qPrintable(f));
    // The requested face must never be listed as written. That holds for faces that exist nowhere
    // and for a name that matches an installed face only when case is ignored.
    QVERIFY(!listed.contains(face));
    QVERIFY2(installed.contains(c->font.family()), qPrintable(c->font.family()));
    if (!offered.isEmpty()) QCOMPARE(c->font.family(), offered);
}

// Raising the size to 72 must not grow the dialog, and the OK button must stay inside the screen's
// available area.
void TestLooksDialog::largestSizeKeepsButtonsOnScreen()
{
    QtPrompts prompts;
    QSize at10, at72;
    QRect screen, ok;
    whenModal([&](QDialog* dialog) {
        at10 = dialog->frameGeometry().size();
        dialog->findChild<QComboBox*>(u"size"_s)->setCurrentText(u"72"_s);
        // Lets the size change reach the layout before the frame is measured a second time.
        QApplication::processEvents();
        at72 = dialog->frameGeometry().size();
        screen = dialog->screen()->availableGeometry();
        auto* button = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        clickOk(dialog);
    });
    const std::optional<FontChoice> c = prompts.font(nullptr, initialChoice(), 8, 72);
    QVERIFY(c);
    QCOMPARE(c->font.pointSizeF(), 72.0);
    QCOMPARE(at72, at10);
    QVERIFY(at72.width() <= screen.width() && at72.height() <= screen.height());
    QVERIFY2(screen.contains(ok),
             qPrintable(u"OK at %1,%2 %3x%4"_s.arg(ok.x()).arg(ok.y()).arg(ok.width()).arg(ok.height())));
}

// QColorDialog keeps custom colours for the whole application. The red set here before the prompt
// must be gone when the dialog opens, and the green set while it is open must be gone again at the
// next opening.
void TestLooksDialog::colorDialogStartsBlankEveryTime()
{
    QtPrompts prompts;
    // Custom colours left over from elsewhere are not offered.
    QColorDialog::setCustomColor(0, Qt::red);
    // True when every custom colour slot holds black, which these checks treat as the blank state.
    auto allBlack = [] {
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            if (QColorDialog::customColor(i) != QColor(Qt::black)) return false;
        return true;
    };
    bool blankFirst = false;
    whenModal([&](QDialog* dialog) {
        QCOMPARE(dialog->objectName(), u"ColorDialog"_s);
        blankFirst = allBlack();
        // The author defines a custom colour and picks a colour.
        QColorDialog::setCustomColor(3, Qt::green);
        static_cast<QColorDialog*>(dialog)->setCurrentColor(QColor(1, 2, 3));
        dialog->accept();
    });
    // value_or turns a missing answer into an invalid colour, so the comparison fails rather than
    // reading an empty optional.
    QCOMPARE(prompts.color(nullptr).value_or(QColor()), QColor(1, 2, 3));
    QVERIFY(blankFirst);

    bool blankAgain = false;
    // This callback gives no answer, so the call is expected to return nothing; only the blank
    // state at opening is checked.
    whenModal([&](QDialog*) { blankAgain = allBlack(); });
    QVERIFY(!prompts.color(nullptr));
    QVERIFY(blankAgain);
}

QTEST_MAIN(TestLooksDialog)
#include "test_looks_dialog.moc"
