#pragma once
// 分章提醒: the chapter length an author aims at, and the one quiet word when the open chapter passes
// it (reaches it). Each chapter is told once per crossing: not again until it drops below and passes again, and
// not at all when it was already past the length when first seen (opening a long chapter is no news).
#include <QHash>
#include <QString>

class ChapterLength {
public:
    // 0: no reminder.
    void setLength(qint64 length);
    qint64 length() const { return m_length; }

    // The open chapter's 字数 now; true when it has just passed the length.
    bool update(const QString& path, qint64 zi);
    // "本章已写到 3,012 字，到了分章长度 3,000 字".
    QString passedText(qint64 zi) const;

    static constexpr qint64 kMaxLength = 1000000;

private:
    qint64 m_length = 0;
    // Whether each chapter seen was past the length when last seen.
    QHash<QString, bool> m_past;
};
