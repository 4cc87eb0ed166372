#pragma once
// Page looks: how the page of the writing room is drawn (column width in characters, spacing,
// margins, font, page and text colours), the four built-in looks and the author's own, and the
// room's switches, kept in a section of their own of "config.ini". A look changes how the text is
// shown, never the text.
#include "settings/config.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>

struct PageLook {
    QString name;
    // Characters (汉字) a line of the column holds; 0 for the full width of the box.
    int columnChars = 40;
    // Line height as a multiple of the font's; space between paragraphs in lines; the first-line
    // indent the page draws, in characters (0: authors mostly type their own 全角 indent).
    double lineSpacing = 1.5;
    double paragraphSpacing = 0.5;
    int indentChars = 0;
    // Least space in pixels left and right of the column.
    int margin = 48;
    // Empty and 0: the editor's own font and size.
    QString fontFamily;
    double fontPoints = 0;
    QColor page;
    QColor text;

    bool operator==(const PageLook&) const = default;
};

// The window's palette for a look: the page and its text for the text, and the rest of the
// window (tree, bars, dialogs) in shades of the same two, so everything stays readable.
QPalette paletteOf(const PageLook& look, const QPalette& base);

class PageLooks {
public:
    static constexpr int kMinColumn = 10;
    static constexpr int kMaxColumn = 120;
    static constexpr double kMinSpacing = 1.0;
    static constexpr double kMaxSpacing = 3.0;
    static constexpr int kMaxMargin = 400;
    // The author's own look.
    static QString ownName();
    static QList<PageLook> builtIn();

    explicit PageLooks(const Config& config);

    // Every look the dialog offers: the built-in ones, then the author's own.
    QList<PageLook> all() const;
    std::optional<PageLook> look(const QString& name) const;

    // The chosen look's name; empty when none is chosen (the editor's own font and colours).
    QString currentName() const;
    std::optional<PageLook> current() const;
    void setCurrent(const QString& name) const;
    // The chosen look on the ordinary window too, not only in the room.
    bool wholeWindow() const;
    void setWholeWindow(bool on) const;
    bool typewriter() const;
    void setTypewriter(bool on) const;

    PageLook own() const;
    void setOwn(const PageLook& look) const;

    // Values brought into range; a look read from a hand-edited file draws sanely.
    static PageLook bounded(PageLook look);

private:
    QString read(const QString& key) const;
    void write(const QString& key, const QString& value) const;

    Config m_config;
};
