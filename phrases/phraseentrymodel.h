#pragma once
// PhraseEntryModel: the entries of one category as a list model read straight from the phrase
// table, so that showing a category of millions of entries costs no copy of them; the view asks
// only for the rows it paints. The owner tells it of every change it makes to those rows.
#include <QAbstractListModel>
#include <QtGlobal>

class PhraseTable;

class PhraseEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows category typ of table (null: nothing).
    void show(const PhraseTable* table, qint32 typ);
    void clear() { show(nullptr, 0); }
    const PhraseTable* table() const { return m_table; }
    qint32 typ() const { return m_typ; }
    // An entry was added after the last one, or row was removed or changed, in the table.
    void appended();
    void removed(int row);
    void changed(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const PhraseTable* m_table = nullptr;
    qint32 m_typ = 0;
    int m_count = 0; // rows as the view knows them
};
