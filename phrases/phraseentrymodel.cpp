/*
 * Mirrors one category of a PhraseTable and reads each painted row through categoryDat; m_count
 * changes only in show, appended and removed, each wrapped in the matching reset, insert or remove
 * notice.
 */
#include "phrases/phraseentrymodel.h"

#include "phrases/phrasetable.h"

void PhraseEntryModel::show(const PhraseTable* table, qint32 typ)
{
    beginResetModel();
    m_table = table;
    m_typ = typ;
    m_count = table ? table->categoryCount(typ) : 0;
    endResetModel();
}

void PhraseEntryModel::appended()
{
    if (!m_table) return;
    const int count = m_table->categoryCount(m_typ);
    // A table that did not grow yields no insert; for example, a count of 5 against an m_count of
    // 3 announces rows 3 and 4.
    if (count <= m_count) return;
    beginInsertRows(QModelIndex(), m_count, count - 1);
    m_count = count;
    endInsertRows();
}

void PhraseEntryModel::removed(int row)
{
    // A row the view does not know is ignored, so its count never drops twice.
    if (row < 0 || row >= m_count) return;
    beginRemoveRows(QModelIndex(), row, row);
    m_count -= 1;
    endRemoveRows();
}

void PhraseEntryModel::changed(int row)
{
    if (row < 0 || row >= m_count) return;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

int PhraseEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

QVariant PhraseEntryModel::data(const QModelIndex& index, int role) const
{
    if (!m_table || !index.isValid() || index.row() >= m_count) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return m_table->categoryDat(m_typ, index.row());
}
