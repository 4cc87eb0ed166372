/*
 * Finds what changed between two texts in two passes. Each text is cut into paragraphs that keep
 * their '\n', and each paragraph is hashed. The two hash lists are diffed with dtl, and every run
 * of paragraphs lying between two shared ones goes to diffBlock. diffBlock trims the run's common
 * start and end and diffs the middle character by character, joining each unbroken stretch of
 * deletions and insertions into one DiffPart. Parts come out in text order, and diffTexts then
 * sums countZi over their added and removed ranges.
 */
#include "history/textdiff.h"

#include "editor/wordcount.h"

#include <dtl/dtl.hpp>

#include <vector>

namespace {
// A paragraph's range in UTF-16 units of the text it was cut from.
struct Paragraph {
    qsizetype start = 0;
    qsizetype length = 0; // with its break
};

// "ab\ncd" gives {0,3} and {3,2}, and the last paragraph has no break. A trailing "\n" makes no
// empty last paragraph, and an empty text gives none.
std::vector<Paragraph> paragraphsOf(QStringView text)
{
    std::vector<Paragraph> out;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype nl = text.indexOf(u'\n', start);
        const qsizetype end = nl < 0 ? text.size() : nl + 1;
        out.push_back({start, end - start});
        start = end;
    }
    return out;
}

std::vector<size_t> hashesOf(QStringView text, const std::vector<Paragraph>& paragraphs)
{
    std::vector<size_t> out;
    out.reserve(paragraphs.size());
    // Equal hashes count as the same paragraph. The break is hashed with its paragraph, so a last
    // paragraph that gains a break counts as changed.
    for (const Paragraph& p : paragraphs) out.push_back(qHash(text.mid(p.start, p.length), 0x7e57));
    return out;
}

// Character differences are worked out only where the changed middle of a block is small enough
// for the comparison to stay quick; a larger one is marked as a whole.
constexpr qint64 kMaxCharacterWork = 64LL * 1000 * 1000;

void diffBlock(QStringView oldText, qsizetype oldPos, qsizetype oldLen, QStringView newText, qsizetype newPos,
               qsizetype newLen, QList<DiffPart>& parts)
{
    // Common ends first: an edit inside a long paragraph leaves a short middle to compare.
    qsizetype head = 0;
    while (head < oldLen && head < newLen && oldText[oldPos + head] == newText[newPos + head]) ++head;
    // Tail is bounded by what head left, so the two ends never overlap: old "ab" against new "abb"
    // gives head 2, tail 0 and a middle of only the new "b" at 2.
    qsizetype tail = 0;
    while (tail < oldLen - head && tail < newLen - head
           && oldText[oldPos + oldLen - 1 - tail] == newText[newPos + newLen - 1 - tail])
        ++tail;
    oldPos += head;
    newPos += head;
    oldLen -= head + tail;
    newLen -= head + tail;
    if (oldLen == 0 && newLen == 0) return;
    // A pure insertion or deletion needs no character diff. A middle of 10000 by 10000 units (1e8
    // > 64e6) is also marked whole.
    if (oldLen == 0 || newLen == 0 || qint64(oldLen) * qint64(newLen) > kMaxCharacterWork) {
        parts.append({oldPos, oldLen, newPos, newLen});
        return;
    }
    // Copies of the middle as UTF-16 units, so a surrogate pair is compared one unit at a time.
    const std::vector<char16_t> a(oldText.utf16() + oldPos, oldText.utf16() + oldPos + oldLen);
    const std::vector<char16_t> b(newText.utf16() + newPos, newText.utf16() + newPos + newLen);
    dtl::Diff<char16_t, std::vector<char16_t>> diff(a, b);
    diff.compose();
    // oldPos -1 means no run of changes is open.
    DiffPart open{-1, 0, -1, 0};
    qsizetype i = 0; // consumed in a
    qsizetype j = 0; // consumed in b
    auto close = [&] {
        if (open.oldPos < 0) return;
        parts.append(open);
        open = {-1, 0, -1, 0};
    };
    for (const auto& [ch, info] : diff.getSes().getSequence()) {
        Q_UNUSED(ch);
        if (info.type == dtl::SES_COMMON) {
            close();
            ++i;
            ++j;
            continue;
        }
        // A run opens at the units consumed so far in both texts. Deletions and insertions between
        // two common characters join into one part holding both ranges.
        if (open.oldPos < 0) open = {oldPos + i, 0, newPos + j, 0};
        if (info.type == dtl::SES_DELETE) {
            ++open.oldLen;
            ++i;
        } else {
            ++open.newLen;
            ++j;
        }
    }
    // Ends a run that reaches the end of the middle.
    close();
}
} // namespace

TextDiff diffTexts(QStringView oldText, QStringView newText)
{
    TextDiff out;
    // Equal texts give no parts and zero counts.
    if (oldText == newText) return out;
    const std::vector<Paragraph> oldParas = paragraphsOf(oldText);
    const std::vector<Paragraph> newParas = paragraphsOf(newText);
    const std::vector<size_t> a = hashesOf(oldText, oldParas);
    const std::vector<size_t> b = hashesOf(newText, newParas);
    dtl::Diff<size_t, std::vector<size_t>> diff(a, b);
    diff.onHuge();
    diff.compose();

    // Runs of paragraphs that went and came between two paragraphs both texts share.
    size_t i = 0;
    size_t j = 0;
    // blockI and blockJ hold the first paragraph of the current changed run; i and j count the
    // paragraphs consumed.
    size_t blockI = 0;
    size_t blockJ = 0;
    auto flush = [&] {
        // Nothing went or came since the last shared paragraph.
        if (blockI == i && blockJ == j) return;
        // An index past the last paragraph stands for the end of the text, so a run at the end
        // reaches it.
        const qsizetype oldPos = blockI < oldParas.size() ? oldParas[blockI].start : oldText.size();
        const qsizetype newPos = blockJ < newParas.size() ? newParas[blockJ].start : newText.size();
        const qsizetype oldEnd = i < oldParas.size() ? oldParas[i].start : oldText.size();
        const qsizetype newEnd = j < newParas.size() ? newParas[j].start : newText.size();
        diffBlock(oldText, oldPos, oldEnd - oldPos, newText, newPos, newEnd - newPos, out.parts);
    };
    for (const auto& [hash, info] : diff.getSes().getSequence()) {
        Q_UNUSED(hash);
        if (info.type == dtl::SES_COMMON) {
            flush();
            ++i;
            ++j;
            blockI = i;
            blockJ = j;
        } else if (info.type == dtl::SES_DELETE) {
            ++i;
        } else {
            ++j;
        }
    }
    // The run after the last shared paragraph, if there is one.
    flush();
    for (const DiffPart& p : out.parts) {
        out.added += countZi(newText.mid(p.newPos, p.newLen));
        out.removed += countZi(oldText.mid(p.oldPos, p.oldLen));
    }
    return out;
}
