#pragma once
// What the subsystems that go through many chapters take a chapter as (Works::ChapterRef), the
// chapters under an entry in tree order, and a book read from disk as its tree shows it, for those
// that work on a book the tree may not be showing.
#include "works/entry.h"

#include <QList>
#include <QString>

#include <memory>

namespace Works {
// A chapter: its file and the name the author knows it by. A chapter that cannot be reached carries
// the reason in leftOut, so every step that goes through the chapters can name it instead of
// passing over it.
struct ChapterRef {
    QString path;
    QString title;
    QString leftOut = {};
    friend bool operator==(const ChapterRef&, const ChapterRef&) = default;
};

// How a chapter's title is written: its names from the book down (书\卷\章), or from below the
// entry listed (卷\章 for a book's chapters).
enum class Titles { FromBook, BelowEntry };

// Whether entry is, or lies in, a book's outline on the Data shelf: its 大纲 chapter or its 细纲
// folder. The tools that change or gather a book's text keep these out unless asked.
bool isOutline(const Entry* entry);

// Whether a book's 大纲 and 细纲 count among its chapters. Left out, they are still taken when the
// entry itself is one of them: the author chose it.
enum class Outlines { TakenIn, LeftOut };

// The chapters at or below an entry (a whole shelf, a book, a volume, a chapter), in tree order.
// Chapters whose names are not UTF-8 on disk are listed with leftOut set: their files cannot be
// reached by their Tag.
QList<ChapterRef> chaptersUnder(const Entry* entry, Titles titles = Titles::FromBook,
                                Outlines outlines = Outlines::TakenIn);

// The shelf at shelfFolder holding only its book named book, read from disk as the shelf scan
// shows it (the same entries, names and order); the shelf alone when it has no such book.
std::unique_ptr<PlainEntry> readBook(const QString& appRoot, const QString& shelfFolder, const QString& book);
} // namespace Works
