// The 字数 beside the works tree are kept by the entries they belong to, not in the tree: what a scan
// fills in, what a rename keeps without counting again, and what a chapter gone from disk and back
// shows.
#include "settings/config.h"
#include "stats/treecounts.h"
#include "support/testfolder.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treeview.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {
qint64 zi(const TreeCounts& counts, const Works::Entry* entry)
{
    return entry ? counts.countsOf(*entry).value_or(ZiCounts{-1, -1}).zi : -2;
}

// The entry shown as fullPath (书\卷\章).
const Works::Entry* entryAt(const TreeView& tree, const QString& fullPath)
{
    const Works::Entry* entry = &tree.shelfEntry();
    for (const QString& name : fullPath.split(QLatin1Char('\\'))) {
        const Works::Entry* next = nullptr;
        for (int i = 0; entry && i < entry->entryCount() && !next; ++i)
            if (entry->entryAt(i)->name() == name) next = entry->entryAt(i);
        entry = next;
    }
    return entry;
}
} // namespace

class TestTreeCounts : public QObject {
    Q_OBJECT
private slots:
    void figuresKeptByEntry();
};

void TestTreeCounts::figuresKeptByEntry()
{
    TestFolder f;
    f.write("Book/长篇/第一卷/第一章.txt", gbk(QStringLiteral("一二三")));
    f.write("Book/长篇/第二章.txt", gbk(QStringLiteral("四五")));
    f.mkdir("Book/短篇");
    const Config config(f.app());
    TreeView tree;
    TreeCounts counts(&tree, nullptr);
    LoadShelfTree(&tree, config, f.path("Book"));
    QTRY_COMPARE(zi(counts, entryAt(tree, QStringLiteral("长篇"))), 5);
    QCOMPARE(zi(counts, entryAt(tree, QStringLiteral("长篇\\第一卷"))), 3);
    QCOMPARE(zi(counts, entryAt(tree, QStringLiteral("短篇"))), 0);
    // The tree shows them.
    QCOMPARE(tree.figureTextOf(Node::item(entryAt(tree, QStringLiteral("长篇\\第二章")))), QStringLiteral("2"));

    // A volume renamed in the tree keeps its figures, without a pass over its chapters.
    QTRY_VERIFY(!counts.isCounting());
    const QString from = f.path("Book/长篇/第一卷"), to = f.path("Book/长篇/上卷");
    QVERIFY(QDir().rename(from, to));
    auto* volume = const_cast<QTreeWidgetItem*>(Node::item(entryAt(tree, QStringLiteral("长篇\\第一卷"))));
    volume->setText(0, QStringLiteral("上卷"));
    Node::setTag(volume, to);
    Node::setTag(volume->child(0), to + QStringLiteral("/第一章"));
    const QSignalSpy passes(&counts, &TreeCounts::filled);
    counts.entryRenamed(from, to, false);
    QTest::qWait(100);
    QCOMPARE(passes.count(), 0);
    QCOMPARE(zi(counts, entryAt(tree, QStringLiteral("长篇\\上卷\\第一章"))), 3);
    QCOMPARE(zi(counts, entryAt(tree, QStringLiteral("长篇\\上卷"))), 3);

    // A chapter gone from disk and written anew is counted anew, not shown as it was.
    QVERIFY(QFile::remove(f.path("Book/长篇/第二章.txt")));
    QVERIFY(RelistChangedFolders(&tree, config, QString()));
    QTRY_COMPARE(zi(counts, entryAt(tree, QStringLiteral("长篇"))), 3);
    QTest::qWait(50); // past the folder time's granularity
    f.write("Book/长篇/第二章.txt", gbk(QStringLiteral("六")));
    QVERIFY(RelistChangedFolders(&tree, config, QString()));
    QTRY_COMPARE(zi(counts, entryAt(tree, QStringLiteral("长篇\\第二章"))), 1);
    QCOMPARE(zi(counts, entryAt(tree, QStringLiteral("长篇"))), 4);
}

QTEST_MAIN(TestTreeCounts)
#include "test_treecounts.moc"
