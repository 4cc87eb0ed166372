#pragma once
// The works as data: a shelf holds books, a book holds volumes and chapters, a volume holds volumes
// and chapters. Other subsystems read the works through Works::Entry and never see the tree widget:
// the widget's nodes are entries (Node::entry, Node::ShelfEntry), and Works::PlainEntry builds a
// shelf in memory, without a window. Where a chapter's file is named: Works::chapterFile.
#include <QString>

#include <memory>
#include <vector>

namespace Works {
enum class Kind { Shelf, Book, Volume, Chapter };

// The file of the chapter whose Tag is tag: a chapter is named after its file less ".txt".
QString chapterFile(const QString& tag);
// The chapter's name for a file name: the name less its last four characters, whatever they are.
QString chapterText(const QString& fileName);
// What an entry listed in a folder becomes: any file a chapter, a folder directly in the shelf a
// book, a folder deeper down a volume.
Kind kindOf(bool isFolder, bool inShelfFolder);

// One shelf, book, volume or chapter, read-only.
class Entry {
public:
    virtual Kind kind() const = 0;
    // The name shown in the tree.
    virtual QString name() const = 0;
    // The folder's path, or a chapter's file path without ".txt"; a shelf's folder.
    virtual QString tag() const = 0;
    // The name, or a folder's name above it, is not UTF-8 on disk: the Tag does not reach the file.
    virtual bool isMisencoded() const = 0;
    // The book or volume holding this one; null for a book (the shelf is not above it) and a shelf.
    virtual const Entry* above() const = 0;
    virtual int entryCount() const = 0;
    virtual const Entry* entryAt(int index) const = 0;

    bool isChapter() const { return kind() == Kind::Chapter; }
    // What the entry stands for on disk: a chapter's file, else its folder.
    QString filePath() const;
    // Names from the book down, joined by "\" (书\卷\章).
    QString fullPath() const;

protected:
    ~Entry() = default;
};

// An entry of a tree built in memory; it owns what it holds.
class PlainEntry final : public Entry {
public:
    // A shelf whose folder is folder.
    static std::unique_ptr<PlainEntry> shelf(const QString& folder);
    ~PlainEntry();
    PlainEntry(const PlainEntry&) = delete;
    PlainEntry& operator=(const PlainEntry&) = delete;

    // Adds an entry as the last one held here, its Tag this one's Tag + "/" + name; misencoded when
    // this one is.
    PlainEntry& add(Kind kind, const QString& name);
    void setMisencoded(bool on) { m_misencoded = on; }

    Kind kind() const override { return m_kind; }
    QString name() const override { return m_name; }
    QString tag() const override { return m_tag; }
    bool isMisencoded() const override { return m_misencoded; }
    const Entry* above() const override;
    int entryCount() const override { return int(m_entries.size()); }
    const Entry* entryAt(int index) const override;

private:
    PlainEntry(Kind kind, QString name, QString tag, const PlainEntry* holder);

    Kind m_kind;
    QString m_name;
    QString m_tag;
    bool m_misencoded = false;
    const PlainEntry* m_holder;
    std::vector<std::unique_ptr<PlainEntry>> m_entries;
};
} // namespace Works
