#pragma once
// Changing many chapters at once (a replace or typesetting across a book) after the author saw a
// preview: each chapter is checked to be as the preview saw it, a version of it is kept, and it is
// written whole through an atomic rename in its own encoding and line ends. The open chapter is
// changed through the text box instead, as one step the author can undo, pending text included.
#include "book/search.h"
#include "book/typeset.h"
#include "toolkit/codec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TextBox;

// Called with a chapter's text before it is changed, so a version of it can be kept.
using KeepVersion = std::function<void(const QString& chapterPath, const QString& text)>;

struct ChapterChange {
    Works::ChapterRef chapter;
    // The chapter's new text for its text now (its own line ends, without the break a save adds at
    // the end), or nullopt when the text is no longer the one the preview saw. *places tells how
    // many places change.
    std::function<std::optional<QString>(const QString& text, LineEnd lineEnd, int* places)> transform;
};

// The chapter open in the editor, reached through the text box.
struct OpenChapter {
    QString path;                                // empty when no chapter is open
    std::function<QString()> text;               // CR LF breaks
    std::function<void(const QString&)> setText; // one undoable change
};

struct ChangeReport {
    int places = 0;
    int chapters = 0;
    QStringList changedSince; // chapters changed after the preview, left as they are
    QStringList failed;       // "书\章：reason", left as they were
};

ChangeReport applyChanges(const QList<ChapterChange>& changes, const OpenChapter& open, const KeepVersion& keepVersion);

// What the author is told afterwards; `what` names the step ("替换", "排版").
QString reportText(const ChangeReport& report, const QString& what);

// The same text whatever its line ends: for telling whether a chapter changed since its preview.
size_t textHash(const QString& text);

// Typesets the whole text of the box as one step the author can undo, the caret kept in its line
// at the place it was; the number of changes (0 leaves the box alone).
int typesetBox(TextBox& box, const TypesetOptions& options);
