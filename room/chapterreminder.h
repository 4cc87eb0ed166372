#pragma once
// 分章提醒 in the window: 工具 → 分章提醒 asks for the chapter length (kept where the statistics keep
// their settings), and the open chapter's 字数 is measured against it as it changes; passing it is
// said once, by the signal passed.
#include "room/chapterlength.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Prompts;
class QWidget;

class ChapterReminder : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The length as stored (0 = none), and storing a new one.
        std::function<qint64()> storedLength;
        std::function<void(qint64)> storeLength;
        // The open chapter's path ("" for untitled text) and its 字数 now, as the statistics count.
        std::function<QString()> openChapter;
        std::function<qint64()> openCount;
    };

    ChapterReminder(QWidget* dialogParent, Prompts& prompts, Hooks hooks, QObject* parent = nullptr);

    // 工具 → 分章提醒: the length asked for; a number out of range is refused with the reason.
    void ask();
    // The open chapter's 字数 may have changed.
    void measure();
    qint64 length() const { return m_length.length(); }

signals:
    // "本章已写到 3,012 字，到了分章长度 3,000 字".
    void passed(const QString& text);

private:
    QPointer<QWidget> m_dialogParent;
    Prompts& m_prompts;
    Hooks m_hooks;
    ChapterLength m_length;
};
