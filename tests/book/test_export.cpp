// Whole-book export from a real shelf on disk, scanned into a tree as the window scans it: the TXT
// bytes in every encoding and line end, the EPUB opened with a zip reader and checked by epubcheck,
// and the failures (cancel, existing target, unreadable chapter, read-only or full disk) that must
// leave no file behind.
#include "book/export.h"
#include "book/exportepub.h"
#include "book/exportoutline.h"
#include "book/exportsettings.h"
#include "settings/config.h"
#include "support/scratchmount.h"
#include "support/testfolder.h"
#include "toolkit/files.h"
#include "works/node.h"
#include "works/shelftree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <zip.h>

#include <sys/stat.h>

namespace {
// Set by main() before QApplication starts; without it the tests that need their own mounts are
// skipped.
bool g_privateMounts = false;

// Skips the running test rather than failing it when the process has no mount namespace of its
// own.
#define REQUIRE_MOUNTS()                                                                                               \
    if (!g_privateMounts) QSKIP("needs the right to mount file systems (run as root with CAP_SYS_ADMIN)")
// Skips with the reason the mount gives when it could not be made.
#define REQUIRE_OK(m)                                                                                                  \
    if (!(m).ok()) QSKIP(qPrintable((m).why()))

// A book as authors keep it: two volumes, chapters in code page 936 and in UTF-8, one character
// beyond code page 936, indentation of both kinds, and a chapter made in the tree but never opened.
void writeBook(const TestFolder& t)
{
    // Code page 936 with CR LF, indented once with ideographic spaces and once with four plain
    // spaces.
    t.write(QStringLiteral("Book/长河/第一卷/第一章.txt"),
            gbk(QStringLiteral("　　天亮了。\r\n    他说：“走吧。”\r\n")));
    // UTF-8 with LF and an empty line, holding a character outside code page 936.
    t.write(QStringLiteral("Book/长河/第一卷/第二章.txt"), QStringLiteral("𠮷字\n\n第二行\n").toUtf8());
    // No final break.
    t.write(QStringLiteral("Book/长河/第三章.txt"), gbk(QStringLiteral("尾声")));
    // A volume with no file of its own; Shelf adds its only chapter in the tree.
    t.mkdir(QStringLiteral("Book/长河/第二卷"));
    // A second book, so that exporting 长河 can be seen to leave it out and the whole shelf to take
    // it in.
    t.write(QStringLiteral("Book/别的书/一.txt"), gbk(QStringLiteral("别的")));
}

// The book exactly as the TXT holds it, with CR LF.
const QString kBookText = QStringLiteral("第一卷\r\n"
                                         "第一章\r\n"
                                         "　　天亮了。\r\n"
                                         "    他说：“走吧。”\r\n"
                                         "\r\n"
                                         "第二章\r\n"
                                         "𠮷字\r\n"
                                         "\r\n"
                                         "第二行\r\n"
                                         "\r\n"
                                         "第二卷\r\n"
                                         "第四章\r\n"
                                         "\r\n"
                                         "第三章\r\n"
                                         "尾声\r\n");

// Loads the Book folder into a tree the way the window does, then adds 第四章 below 第二卷 with a tag
// that points at a file never written.
struct Shelf {
    QTreeWidget tree;
    explicit Shelf(const TestFolder& t)
    {
        LoadShelfTree(&tree, Config(t.app()), t.path(QStringLiteral("Book")));
        // A chapter added in the tree has no file until it is first opened.
        QTreeWidgetItem* volume = node(QStringLiteral("长河\\第二卷"));
        QTreeWidgetItem* fresh = Node::add(&tree, volume, QString(), QStringLiteral("第四章"), Node::Chapter);
        // The tag is the volume's tag and the chapter's name; kBookText shows the chapter exported
        // with its heading and an empty body.
        Node::setTag(fresh, Node::tag(volume) + QStringLiteral("/第四章"));
    }
    // Finds an item by its full path, which joins names with backslashes; nullptr when none
    // matches.
    QTreeWidgetItem* node(const QString& fullPath)
    {
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if (Node::fullPath(*it) == fullPath) return *it;
        return nullptr;
    }
    QList<ExportEntry> book() { return ExportOutline::below(Node::entry(node(QStringLiteral("长河")))); }
};

// Hidden and system files are listed too, so a temporary file left behind by an export would be
// caught; sorting by name makes the lists comparable.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The entries of a zip archive as a zip reader lists them, with the first one's method.
struct ZipListing {
    QStringList names;
    int firstMethod = -1;
    QHash<QString, QByteArray> contents;
};

// ZIP_CHECKCONS makes libzip check the archive's consistency on open. An archive that will not
// open gives an empty listing, so the checks that follow fail rather than crash.
ZipListing readZip(const QString& path)
{
    ZipListing out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) continue;
        const QString name = QString::fromUtf8(st.name);
        out.names << name;
        // Kept for the first entry only: an EPUB's mimetype entry must come first and be stored.
        if (i == 0) out.firstMethod = st.comp_method;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QByteArray bytes(qsizetype(st.size), '\0');
        // An entry's contents are kept only when every byte of it was read.
        if (f && zip_fread(f, bytes.data(), st.size) == zip_int64_t(st.size)) out.contents.insert(name, bytes);
        if (f) zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// The epubcheck command: the Debian package installs a jar that runs where binfmt knows jars,
// else through java.
QStringList epubcheckCommand()
{
    // An empty list makes the EPUB test skip its last check.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("epubcheck"));
    if (found.isEmpty()) return {};
    // The command found may be a link; the file it leads to decides whether it needs java.
    const QString target = QFileInfo(found).canonicalFilePath();
    if (target.endsWith(QLatin1String(".jar"))) {
        const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
        if (java.isEmpty()) return {};
        return {java, QStringLiteral("-jar"), target};
    }
    return {found};
}
} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void outlineFollowsTree();
    void bookPlansLeftOut_data();
    void bookPlansLeftOut();
    void txtBytes_data();
    void txtBytes();
    void epubOpensAndPassesEpubcheck();
    void xmlText_data();
    void xmlText();
    void entryNames_data();
    void entryNames();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void diskFailuresLeaveNothing_data();
    void diskFailuresLeaveNothing();
    void settingsRemembered();
};

// Each entry is written as two spaces per depth and its name, with "/" after a folder, so the
// order and nesting of the outline can be compared as a list.
void TestExport::outlineFollowsTree()
{
    TestFolder t;
    writeBook(t);
    Shelf shelf(t);
    QStringList got;
    for (const ExportEntry& e : shelf.book())
        got << QStringLiteral("%1%2%3").arg(QString(e.depth * 2, u' '), e.name,
                                            e.kind == ExportEntry::Kind::Folder ? QStringLiteral("/") : QString());
    QCOMPARE(got, (QStringList{QStringLiteral("第一卷/"), QStringLiteral("  第一章"), QStringLiteral("  第二章"),
                               QStringLiteral("第二卷/"), QStringLiteral("  第四章"), QStringLiteral("第三章")}));
    // The whole shelf holds every book, each a heading of its own.
    const Node::ShelfEntry works(&shelf.tree);
    const QList<ExportEntry> all = ExportOutline::below(&works);
    // 5 chapters: 一 from 别的书 plus 第一章, 第二章, 第四章 and 第三章 from 长河. 第四章 counts although it has no
    // file.
    QCOMPARE(ExportOutline::chapterCount(all), 5);
    QCOMPARE(all.first().name, QStringLiteral("别的书"));
    QCOMPARE(all.first().kind, ExportEntry::Kind::Folder);
}

// Chosen from the 写作资料 shelf: the book alone gives only its 人物 card; choosing 细纲 gives its volume
// and 楔子; choosing 大纲 gives that chapter alone.
void TestExport::bookPlansLeftOut_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("exported");
    QTest::newRow("the book") << "长河" << QStringList{"人物/", "  林远"};
    QTest::newRow("its 细纲 chosen") << "长河\\细纲" << QStringList{"第一卷/", "  第一章", "楔子"};
    QTest::newRow("its 大纲 chosen") << "长河\\大纲" << QStringList{"大纲"};
}

// A book on the 写作资料 shelf exports its cards, never its 大纲 and 细纲 unless they are what
// the author chose.
void TestExport::bookPlansLeftOut()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, exported);
    TestFolder t;
    t.write(QStringLiteral("Data/长河/人物/林远.txt"), gbk(QStringLiteral("剑客")));
    t.write(QStringLiteral("Data/长河/大纲.txt"), gbk(QStringLiteral("全书大纲")));
    t.write(QStringLiteral("Data/长河/细纲/第一卷/第一章.txt"), gbk(QStringLiteral("计划字数：3000")));
    t.write(QStringLiteral("Data/长河/细纲/楔子.txt"), gbk(QStringLiteral("状态：待写")));
    QTreeWidget tree;
    LoadShelfTree(&tree, Config(t.app()), t.path(QStringLiteral("Data")));
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(&tree); *it && !item; ++it)
        if (Node::fullPath(*it) == chosen) item = *it;
    QVERIFY(item);
    QStringList got;
    for (const ExportEntry& e : ExportOutline::below(Node::entry(item)))
        got << QStringLiteral("%1%2%3").arg(QString(e.depth * 2, u' '), e.name,
                                            e.kind == ExportEntry::Kind::Folder ? QStringLiteral("/") : QString());
    QCOMPARE(got, exported);
}

void TestExport::txtBytes_data()
{
    // The columns hold plain ints, so no metatype has to be declared for the two enums.
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("lineEnd");
    QTest::addColumn<QByteArray>("expected");
    // Spelled without the program's codec: GB18030 agrees with code page 936 on every character
    // here and gives 𠮷 the four bytes a save gives it.
    QStringEncoder gb18030("GB18030");
    const QString crlf = kBookText;
    QString lf = kBookText;
    // The LF rows use the same text with each CR LF turned into LF.
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The UTF-8 byte order mark, which the BOM rows expect before the text.
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("936 CR LF") << int(TextEncoding::Gbk) << int(LineEnd::CrLf) << QByteArray(gb18030.encode(crlf));
    QTest::newRow("936 LF") << int(TextEncoding::Gbk) << int(LineEnd::Lf) << QByteArray(gb18030.encode(lf));
    QTest::newRow("UTF-8 CR LF") << int(TextEncoding::Utf8) << int(LineEnd::CrLf) << crlf.toUtf8();
    QTest::newRow("UTF-8 LF") << int(TextEncoding::Utf8) << int(LineEnd::Lf) << lf.toUtf8();
    QTest::newRow("UTF-8 BOM CR LF") << int(TextEncoding::Utf8Bom) << int(LineEnd::CrLf) << bom + crlf.toUtf8();
    QTest::newRow("UTF-8 BOM LF") << int(TextEncoding::Utf8Bom) << int(LineEnd::Lf) << bom + lf.toUtf8();
}

void TestExport::txtBytes()
{
    QFETCH(int, encoding);
    QFETCH(int, lineEnd);
    QFETCH(QByteArray, expected);
    TestFolder t;
    writeBook(t);
    const QByteArray chapterBefore = t.read(QStringLiteral("Book/长河/第一卷/第一章.txt"));
    Shelf shelf(t);
    ExportOptions options;
    options.txt = {TextEncoding(encoding), LineEnd(lineEnd)};
    const QString target = t.path(QStringLiteral("out/长河.txt"));
    QDir().mkpath(t.path(QStringLiteral("out")));
    // An empty callback: no progress is reported and nothing can cancel.
    const ExportOutcome outcome = BookExport::run(shelf.book(), target, options, {});
    QCOMPARE(int(outcome.status), int(ExportOutcome::Status::Done));
    // Four chapters: 第一章, 第二章, 第四章 and 第三章; volumes are not counted.
    QCOMPARE(outcome.chapters, 4);
    QCOMPARE(t.read(QStringLiteral("out/长河.txt")), expected);
    if (TextEncoding(encoding) == TextEncoding::Gbk)
        QVERIFY(t.read(QStringLiteral("out/长河.txt")).contains(QByteArray("\x95\x34\xB2\x35\xD7\xD6")));
    // The book itself is only read.
    QCOMPARE(t.read(QStringLiteral("Book/长河/第一卷/第一章.txt")), chapterBefore);
    // Exporting the chapter that has no file must not make one.
    QVERIFY(!t.exists(QStringLiteral("Book/长河/第二卷/第四章.txt")));
}

void TestExport::epubOpensAndPassesEpubcheck()
{
    TestFolder t;
    writeBook(t);
    // 第三章 now holds markup characters, both kinds of quote, a control character and a line led by
    // a tab, for the escaping checks below.
    t.write(QStringLiteral("Book/长河/第三章.txt"), gbk(QStringLiteral("<b>A&B</b> \"引\" 'x'\x01\r\n\tTab起头")));
    Shelf shelf(t);
    ExportOptions options;
    options.format = ExportFormat::Epub;
    options.epub.title = QStringLiteral("长河 & <海>");
    options.epub.author = QStringLiteral("青禾");
    options.epub.identifier = BookExport::identifierFor(QStringLiteral("Book\\长河"), options.epub.title);
    const QString target = t.path(QStringLiteral("长河.epub"));
    const ExportOutcome outcome = BookExport::run(shelf.book(), target, options, {});
    QCOMPARE(int(outcome.status), int(ExportOutcome::Status::Done));

    const QByteArray bytes = t.read(QStringLiteral("长河.epub"));
    // The first local header: the mimetype, stored, its name and content at fixed places.
    QVERIFY(bytes.startsWith("PK\x03\x04"));
    // Bytes 8 and 9 of a zip local header hold the compression method; zero means stored.
    QCOMPARE(bytes.mid(8, 2), QByteArray("\0\0", 2));
    // The name starts at offset 30, right after the fixed part of the header, and with no extra
    // field the content follows at once: 8 bytes of name and 20 of content make 28.
    QCOMPARE(bytes.mid(30, 28), QByteArray("mimetypeapplication/epub+zip"));

    const ZipListing zip = readZip(target);
    QCOMPARE(zip.names.value(0), QStringLiteral("mimetype"));
    QCOMPARE(zip.firstMethod, int(ZIP_CM_STORE));
    // Volumes get v pages and chapters c pages, numbered in reading order: 第四章 is c0003 and 第三章
    // c0004, as the table of contents below shows.
    for (const char* name : {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml", "OEBPS/toc.ncx",
                             "OEBPS/title.xhtml", "OEBPS/v0001.xhtml", "OEBPS/c0001.xhtml", "OEBPS/c0004.xhtml"})
        QVERIFY2(zip.names.contains(QLatin1String(name)), name);
    const QString first = QString::fromUtf8(zip.contents.value(QStringLiteral("OEBPS/c0001.xhtml")));
    QVERIFY(first.contains(QStringLiteral("<h2>第一章</h2>")));
    QVERIFY(first.contains(QStringLiteral("<p>　　天亮了。</p>")));
    // Four leading spaces become four no-break spaces, while the ideographic spaces on the line
    // before stay as they are.
    QVERIFY(first.contains(QStringLiteral("<p>\u00A0\u00A0\u00A0\u00A0他说：“走吧。”</p>")));
    const QString second = QString::fromUtf8(zip.contents.value(QStringLiteral("OEBPS/c0002.xhtml")));
    // An empty line becomes a paragraph holding one no-break space, so it keeps its height.
    QVERIFY(second.contains(QStringLiteral("<p>𠮷字</p>\n<p>\u00A0</p>\n<p>第二行</p>")));
    const QString last = QString::fromUtf8(zip.contents.value(QStringLiteral("OEBPS/c0004.xhtml")));
    // All five markup characters are escaped, and the control character becomes U+FFFD.
    QVERIFY2(last.contains(QStringLiteral("<p>&lt;b&gt;A&amp;B&lt;/b&gt; &quot;引&quot; &apos;x&apos;\uFFFD</p>")),
             qPrintable(last));
    QVERIFY(last.contains(QStringLiteral("<p>\u00A0\u00A0\u00A0\u00A0Tab起头</p>")));
    // The table of contents nests chapters under their volumes, in tree order.
    const QString nav = QString::fromUtf8(zip.contents.value(QStringLiteral("OEBPS/nav.xhtml")));
    QVERIFY2(nav.contains(QStringLiteral("<li><a href=\"v0001.xhtml\">第一卷</a>\n<ol>\n"
                                         "<li><a href=\"c0001.xhtml\">第一章</a></li>\n"
                                         "<li><a href=\"c0002.xhtml\">第二章</a></li>\n</ol>\n</li>\n"
                                         "<li><a href=\"v0002.xhtml\">第二卷</a>\n<ol>\n"
                                         "<li><a href=\"c0003.xhtml\">第四章</a></li>\n</ol>\n</li>\n"
                                         "<li><a href=\"c0004.xhtml\">第三章</a></li>\n</ol>")),
             qPrintable(nav));
    const QString opf = QString::fromUtf8(zip.contents.value(QStringLiteral("OEBPS/content.opf")));
    QVERIFY(opf.contains(QStringLiteral("<dc:title>长河 &amp; &lt;海&gt;</dc:title>")));
    QVERIFY(opf.contains(QStringLiteral("<dc:creator>青禾</dc:creator>")));

    const QStringList command = epubcheckCommand();
    if (command.isEmpty()) QSKIP("epubcheck is not installed (Debian package epubcheck); the zip checks above passed");
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(command.first(), command.mid(1) << target);
    // Up to two minutes, since epubcheck starts a Java program.
    QVERIFY(check.waitForFinished(120000));
    const QString report = QString::fromUtf8(check.readAll());
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, qPrintable(report));
    // A warning fails the test as well, not only a non-zero exit.
    QVERIFY2(!report.contains(QLatin1String("WARNING")), qPrintable(report));
}

void TestExport::xmlText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("paragraph");
    QTest::newRow("plain") << QStringLiteral("天亮了。") << QStringLiteral("天亮了。");
    QTest::newRow("markup") << QStringLiteral("a<b>&\"'") << QStringLiteral("a&lt;b&gt;&amp;&quot;&apos;");
    QTest::newRow("four spaces") << QStringLiteral("    起") << QStringLiteral("\u00A0\u00A0\u00A0\u00A0起");
    QTest::newRow("ideographic spaces") << QStringLiteral("　　起") << QStringLiteral("　　起");
    QTest::newRow("inner spaces stay") << QStringLiteral("a  b") << QStringLiteral("a  b");
    QTest::newRow("control") << QStringLiteral("a\x01\x1F b") << QStringLiteral("a\uFFFD\uFFFD b");
    QTest::newRow("pair") << QStringLiteral("𠮷") << QStringLiteral("𠮷");
    // A high surrogate with no low one after it, and below it a low surrogate on its own and
    // U+FFFE, all become U+FFFD.
    QTest::newRow("lone high") << QString(QChar(0xD842)) + u'x' << QStringLiteral("\uFFFDx");
    QTest::newRow("escaped byte") << QString(QChar(0xDC81)) << QStringLiteral("\uFFFD");
    QTest::newRow("not a character") << QString(QChar(0xFFFE)) << QStringLiteral("\uFFFD");
}

void TestExport::xmlText()
{
    QFETCH(QString, line);
    QFETCH(QString, paragraph);
    QCOMPARE(EpubWriter::paragraphText(line), paragraph);
}

// Names with a leading slash, a "..", a "." part, a backslash or an empty part are refused, and so
// is a name holding the chapter's own title.
void TestExport::entryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("chapter") << QStringLiteral("OEBPS/c0001.xhtml") << true;
    QTest::newRow("mimetype") << QStringLiteral("mimetype") << true;
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("parent") << QStringLiteral("OEBPS/../../x") << false;
    QTest::newRow("dot") << QStringLiteral("./x") << false;
    QTest::newRow("backslash") << QStringLiteral("OEBPS\\x") << false;
    QTest::newRow("empty part") << QStringLiteral("OEBPS//x") << false;
    QTest::newRow("author's name") << QStringLiteral("OEBPS/第一章.xhtml") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestExport::entryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(EpubWriter::isSafeEntryName(name), safe);
}

void TestExport::cancelLeavesNothing_data()
{
    QTest::addColumn<int>("format");
    // cancelAt: the progress count at which the callback starts answering no.
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("TXT at the first chapter") << int(ExportFormat::Txt) << 0;
    QTest::newRow("TXT while laying out") << int(ExportFormat::Txt) << 4;
    QTest::newRow("EPUB in the middle") << int(ExportFormat::Epub) << 2;
    QTest::newRow("EPUB while zipping") << int(ExportFormat::Epub) << 4;
}

void TestExport::cancelLeavesNothing()
{
    QFETCH(int, format);
    QFETCH(int, cancelAt);
    TestFolder t;
    writeBook(t);
    Shelf shelf(t);
    QDir().mkpath(t.path(QStringLiteral("out")));
    ExportOptions options;
    options.format = ExportFormat(format);
    options.epub.title = QStringLiteral("长河");
    int calls = 0;
    const ExportOutcome outcome =
        BookExport::run(shelf.book(), t.path(QStringLiteral("out/长河.x")), options, [&](int done, int total) {
            ++calls;
            // Calls with any other total go on. With a total of 6 the export stops once done
            // reaches cancelAt, so cancelAt 0 stops it at the first such call.
            if (total != 6) return true;
            return done < cancelAt;
        });
    // The callback was reached, so the cancel came from it.
    QVERIFY(calls > 0);
    QCOMPARE(int(outcome.status), int(ExportOutcome::Status::Cancelled));
    // Cancelling leaves nothing in out: no finished file and no partial or temporary one.
    QCOMPARE(filesIn(t.path(QStringLiteral("out"))), QStringList());
}

void TestExport::failuresLeaveNothing_data()
{
    // told: text the error must contain, naming the cause or the chapter at fault.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("target exists") << QStringLiteral("exists") << QStringLiteral("已经存在");
    QTest::newRow("chapter too large") << QStringLiteral("large") << QStringLiteral("第一章");
    QTest::newRow("chapter is a FIFO") << QStringLiteral("fifo") << QStringLiteral("第一章");
    QTest::newRow("target folder missing") << QStringLiteral("nofolder") << QStringLiteral("找不到文件夹");
    QTest::newRow("misencoded name") << QStringLiteral("misencoded") << QStringLiteral("UTF-8");
}

void TestExport::failuresLeaveNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);
    TestFolder t;
    writeBook(t);
    QDir().mkpath(t.path(QStringLiteral("out")));
    QString target = t.path(QStringLiteral("out/长河.txt"));
    const QString chapter = t.path(QStringLiteral("Book/长河/第一卷/第一章.txt"));
    // An existing target must stay as it was, content and all.
    if (fault == QLatin1String("exists")) t.write(QStringLiteral("out/长河.txt"), "old");
    // Beyond what the editor opens (a sparse file, so nothing is really written).
    if (fault == QLatin1String("large")) QVERIFY(QFile::resize(chapter, kChapterLimit + 1));
    if (fault == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(chapter));
        // The chapter is replaced by a FIFO, a file that is not a regular one; the error must name
        // the chapter.
        QCOMPARE(::mkfifo(QFile::encodeName(chapter).constData(), 0644), 0);
    }
    if (fault == QLatin1String("nofolder")) target = t.path(QStringLiteral("gone/长河.txt"));
    Shelf shelf(t);
    // Marked after loading, as the tree marks a file it could not read as its encoding; the error
    // must mention UTF-8.
    if (fault == QLatin1String("misencoded"))
        Node::setMisencoded(shelf.node(QStringLiteral("长河\\第一卷\\第一章")), true);
    const ExportOutcome outcome = BookExport::run(shelf.book(), target, ExportOptions{}, {});
    QCOMPARE(int(outcome.status), int(ExportOutcome::Status::Failed));
    QVERIFY2(outcome.error.contains(told), qPrintable(outcome.error));
    const QStringList expected =
        fault == QLatin1String("exists") ? QStringList{QStringLiteral("长河.txt")} : QStringList();
    QCOMPARE(filesIn(t.path(QStringLiteral("out"))), expected);
    if (fault == QLatin1String("exists")) QCOMPARE(t.read(QStringLiteral("out/长河.txt")), QByteArray("old"));
}

void TestExport::diskFailuresLeaveNothing_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("told");
    QTest::newRow("TXT full disk") << int(ExportFormat::Txt) << true << QStringLiteral("磁盘已满");
    QTest::newRow("EPUB full disk") << int(ExportFormat::Epub) << true << QStringLiteral("磁盘已满");
    QTest::newRow("TXT read-only disk") << int(ExportFormat::Txt) << false << QStringLiteral("只读");
    QTest::newRow("EPUB read-only disk") << int(ExportFormat::Epub) << false << QStringLiteral("只读");
}

void TestExport::diskFailuresLeaveNothing()
{
    QFETCH(int, format);
    QFETCH(bool, full);
    QFETCH(QString, told);
    REQUIRE_MOUNTS();
    TestFolder t;
    // A chapter large enough not to fit what is left of the disk.
    QString big;
    // Each line is 12 characters of two bytes in code page 936, up to 5 digits and CR LF: 27 to 31
    // bytes, so 20000 lines take over 540000 bytes, more than twice the 262144 bytes of the
    // scratch disk.
    for (int i = 0; i < 20000; ++i) big += QStringLiteral("长河落日圆，大漠孤烟直。%1\r\n").arg(i);
    t.write(QStringLiteral("Book/长河/第一章.txt"), gbk(big));
    Shelf shelf(t);
    // A 256 KiB file system mounted on out, so the export can run out of room or meet a read-only
    // disk.
    ScratchMount disk(t.path(QStringLiteral("out")), 256 * 1024);
    REQUIRE_OK(disk);
    // Written before the disk is filled or made read-only; it must survive the failed export
    // unchanged.
    t.write(QStringLiteral("out/旧.txt"), "keep");
    if (full) {
        const qint64 filled = fillUp(disk.path() + QStringLiteral("/ballast"));
        // The ballast fills the disk and is then cut by 8 KiB, so some room is left when the
        // export starts writing.
        QVERIFY(QFile::resize(disk.path() + QStringLiteral("/ballast"), filled - 8 * 1024));
    } else {
        QVERIFY(disk.setReadOnly(true));
    }
    // Taken after the ballast is in place, so the check below shows the export added nothing and
    // removed nothing.
    const QStringList before = filesIn(disk.path());
    ExportOptions options;
    options.format = ExportFormat(format);
    options.epub.title = QStringLiteral("长河");
    const ExportOutcome outcome = BookExport::run(ExportOutline::below(Node::entry(shelf.node(QStringLiteral("长河")))),
                                                  disk.path() + QStringLiteral("/长河.out"), options, {});
    QCOMPARE(int(outcome.status), int(ExportOutcome::Status::Failed));
    QVERIFY2(outcome.error.contains(told), qPrintable(outcome.error));
    QCOMPARE(filesIn(disk.path()), before);
    QCOMPARE(t.read(QStringLiteral("out/旧.txt")), QByteArray("keep"));
}

// A fresh folder gives the defaults: TXT, code page 936 and CR LF. What is set is then read back
// by a second ExportSettings made from the same application folder.
void TestExport::settingsRemembered()
{
    TestFolder t;
    writeBook(t);
    const ExportSettings settings(t.app());
    QCOMPARE(int(settings.format()), int(ExportFormat::Txt));
    QCOMPARE(int(settings.txtChoice().encoding), int(TextEncoding::Gbk));
    QCOMPARE(int(settings.txtChoice().lineEnd), int(LineEnd::CrLf));
    settings.setFormat(ExportFormat::Epub);
    settings.setTxtChoice({TextEncoding::Utf8Bom, LineEnd::Lf});
    // A book's key is its folder relative to the application folder, with a backslash.
    const QString key = settings.keyOf(t.path(QStringLiteral("Book/长河")));
    QCOMPARE(key, QStringLiteral("Book\\长河"));
    QVERIFY(!settings.label(key));
    settings.setLabel(key, {QStringLiteral("长河"), QStringLiteral("青禾")});

    const ExportSettings again(t.app());
    QCOMPARE(int(again.format()), int(ExportFormat::Epub));
    QCOMPARE(int(again.txtChoice().encoding), int(TextEncoding::Utf8Bom));
    QCOMPARE(int(again.txtChoice().lineEnd), int(LineEnd::Lf));
    QCOMPARE(again.label(key)->title, QStringLiteral("长河"));
    QCOMPARE(again.label(key)->author, QStringLiteral("青禾"));
    QVERIFY(!again.label(QStringLiteral("Book\\别的书")));
    // lastAuthor() returns the author of the label set last.
    QCOMPARE(again.lastAuthor(), QStringLiteral("青禾"));
    // Kept in the settings file, nothing in the book's folders.
    QVERIFY(Codec::decode(t.read(QStringLiteral("config.ini"))).text.contains(QStringLiteral("Book\\长河=长河")));
    // Only files are listed, so the book's folder holding 第三章.txt alone shows that no settings
    // file was put there.
    QCOMPARE(filesIn(t.path(QStringLiteral("Book/长河"))), QStringList{QStringLiteral("第三章.txt")});
    // The editor's own keys are untouched by another section.
    QCOMPARE(Config(t.app()).ReadConfig(QStringLiteral("格式")), QString());
}

int main(int argc, char** argv)
{
    // Before Qt starts any thread: a mount namespace of our own.
    g_privateMounts = enterPrivateMounts();
    QApplication app(argc, argv);
    TestExport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_export.moc"
