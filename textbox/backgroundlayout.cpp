/*
 * Keeps stale block ranges in m_stale and clears them by forcing the document layout to lay out
 * one block at a time. Resets, change reports and look or width changes mark ranges stale and then
 * call schedule. ensureLaidOut works through every stale range up to a target. ensureLaidOutSoon
 * may instead hand a large stretch to the zero-interval timer by raising m_wanted. The timer's
 * slices run only while the editor is visible, and the Show filter starts them again.
 */
#include "textbox/backgroundlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>

BackgroundLayout::BackgroundLayout(QPlainTextEdit* edit, std::function<QTextDocument*()> document, bool background)
    : m_edit(edit), m_document(std::move(document)), m_background(background)
{
    // An interval of zero fires once pending events are handled, so each slice of kSliceMs
    // milliseconds lets input and painting run between slices.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &BackgroundLayout::layOutSome);
    // Only background mode watches the editor: layOutSome stops on a hidden editor, and the Show
    // event below is what reschedules it.
    if (m_background) edit->installEventFilter(this);
}

void BackgroundLayout::reset(int count)
{
    m_wanted = -1;
    m_stale.reset(count);
    schedule();
}

void BackgroundLayout::markAll(int count)
{
    m_stale.markAll(count);
    schedule();
}

void BackgroundLayout::changed(QTextDocument* doc, int pos, int removed, int added, int diff)
{
    m_stale.changed(doc, pos, removed, added, diff);
    schedule();
}

bool BackgroundLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::Show) schedule();
    return QObject::eventFilter(watched, event);
}

void BackgroundLayout::layOutTarget(QTextDocument* doc, QAbstractTextDocumentLayout* layout, const QTextBlock& target)
{
    // A changed look makes every earlier layout suspect, so all blocks are marked stale before
    // target is laid out with the new look.
    if (m_stale.lookChanged(doc)) markAll(doc->blockCount());
    layOut(layout, target);
    // A new text width relays out the whole document without telling anyone; any block laid
    // out since carries the new width in its lines.
    const QTextLayout* tl = target.layout();
    // Target's first line width stands for the width the layout now uses; a block without lines
    // passes -1.
    if (m_stale.widthChanged(tl && tl->lineCount() > 0 ? tl->lineAt(0).width() : -1)) markAll(doc->blockCount());
}

bool BackgroundLayout::layOut(QAbstractTextDocumentLayout* layout, const QTextBlock& b)
{
    const QTextLayout* tl = b.layout();
    // A block that already has lines counts as laid out, and the false result keeps it out of
    // ensureLaidOut's count.
    if (tl && tl->lineCount() > 0) return false;
    layout->blockBoundingRect(b); // the plain-text layout lays the block out when it has no lines
    return true;
}

void BackgroundLayout::ensureLaidOut(const QTextBlock& target)
{
    QTextDocument* doc = m_document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (!target.isValid() || !layout) return;
    layOutTarget(doc, layout, target);

    const int t = target.blockNumber();
    // Nothing is stale up to target, so the signal blocker and the size check are skipped.
    if (!m_stale.staleUpTo(t)) return;
    // Lets the size signal below go out only when layout changed the total, e.g. a block wrapping
    // from 1 line to 3 raises lineCount by 2.
    const int before = doc->lineCount();
    int laidOut = 0;
    {
        // One size change for the scroll bars instead of one per block.
        const QSignalBlocker blocker(layout);
        while (m_stale.staleUpTo(t)) {
            // The loop ends only once staleUpTo(t) turns false, so each takeUpTo call is what
            // shrinks the stale record.
            const StaleLayout::Range r = m_stale.takeUpTo(t);
            QTextBlock b = doc->findBlockByNumber(r.first);
            // The walk also stops at an invalid block, so a range running past the document's end
            // ends early.
            for (int n = r.first; n <= r.last && b.isValid(); ++n, b = b.next()) {
                if (layOut(layout, b)) ++laidOut;
            }
        }
    }
    // The blocker swallowed the per-block size signals, so one documentSizeChanged is sent by
    // hand, and only when some block was laid out and the line total moved.
    if (laidOut > 0 && doc->lineCount() != before) emit layout->documentSizeChanged(layout->documentSize());
}

bool BackgroundLayout::ensureLaidOutSoon(const QTextBlock& target)
{
    QTextDocument* doc = m_document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // With no target or no layout there is nothing to wait for, so the answer is true.
    if (!target.isValid() || !layout) return true;
    // Deferring needs a timer that can run: background mode and a visible editor. Otherwise all
    // the work falls to ensureLaidOut.
    if (m_background && m_edit->isVisible()) {
        layOutTarget(doc, layout, target);
        const int t = target.blockNumber();
        qint64 stale = 0;
        // Sums the characters that stale ranges cover above t. E.g. ranges 0–9 and 20–29 with t =
        // 25 count blocks 0–9 and 20–24, and the first range starting at or after t ends the walk.
        for (const StaleLayout::Range& r : m_stale.ranges()) {
            if (r.first >= t) break;
            const QTextBlock first = doc->findBlockByNumber(r.first);
            const QTextBlock last = doc->findBlockByNumber(std::min(r.last, t - 1));
            // The position difference plus the last block's length covers blocks first through
            // last, their breaks included.
            stale += last.position() + last.length() - first.position();
            if (stale > kStepBudget) {
                // Past the budget, target becomes the wanted block without lowering one already
                // wanted, and the timer takes over.
                m_wanted = std::max(m_wanted, t);
                schedule();
                return false;
            }
        }
    }
    ensureLaidOut(target);
    return true;
}

void BackgroundLayout::schedule()
{
    // Calling start on an active timer would restart it, so a running one is left alone.
    if (m_background && wantedStale() && !m_timer.isActive()) m_timer.start();
}

void BackgroundLayout::layOutSome()
{
    QTextDocument* doc = m_document();
    // A hidden editor stops the timer; the Show filter reschedules once it appears.
    if (!wantedStale() || !m_edit->isVisible()) {
        m_timer.stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (wantedStale() && clock.elapsed() < kSliceMs) {
        const StaleLayout::Range& r = m_stale.ranges().front();
        // Each pass asks for at most four blocks of the front range, capped at m_wanted, so the
        // clock is checked often; e.g. range 10–50 with m_wanted 12 lays out blocks 10 to 12.
        ensureLaidOut(doc->findBlockByNumber(std::min({r.last, r.first + 3, m_wanted})));
    }
    if (!wantedStale()) {
        m_timer.stop();
        // Everything wanted is laid out, so m_wanted returns to -1: nobody waits any more.
        m_wanted = -1;
    }
    emit laidOutSome();
}
