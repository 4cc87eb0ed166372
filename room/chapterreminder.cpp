/*
 * Connects ChapterLength to the window. The stored length is loaded at construction, and ask
 * reads, checks and stores a new one from an input box. measure feeds the open chapter's count
 * through update and emits passed on a crossing. Every hook is optional, and a missing one skips
 * its step.
 */
#include "room/chapterreminder.h"

#include "toolkit/prompts.h"

#include <QLocale>
#include <QWidget>

ChapterReminder::ChapterReminder(QWidget* dialogParent, Prompts& prompts, Hooks hooks, QObject* parent)
    : QObject(parent), m_dialogParent(dialogParent), m_prompts(prompts), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("chapterReminder"));
    if (m_hooks.storedLength) m_length.setLength(m_hooks.storedLength());
}

void ChapterReminder::measure()
{
    if (!m_hooks.openChapter || !m_hooks.openCount) return;
    const qint64 zi = m_hooks.openCount();
    if (m_length.update(m_hooks.openChapter(), zi)) emit passed(m_length.passedText(zi));
}

void ChapterReminder::ask()
{
    const QString answer = m_prompts.input(m_dialogParent, QStringLiteral("章节写到多少字时提醒分章？（0 为不提醒）"),
                                           QStringLiteral("分章提醒"),
                                           QString::number(m_hooks.storedLength ? m_hooks.storedLength() : length()));
    // An empty answer leaves the length as it was.
    if (answer.isEmpty()) return;
    bool ok = false;
    // Spaces around the number and thousands separators are dropped before parsing, so "3,000" and
    // " 3000 " both give 3000.
    const qint64 length = QLocale::c().toLongLong(answer.trimmed().remove(QLatin1Char(',')), &ok);
    if (!ok || length < 0 || length > ChapterLength::kMaxLength) {
        m_prompts.message(m_dialogParent, QStringLiteral("请输入 0 到 %1 之间的整数。").arg(ChapterLength::kMaxLength),
                          MsgIcon::Information);
        return;
    }
    if (m_hooks.storeLength) m_hooks.storeLength(length);
    // setLength clears the memory of every chapter, so the update below only records where the
    // open chapter stands.
    m_length.setLength(length);
    // The open chapter is measured against the new length from now on, quietly.
    if (m_hooks.openChapter && m_hooks.openCount) m_length.update(m_hooks.openChapter(), m_hooks.openCount());
}
