#pragma once
// The one order of the works tree: a folder's entries, files and folders together, by their names
// with Chinese numerals read as numbers (第二章 before 第十二章, as 第2章 before 第12章), compared as
// Chinese readers expect, case aside; names that compare equal keep a fixed order by their text.
// Whatever lists a folder as the tree shows it sorts through here.
#include <QCollator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Works {
// The name with every run of Chinese numerals written in digits. Numbers too big for 18 digits all
// read as 999999999999999999.
QString sortName(const QString& name);
// The collation the tree sorts sort names with.
const QCollator& treeCollation();

// Sorts items as the tree sorts a folder's entries; nameOf(item) gives an item's name.
template <typename T, typename NameOf> void sortAsTree(std::vector<T>& items, NameOf nameOf)
{
    // Keys made once per name: a folder of thousands of chapters compares each name many times.
    struct Keyed {
        T item;
        QCollatorSortKey key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (T& item : items) {
        const QCollatorSortKey key = treeCollation().sortKey(sortName(nameOf(item)));
        keyed.push_back({std::move(item), key});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&nameOf](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : nameOf(a.item) < nameOf(b.item);
    });
    for (size_t i = 0; i < keyed.size(); ++i) items[i] = std::move(keyed[i].item);
}

// Names sorted as the tree sorts a folder's entries.
void sortAsTree(QStringList& names);
} // namespace Works
