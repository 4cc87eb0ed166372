// A book-wide change written back to chapters on disk: only the places it meant to change differ,
// byte for byte, whatever the chapter's encoding, its breaks (mixed ones too) and how it ends.
#include "book/bookchange.h"
#include "support/testfolder.h"

#include <QTest>

// Lets the TextEncoding column pass through addColumn and QFETCH.
Q_DECLARE_METATYPE(TextEncoding)

namespace {
// Every 甲 becomes 乙, the way a replace hands a chapter its new text.
ChapterChange everyJia(const Works::ChapterRef& chapter, QString* seen)
{
    // The change ignores the line end it is given. It keeps the text it was handed in *seen,
    // reports one place for each 甲, and returns the text with every 甲 turned into 乙.
    return {chapter, [seen](const QString& text, LineEnd, int* places) -> std::optional<QString> {
                *seen = text;
                *places = int(text.count(u'甲'));
                return QString(text).replace(u'甲', u'乙');
            }};
}
} // namespace

class TestBookChange : public QObject {
    Q_OBJECT
private slots:
    void writesBackOnlyWhatChanged_data();
    void writesBackOnlyWhatChanged();
    void unchangedChapterIsNotWritten();
};

void TestBookChange::writesBackOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("raw"); // the chapter as it is on disk, breaks as they are
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("seen"); // what the change is given: no final break
    QTest::addColumn<QString>("after");

    const QString crlf = QStringLiteral("第一行甲\r\n第二行\r\n");
    QTest::newRow("gbk crlf") << crlf << TextEncoding::Gbk << QStringLiteral("第一行甲\r\n第二行")
                              << QStringLiteral("第一行乙\r\n第二行\r\n");
    QTest::newRow("no final break") << QStringLiteral("甲\n乙甲") << TextEncoding::Gbk << QStringLiteral("甲\n乙甲")
                                    << QStringLiteral("乙\n乙乙");
    QTest::newRow("mixed breaks kept") << QStringLiteral("甲\r\n乙\n丙\r甲\n") << TextEncoding::Gbk
                                       << QStringLiteral("甲\r\n乙\n丙\r甲") << QStringLiteral("乙\r\n乙\n丙\r乙\n");
    // Only the last break is held back from the change: 甲\n\n is handed over as 甲\n, and the break
    // comes back after the changed text.
    QTest::newRow("two breaks at the end")
        << QStringLiteral("甲\n\n") << TextEncoding::Gbk << QStringLiteral("甲\n") << QStringLiteral("乙\n\n");
    // The lines keep LF and the final break stays CR LF, so breaks are written back one by one and
    // not in a single style chosen for the file.
    QTest::newRow("final break of another style") << QStringLiteral("甲\n甲\r\n") << TextEncoding::Utf8Bom
                                                  << QStringLiteral("甲\n甲") << QStringLiteral("乙\n乙\r\n");
    QTest::newRow("utf-16 cr only") << QStringLiteral("甲\r乙\r") << TextEncoding::Utf16Le << QStringLiteral("甲\r乙")
                                    << QStringLiteral("乙\r乙\r");
    QTest::newRow("utf-16 big-endian") << QStringLiteral("𠀀甲\r\n") << TextEncoding::Utf16Be << QStringLiteral("𠀀甲")
                                       << QStringLiteral("𠀀乙\r\n");
}

void TestBookChange::writesBackOnlyWhatChanged()
{
    QFETCH(QString, raw);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, seen);
    QFETCH(QString, after);
    TestFolder folder;
    // The chapter is written in the row's encoding, so each comparison below is byte for byte in
    // that encoding.
    folder.write(QStringLiteral("书/章.txt"), Codec::encode(raw, encoding));
    QString given;
    // The chapter is named by its absolute file path and by its place in the tree, with a
    // backslash between the book and the chapter.
    const ChangeReport report =
        applyChanges({everyJia({folder.path(QStringLiteral("书/章.txt")), QStringLiteral("书\\章")}, &given)}, {}, {});
    QVERIFY2(report.failed.isEmpty(), qPrintable(report.failed.join(u'\n')));
    // given is what the change was handed: the decoded text, its breaks as they are, less the
    // final one.
    QCOMPARE(given, seen);
    QCOMPARE(report.chapters, 1);
    // after re-encoded in the same encoding must match the file exactly, so the bytes around each
    // change stay as they were.
    QCOMPARE(folder.read(QStringLiteral("书/章.txt")), Codec::encode(after, encoding));
}

void TestBookChange::unchangedChapterIsNotWritten()
{
    TestFolder folder;
    const QString path = folder.path(QStringLiteral("书/章.txt"));
    folder.write(QStringLiteral("书/章.txt"), gbk(QStringLiteral("没有要改的\r\n")));
    // With the file read-only, any attempt to write it back would fail and show up in
    // report.failed.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    QString given;
    const ChangeReport report = applyChanges({everyJia({path, QStringLiteral("书\\章")}, &given)}, {}, {});
    QVERIFY(report.failed.isEmpty());
    // Nothing to change means no chapter counted and the bytes left as they were.
    QCOMPARE(report.chapters, 0);
    QCOMPARE(folder.read(QStringLiteral("书/章.txt")), gbk(QStringLiteral("没有要改的\r\n")));
}

QTEST_MAIN(TestBookChange)
#include "test_bookchange.moc"
