#include "works/shelftree.h"

#include "settings/config.h"
#include "toolkit/files.h"
#include "works/node.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace {
const char* kScanGeneration = "qh_scanGeneration";

int generation(const QTreeWidget* tree) { return tree->property(kScanGeneration).toInt(); }

// Listings on Linux come in no useful order; authors expect 第2章 before 第10章.
const QCollator& naturalOrder()
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

int chineseDigit(QChar c)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (c == QChar(0x3007)) return 0; // 〇
    if (c == QChar(0x4E24)) return 2; // 两
    return int(digits.indexOf(c));
}

qint64 chineseUnit(QChar c)
{
    switch (c.unicode()) {
    case 0x5341: return 10;        // 十
    case 0x767E: return 100;       // 百
    case 0x5343: return 1000;      // 千
    case 0x4E07: return 10000;     // 万
    case 0x4EBF: return 100000000; // 亿
    default: return 0;
    }
}

// The name with every run of Chinese numerals written in digits, so that 第二章 sorts before 第十二章
// as 第2章 does before 第12章.
QString sortName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        qsizetype j = i;
        bool units = false;
        while (j < name.size() && (chineseDigit(name[j]) >= 0 || chineseUnit(name[j]))) {
            units = units || chineseUnit(name[j]);
            ++j;
        }
        if (j == i) {
            out += name[i++];
            continue;
        }
        if (!units) { // 二〇一三: digit by digit
            for (qsizetype k = i; k < j; ++k) out += QChar(u'0' + chineseDigit(name[k]));
        } else {
            qint64 total = 0, section = 0, number = 0;
            for (qsizetype k = i; k < j; ++k) {
                const int d = chineseDigit(name[k]);
                const qint64 unit = chineseUnit(name[k]);
                if (d >= 0) number = d;
                else if (unit < 10000) {
                    section += (number ? number : 1) * unit;
                    number = 0;
                } else {
                    total = (total + section + number) * unit;
                    section = number = 0;
                }
            }
            out += QString::number(total + section + number);
        }
        i = j;
    }
    return out;
}

// A save interrupted by a crash can leave its temporary file ("章.txt.AyqbsA") beside the chapter it
// was writing; it is not a chapter of its own.
bool isSaveLeftover(const QFileInfo& entry, const QSet<QString>& names)
{
    const QString name = entry.fileName();
    // A chapter whose name leaves no room for that suffix saves through a short name of its own.
    if (!entry.isDir() && isShortTemporaryName(name)) return true;
    if (entry.isDir() || name.size() < 8 || name.at(name.size() - 7) != QLatin1Char('.')) return false;
    for (qsizetype i = name.size() - 6; i < name.size(); ++i)
        if (!name.at(i).isLetterOrNumber() || name.at(i).unicode() > 127) return false;
    return names.contains(name.left(name.size() - 7));
}

// last: the chapter last opened (Config::lastOpened), read once for the whole scan (the settings
// file may be large).
bool scanFolder(QTreeWidget* tree, const QString& last, const QString& path, QTreeWidgetItem* parent, int gen,
                bool* draftKeyTaken)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    struct Entry {
        QString name;
        bool isDir;
        QCollatorSortKey key;
    };
    QSet<QString> names;
    for (const QFileInfo& e : entries) names.insert(e.fileName());
    std::vector<Entry> sorted;
    sorted.reserve(size_t(entries.size()));
    for (const QFileInfo& e : entries)
        if (!isSaveLeftover(e, names)) sorted.push_back({e.fileName(), e.isDir(), naturalOrder().sortKey(sortName(e.fileName()))});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.name < b.name;
    });

    const QString prefix = parent ? Node::fullPath(parent) + QLatin1Char('\\') : QString();
    QList<QTreeWidgetItem*> items;
    QList<QTreeWidgetItem*> folders;
    QTreeWidgetItem* selected = nullptr;
    items.reserve(qsizetype(sorted.size()));
    for (const Entry& entry : sorted) {
        const QString text = entry.isDir ? entry.name : chapterText(entry.name);
        const int image = entry.isDir ? (parent ? Node::Volume : Node::Book) : Node::Chapter;
        QString key;
        // Only one node may carry the draft box's key.
        if (!*draftKeyTaken && text == Node::kDraftBox) {
            key = Node::kDraftKey;
            *draftKeyTaken = true;
        }
        QTreeWidgetItem* item = Node::make(key, text, image, path + QLatin1Char('/') + text,
                                           entry.isDir ? image + 1 : 0, entry.isDir ? 0 : Node::ChapterSelected);
        items.append(item);
        if (entry.isDir) folders.append(item);
        // When several nodes match, the last one added stays selected.
        if (!last.isEmpty() && prefix + text == last) selected = item;
    }
    if (parent) parent->addChildren(items);
    else tree->addTopLevelItems(items);
    if (selected) tree->setCurrentItem(selected);

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (generation(tree) != gen) return false;

    for (QTreeWidgetItem* folder : folders) {
        if (!scanFolder(tree, last, Node::tag(folder), folder, gen, draftKeyTaken)) return false;
    }
    return true;
}
} // namespace

QString chapterText(const QString& fileName) { return fileName.left(qMax(0, fileName.size() - 4)); }

void LoadShelfTree(QTreeWidget* tree, const Config& config, const QString& path, QTreeWidgetItem* parent)
{
    int gen = generation(tree);
    if (!parent) {
        gen += 1;
        tree->setProperty(kScanGeneration, gen);
        tree->clear();
    }
    bool draftKeyTaken = parent && Node::findByKey(tree, Node::kDraftKey);
    const QString last = config.lastOpened();
    scanFolder(tree, last, path, parent, gen, &draftKeyTaken);
}
