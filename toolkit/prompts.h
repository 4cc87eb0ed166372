#pragma once
// Every modal prompt the program shows (message, input, open-file, font and colour boxes) goes through
// this interface, so tests can answer them. QtPrompts shows the real boxes.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

enum class MsgIcon { None = 0, Critical = 16, Question = 32, Information = 64 };

// Title shown by boxes that have none of their own.
inline const QString kAppTitle = QStringLiteral("青禾写作");
// Title of the boxes that tell of a step that failed.
inline const QString kErrorTitle = QStringLiteral("错误提示");

struct FontChoice {
    QFont font;
    QColor color;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // An OK box. An empty title shows the application title.
    virtual void message(QWidget* parent, const QString& text, MsgIcon icon = MsgIcon::None,
                         const QString& title = QString()) = 0;
    // A question with Yes and No, Yes the default; true for Yes.
    virtual bool ask(QWidget* parent, const QString& text, const QString& title = QString()) = 0;
    // An input box; Cancel gives "" as in the classic input box.
    virtual QString input(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // An input box whose text is not shown (a password); "" on Cancel.
    virtual QString password(QWidget* parent, const QString& prompt, const QString& title) = 0;
    // The folder chooser starting at dir; "" on cancel.
    virtual QString openFolder(QWidget* parent, const QString& title, const QString& dir) = 0;
    // The open-file dialog; "" on cancel.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& dir, const QString& filter) = 0;
    // The save-file dialog starting at path (a folder and a proposed name); "" on cancel. It never
    // asks about replacing a file: the caller does.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& path, const QString& filter) = 0;
    // The font dialog on a font and text colour, sizes limited to minPt..maxPt; nullopt on cancel.
    virtual std::optional<FontChoice> font(QWidget* parent, const FontChoice& initial, int minPt, int maxPt) = 0;
    // The colour dialog with no colour preselected; nullopt on cancel.
    virtual std::optional<QColor> color(QWidget* parent) = 0;
    // A box with buttons of its own: the index of the button chosen. Enter chooses defaultButton,
    // Esc and the close box choose escapeButton.
    virtual int choose(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton,
                       int escapeButton, MsgIcon icon = MsgIcon::Question, const QString& title = QString()) = 0;
    // Two versions of a text side by side, each under its caption, and buttons as in choose().
    virtual int compare(QWidget* parent, const QString& title, const QString& text, const QString& leftCaption,
                        const QString& left, const QString& rightCaption, const QString& right,
                        const QStringList& buttons, int defaultButton, int escapeButton) = 0;
};

// The font families installed for the program's use, private ones left out.
QStringList installedFamilies();
// Song-style faces, in order of preference, standing in for the Windows Song faces ("宋体").
const QStringList& songFaces();
// The installed face to offer for face: face itself when installed, else its first installed
// substitute, else for a Windows Song name the first installed Song-style face, else the face the
// font system falls back to.
QString installedFace(const QString& face);

class QtPrompts : public Prompts {
public:
    void message(QWidget* parent, const QString& text, MsgIcon icon, const QString& title) override;
    bool ask(QWidget* parent, const QString& text, const QString& title) override;
    QString input(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText) override;
    QString password(QWidget* parent, const QString& prompt, const QString& title) override;
    QString openFolder(QWidget* parent, const QString& title, const QString& dir) override;
    QString openFile(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& path, const QString& filter) override;
    std::optional<FontChoice> font(QWidget* parent, const FontChoice& initial, int minPt, int maxPt) override;
    std::optional<QColor> color(QWidget* parent) override;
    int choose(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton, int escapeButton,
               MsgIcon icon, const QString& title) override;
    int compare(QWidget* parent, const QString& title, const QString& text, const QString& leftCaption,
                const QString& left, const QString& rightCaption, const QString& right, const QStringList& buttons,
                int defaultButton, int escapeButton) override;
};
