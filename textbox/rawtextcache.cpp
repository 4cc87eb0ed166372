#include "textbox/rawtextcache.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

void RawTextCache::reset()
{
    ++m_changes;
    m_valid = false;
    m_dirty = false;
    m_raw = QString();
}

// Widens the one changed stretch to hold this change too: before it the copy and the document
// agree, and after it they agree again, shifted.
void RawTextCache::noteChange(const QTextDocument* doc, int pos, int removed, int added)
{
    ++m_changes;
    if (!m_valid) return;
    if (!m_dirty) {
        m_from = m_docEnd = m_copyEnd = pos;
        m_dirty = true;
    }
    const qsizetype agreeFrom = std::max<qsizetype>(m_docEnd, qsizetype(pos) + removed);
    m_copyEnd += agreeFrom - m_docEnd;
    m_docEnd = agreeFrom + added - removed;
    m_from = std::min<qsizetype>(m_from, pos);
    // Counts that do not add up (the document's last break is counted in some signals) leave
    // nothing to patch: read it all again.
    const qsizetype length = doc->characterCount() - 1;
    if (m_from < 0 || m_copyEnd > m_raw.size() || m_docEnd > length || m_from > m_docEnd || m_from > m_copyEnd
        || m_raw.size() - (m_copyEnd - m_from) + (m_docEnd - m_from) != length) {
        m_valid = false;
        m_dirty = false;
        m_raw = QString();
    }
}

const QString& RawTextCache::text(QTextDocument* doc)
{
    if (m_valid && m_dirty) {
        const qsizetype stale = m_copyEnd - m_from;
        const qsizetype fresh = m_docEnd - m_from;
        if (fresh + stale <= m_raw.size() / 4 + 4096) {
            QTextCursor c(doc);
            c.setPosition(int(m_from));
            c.setPosition(int(m_docEnd), QTextCursor::KeepAnchor);
            m_raw.replace(m_from, stale, c.selectedText());
            m_dirty = false;
        } else {
            m_valid = false;
            m_dirty = false;
            m_raw = QString();
        }
    }
    if (!m_valid) {
        m_raw = doc->toRawText();
        m_valid = true;
        m_dirty = false;
    }
    return m_raw;
}

const QString& RawTextCache::without(QTextDocument* doc, const std::vector<int>& blocks)
{
    const QString& raw = text(doc);
    if (blocks.empty()) return raw;
    if (m_withoutStamp != m_changes) {
        m_without = QString();
        m_without.reserve(raw.size() - qsizetype(blocks.size()));
        qsizetype from = 0;
        for (const int n : blocks) {
            const qsizetype at = doc->findBlockByNumber(n).position() - 1;
            m_without.append(QStringView(raw).mid(from, at - from));
            from = at + 1;
        }
        m_without.append(QStringView(raw).mid(from));
        m_withoutStamp = m_changes;
    }
    return m_without;
}
