/*
 * Implements the path rules that all entries share, and PlainEntry, the in-memory tree. A
 * PlainEntry owns its children through unique_ptr and keeps a plain pointer to its holder. A
 * child's Tag is its holder's Tag plus '/' and its name, so the shelf's folder prefixes every Tag
 * below it.
 */
#include "works/entry.h"

namespace Works {
QString chapterFile(const QString& tag) { return tag + QStringLiteral(".txt"); }

// A name shorter than four characters gives an empty string, not a negative count: "a.txt" gives
// "a", and "ab" gives "".
QString chapterText(const QString& fileName) { return fileName.left(qMax(0, fileName.size() - 4)); }

Kind kindOf(bool isFolder, bool inShelfFolder)
{
    if (!isFolder) return Kind::Chapter;
    return inShelfFolder ? Kind::Book : Kind::Volume;
}

QString Entry::filePath() const { return isChapter() ? chapterFile(tag()) : tag(); }

QString Entry::fullPath() const
{
    if (kind() == Kind::Shelf) return {};
    QString path = name();
    // The walk stops at the book, where above() is null: chapter 章 in volume 卷 of book 书 gives
    // 书\卷\章.
    for (const Entry* e = above(); e; e = e->above()) path = e->name() + QLatin1Char('\\') + path;
    return path;
}

std::unique_ptr<PlainEntry> PlainEntry::shelf(const QString& folder)
{
    return std::unique_ptr<PlainEntry>(new PlainEntry(Kind::Shelf, QString(), folder, nullptr));
}

PlainEntry::PlainEntry(Kind kind, QString name, QString tag, const PlainEntry* holder)
    : m_kind(kind), m_name(std::move(name)), m_tag(std::move(tag)), m_holder(holder)
{}

PlainEntry::~PlainEntry() = default;

PlainEntry& PlainEntry::add(Kind kind, const QString& name)
{
    auto* entry = new PlainEntry(kind, name, m_tag + QLatin1Char('/') + name, this);
    // What lies below a misencoded folder cannot be reached by its Tag either.
    entry->m_misencoded = m_misencoded;
    m_entries.emplace_back(entry);
    return *entry;
}

const Entry* PlainEntry::above() const { return m_holder && m_holder->m_kind != Kind::Shelf ? m_holder : nullptr; }

const Entry* PlainEntry::entryAt(int index) const
{
    return index >= 0 && index < entryCount() ? m_entries[size_t(index)].get() : nullptr;
}
} // namespace Works
