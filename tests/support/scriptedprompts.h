#pragma once
// Test double for the prompts: answers from queues and records every prompt shown.
#include "toolkit/prompts.h"

#include <functional>

class ScriptedPrompts : public Prompts {
public:
    struct Asked {
        QString kind; // "message", "ask", "input", "password", "openFolder", "openFile", "saveFile", "font", "color",
                      // "choose", "compare"
        QString text;
        QString title;
        MsgIcon icon = MsgIcon::None;
        QString defaultText;
    };
    QList<Asked> asked;
    QList<bool> askAnswers;      // true = Yes; No when none is left
    QList<QString> inputAnswers; // "" = Cancel; for input() and password()
    QList<QString> fileAnswers;  // "" = Cancel; for openFile(), saveFile() and openFolder()
    QList<std::optional<FontChoice>> fontAnswers;
    QList<std::optional<QColor>> colorAnswers;
    QList<int> choiceAnswers; // button indexes for choose() and compare(); empty: the default button
    // The two texts the last compare() showed.
    QString comparedLeft, comparedRight;
    // Runs while a message box would be showing (e.g. to check that something happens before it closes).
    std::function<void(const Asked&)> onMessage;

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

    QList<Asked> messages() const;
    QList<Asked> questions() const;
    void clear() { asked.clear(); }
};
