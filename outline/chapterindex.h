#pragma once
// How a 伏笔 card's "第12章" finds its chapter among a book's chapters (tree order, titles 卷\章).
//
// The reference and the names are compared with Chinese numerals read as numbers, full-width digits
// as ASCII and spaces left out, so 第十二章, 第12章 and 第 12 章 are one reference. A chapter is
// meant when its name begins with the reference and no further digit follows (第12章 finds
// "第十二章 风起", never 第120章), or when its volumes' names and its own, run together, begin so
// (第二卷第3章 for a book whose volumes number their chapters anew). Where several chapters match,
// the first in tree order is meant and the count says so. A bare number or 第N章 that no name
// matches is the N-th chapter in tree order, but only in a book none of whose chapters is named
// 第…章: where chapters carry numbers, a number no chapter carries names no chapter (yet).
#include "works/chapters.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace Outline {
class ChapterIndex {
public:
    // chapters: a book's chapters in tree order, titled from below the book (卷\章).
    explicit ChapterIndex(QList<Works::ChapterRef> chapters);

    struct Found {
        int index = -1;  // into chapters(); -1 when no chapter is meant
        int matches = 0; // how many chapters the reference fits
        bool isNull() const { return index < 0; }
    };
    Found find(QStringView reference) const;
    const QList<Works::ChapterRef>& chapters() const { return m_chapters; }

    // The form names and references are compared in.
    static QString normalized(QStringView text);

private:
    QList<Works::ChapterRef> m_chapters;
    QStringList m_names;  // each chapter's own name, normalized
    QStringList m_joined; // its volumes' names and its own, run together, normalized
    bool m_numbered = false;
};
} // namespace Outline
