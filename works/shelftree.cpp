#include "works/shelftree.h"

#include "settings/config.h"
#include "works/node.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>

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

bool scanFolder(QTreeWidget* tree, const Config& config, const QString& path, QTreeWidgetItem* parent, int gen)
{
    QDir dir(path);
    QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const QCollator& order = naturalOrder();
    std::stable_sort(entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        const int c = order.compare(a.fileName(), b.fileName());
        return c != 0 ? c < 0 : a.fileName() < b.fileName();
    });

    const QString last = config.ReadConfig(QStringLiteral("最后打开"));
    const QString prefix = parent ? Node::fullPath(parent) + QLatin1Char('\\') : QString();
    QList<QTreeWidgetItem*> folders;
    for (const QFileInfo& entry : entries) {
        const bool isDir = entry.isDir();
        const QString text = isDir ? entry.fileName() : chapterText(entry.fileName());
        const int image = isDir ? (parent ? Node::Volume : Node::Book) : Node::Chapter;
        QTreeWidgetItem* item =
            Node::add(tree, parent, text == Node::kDraftBox ? Node::kDraftKey : QString(), text, image);
        Node::setTag(item, path + QLatin1Char('/') + text);
        if (isDir) {
            Node::setExpandedImage(item, image + 1);
            folders.append(item);
        } else {
            Node::setSelectedImage(item, Node::ChapterSelected);
        }
        if (!last.isEmpty() && prefix + text == last) tree->setCurrentItem(item);
    }

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (generation(tree) != gen) return false;

    for (QTreeWidgetItem* folder : folders) {
        if (!scanFolder(tree, config, Node::tag(folder), folder, gen)) return false;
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
    scanFolder(tree, config, path, parent, gen);
}
