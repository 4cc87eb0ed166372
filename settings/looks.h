#pragma once
// The manuscript box's font, text colour and background colour: the font and colour choices of the
// view menu, and the stored choice applied again at start. The settings file holds them in the forms
// the Windows program wrote, so files from either program load in both.
#include "settings/config.h"
#include "toolkit/contrast.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <optional>

class Prompts;
class QPlainTextEdit;

// Colour numbers laid out as 0x00BBGGRR.
quint32 colorNumber(const QColor& color);
// Only plain colours 0..0xFFFFFF convert; anything else (system colour indices, palette flags,
// negative numbers) gives nullopt.
std::optional<QColor> colorFromNumber(qint64 number);
std::optional<QColor> colorFromText(const QString& text);

// The colour to pair with one the author chose where the other of the pair was never chosen: the
// one the box has (the theme's) while it stands out from the chosen one enough to read, else black
// or white, whichever stands out more.
QColor contrastingWith(const QColor& chosen, const QColor& current);

// Owns nothing but the character-set number, which Qt's fonts do not carry; the text box is the
// window's.
class Looks : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinPoints = 8;
    static constexpr int kMaxPoints = 72;
    // Simplified Chinese, the set used when no other is known.
    static constexpr int kDefaultCharSet = 134;

    Looks(const Config& config, Prompts& prompts, QPlainTextEdit* text1, QObject* parent = nullptr);

    // "字体颜色(&G)": the font dialog on the box's font and text colour; a confirmed choice is applied
    // and stored under all eight font keys, a cancelled one changes nothing.
    void ChooseEditorFont();
    // "背景颜色(&H)": the colour dialog; a confirmed colour is applied and stored.
    void ChooseEditorBackColor();
    // At start: the stored font when "字体" is set, and independently the stored background. Where
    // only one of the two colours applies, the other is made to stand out from it.
    void applyStored();

    int charSet() const { return m_charSet; }
    QColor textColor() const;
    QColor backColor() const;

private:
    // The stored text colour, when it was applied.
    std::optional<QColor> applyStoredFont();
    std::optional<QColor> storedTextColor() const;
    void setTextColor(const QColor& color);
    void setBackColor(const QColor& color);

    Config m_config;
    Prompts& m_prompts;
    QPointer<QPlainTextEdit> m_textEdit;
    int m_charSet = kDefaultCharSet;
};
