// The manuscript controller over a bare text box and timer: loading, saving, auto-save, failures.
#include "editor/manuscript.h"
#include "settings/config.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "textbox/textboxedit.h"
#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"

#include <QDir>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {
// Each test builds one Rig: a chapter folder, a plain editor and timer, scripted prompts, and the
// controller over them. Members are constructed in declaration order, so m is built after the
// folder, edit, timer and prompts it takes, and destroyed before them.
struct Rig {
    TestFolder folder;
    QPlainTextEdit edit;
    QTimer timer;
    ScriptedPrompts prompts;
    Manuscript m{&edit, &timer, prompts, folder.app(), nullptr};
    // Grows by one on each successful call of the draft maker, so its size counts the drafts made
    // and its entries name them.
    QStringList drafts; // paths handed out by the draft maker
    // While this is not empty, every draft request fails with this text.
    QString draftFailure;

    Rig()
    {
        // One second is the interval a fresh rig starts with; askSaveInterval and
        // storedIntervalAtStart expect 1000 whenever nothing valid replaces it.
        timer.setInterval(1000);
        // Every edit of the box reaches changed(), and that is what arms the timer and marks text
        // pending in these tests.
        QObject::connect(&edit, &QPlainTextEdit::textChanged, &m, &Manuscript::changed);
        // Draft names count up from the list's size, so the first draft is 稿件1.txt and the second
        // 稿件2.txt; the draft folder is made each time before a path is handed out.
        m.setDraftMaker([this](QString* error) -> std::optional<QString> {
            if (!draftFailure.isEmpty()) {
                *error = draftFailure;
                return std::nullopt;
            }
            folder.mkdir(QStringLiteral("Book/草稿箱"));
            drafts << folder.path(QStringLiteral("Book/草稿箱/稿件%1.txt").arg(drafts.size() + 1));
            return drafts.constLast();
        });
    }
    // TextBox takes an editor that is not const, hence the cast; the expected strings throughout
    // show its text with every break as CR LF.
    QString text() const { return TextBox(const_cast<QPlainTextEdit*>(&edit)).text(); }
    // Inserts at the end through a text cursor, which emits textChanged as typing would.
    void type(const QString& s)
    {
        QTextCursor c = edit.textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(s);
    }
    // Writes the bytes under Book/书 and returns the full path of the chapter the controller will
    // open.
    QString chapter(const QString& name, const QByteArray& bytes)
    {
        folder.write(QStringLiteral("Book/书/") + name, bytes);
        return folder.path(QStringLiteral("Book/书/") + name);
    }
    // Counts the message boxes the controller showed through the scripted prompts.
    int messages() const { return int(prompts.messages().size()); }
};
} // namespace

// QtTest runs these slots in declaration order, and runs each data-driven slot once per row of its
// _data function.
class TestManuscript : public QObject {
    Q_OBJECT
private slots:
    void savedBytesAreTheFileForm_data();
    void savedBytesAreTheFileForm();
    void realChaptersSaveAsWholeEncodes_data();
    void realChaptersSaveAsWholeEncodes();
    void editsSaveAsTheFileForm_data();
    void editsSaveAsTheFileForm();
    void untouchedLineEndsStay_data();
    void untouchedLineEndsStay();
    void savedTextReadsBackExactly_data();
    void savedTextReadsBackExactly();
    void loadTakesOffOnlyTheSavedBreak_data();
    void loadTakesOffOnlyTheSavedBreak();
    void openedChapterIsNotRewritten();
    void typingArmsTimerAndTickWrites();
    void timerKeepsCountingWhileTyping();
    void encodingIsKept_data();
    void encodingIsKept();
    void missingChapterIsCreatedEmpty();
    void unreadableOpenKeepsText_data();
    void unreadableOpenKeepsText();
    void failedSaveKeepsTextAndRetries_data();
    void failedSaveKeepsTextAndRetries();
    void fullDiskLeavesOldFileWhole_data();
    void fullDiskLeavesOldFileWhole();
    void failedDraftKeepsText();
    void untitledBecomesDraft();
    void emptyTextIsNotAutoSaved();
    void openChapterSavesPendingFirst();
    void openChapterStopsWhenPendingCannotBeSaved();
    void openCommand();
    void closeCommandSavesPendingThenEmpties();
    void exitSavesPendingOrWarnsOnce();
    void intervalFor_data();
    void intervalFor();
    void askSaveInterval_data();
    void askSaveInterval();
    void zeroIntervalTurnsAutoSaveOff();
    void storedIntervalAtStart_data();
    void storedIntervalAtStart();
    void renamedEntryCarriesPath();
    void movedChapterIsFollowed_data();
    void movedChapterIsFollowed();
    void goneChapterIsAskedAbout_data();
    void goneChapterIsAskedAbout();
};

// Every text meets every encoding and every line-end style: ten texts by five encodings by three
// styles give 150 rows.
void TestManuscript::savedBytesAreTheFileForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("lineEnd");
    const QString longLine = QStringLiteral("很长的一行，没有换行。").repeated(2000);
    // The texts cover an empty one, mixed breaks, characters outside code page 936 and the BMP,
    // lone surrogates, the characters QTextDocument uses internally for paragraph, line and frame
    // boundaries, and a line long enough to be shown in pieces.
    const QList<std::pair<const char*, QString>> texts = {
        {"empty", QString()},
        {"lines", QStringLiteral("第一行\r\n第二行\r\n\r\n第四行 with Latin\tand a tab")},
        {"ends with a break", QStringLiteral("结尾\r\n")},
        {"only breaks", QStringLiteral("\r\n\r\n")},
        {"lone LF and CR", QStringLiteral("甲\n乙\r丙\r\n丁")},
        {"beyond code page 936", QStringLiteral("表情😀和𠀀字")},
        {"lone surrogates", QStringLiteral("前") + QChar(0xD800) + QStringLiteral("中") + QChar(0xDC00)},
        {"escaped bytes", QStringLiteral("坏") + QChar(0xDC80 + 0x81) + QChar(0xDC80 + 0xFF) + QStringLiteral("字")},
        {"characters the editor takes for breaks",
         QStringLiteral("段") + QChar(0x2029) + QStringLiteral("落") + QChar(0xFDD0) + QChar(0xFDD1) + QChar(0x2028)},
        {"a line shown in pieces", QStringLiteral("开头\r\n") + longLine + QStringLiteral("\r\n结尾")},
    };
    const QList<std::pair<const char*, TextEncoding>> encodings = {{"936", TextEncoding::Gbk},
                                                                   {"UTF-8", TextEncoding::Utf8},
                                                                   {"UTF-8 BOM", TextEncoding::Utf8Bom},
                                                                   {"UTF-16LE", TextEncoding::Utf16Le},
                                                                   {"UTF-16BE", TextEncoding::Utf16Be}};
    const QList<std::pair<const char*, LineEnd>> lineEnds = {
        {"CR LF", LineEnd::CrLf}, {"LF", LineEnd::Lf}, {"CR", LineEnd::Cr}};
    // addRow builds row names such as "lines, UTF-8, LF" from the three labels.
    for (const auto& [textName, text] : texts)
        for (const auto& [encodingName, encoding] : encodings)
            for (const auto& [lineEndName, lineEnd] : lineEnds)
                QTest::addRow("%s, %s, %s", textName, encodingName, lineEndName)
                    << text << int(encoding) << int(lineEnd);
}

// A save writes the box's text as the file's form of it: every break in the file's style, one more
// at the end, all in the file's encoding, byte for byte.
void TestManuscript::savedBytesAreTheFileForm()
{
    QFETCH(QString, text);
    QFETCH(int, encoding);
    QFETCH(int, lineEnd);
    const auto enc = TextEncoding(encoding);
    const auto style = LineEnd(lineEnd);
    TestFolder folder;
    // TextBoxEdit rather than QPlainTextEdit, so a long line really is split for display and the
    // save must join its pieces back together.
    TextBoxEdit edit; // the program's editor, which shows a very long line in pieces
    QTimer timer;
    ScriptedPrompts prompts;
    Manuscript m{&edit, &timer, prompts, folder.app(), nullptr};
    const QString br = Codec::lineBreak(style).toString();
    // The seed file holds two lines in the chosen style with a final break, so load can detect
    // both the encoding and the style, as the next two checks confirm.
    folder.write(QStringLiteral("Book/书/章.txt"),
                 Codec::encode(QStringLiteral("甲") + br + QStringLiteral("乙") + br, enc));
    QVERIFY(m.load(folder.path(QStringLiteral("Book/书/章.txt"))));
    QCOMPARE(m.encoding(), enc);
    QCOMPARE(m.lineEnd(), style);
    TextBox box(&edit);
    box.setText(text);
    // Makes sure the long text really is shown in pieces, so that row tests the joining and cannot
    // pass trivially.
    if (text.size() > TextBox::kLongLine) QVERIFY(box.pieceBreaks() > 0);
    QVERIFY(m.save());
    // Expected bytes are every break turned into the file's style, one more break appended, then
    // the whole encoded; for example "结尾\r\n" in UTF-8 with LF becomes "结尾\n\n".
    QCOMPARE(folder.read(QStringLiteral("Book/书/章.txt")), Codec::encode(Codec::withLineEnds(text, style) + br, enc));
}

void TestManuscript::realChaptersSaveAsWholeEncodes_data()
{
    QTest::addColumn<QString>("chapter");
    // The book of manuscripts in the forms authors' files really take, made by the shared script.
    const QString script = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    // Without the script named by QH_MANUSCRIPTS_MAKE the test is skipped instead of failing.
    if (!QFileInfo::exists(script)) QSKIP("the script that makes the book of real manuscripts is not here");
    // Static, so the generated files outlive this data function and still exist while each row of
    // the test runs.
    static QTemporaryDir book;
    // The script must exit with 0 after writing its Book folder into the temporary directory.
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {script, book.path()}), 0);
    // Every .txt file below Book becomes one row, named by its path relative to the temporary
    // directory.
    QDirIterator it(book.path() + QStringLiteral("/Book"), {QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int n = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::addRow("%s", qPrintable(QDir(book.path()).relativeFilePath(path))) << path;
        ++n;
    }
    // Fewer than ten chapters would be too small a book to test against.
    QVERIFY(n >= 10);
}

// Each chapter of the book, opened and saved after edits at its end, start and middle, a break, a
// deletion across lines: every save writes what encoding the whole text would give, byte for byte,
// though a save after the first encodes only the lines that changed; a chapter with mixed breaks or
// none at its end gives back the text in the box.
void TestManuscript::realChaptersSaveAsWholeEncodes()
{
    QFETCH(QString, chapter);
    TestFolder folder;
    TextBoxEdit edit;
    QTimer timer;
    ScriptedPrompts prompts;
    Manuscript m{&edit, &timer, prompts, folder.app(), nullptr};
    TextBox box(&edit);
    const QString name = QStringLiteral("Book/书/章.txt");
    QFile original(chapter);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    folder.write(name, originalBytes);
    QVERIFY(m.load(folder.path(name)));
    // A file whose breaks are all of one kind, with a final one, is what encoding the whole text gives.
    const bool uniform = ChapterFile::encode(box.text(), m.encoding(), m.lineEnd()) == originalBytes;
    // The edits are applied one after another to the same text, each followed by a save, so every
    // later save builds on what the earlier ones wrote.
    const QList<std::pair<const char*, std::function<void()>>> edits = {
        {"nothing", [] {}},
        {"typed at the end", [&] { box.setSelStart(box.length()), box.setSelText(QStringLiteral("尾巴")); }},
        {"typed at the start", [&] { box.setSelStart(0), box.setSelText(QStringLiteral("“开")); }},
        {"a break in the middle", [&] { box.setSelStart(box.length() / 2), box.setSelText(QStringLiteral("\r\n")); }},
        {"beyond the BMP in the middle",
         [&] { box.setSelStart(box.length() / 3), box.setSelText(QString::fromUcs4(U"\U00020000")); }},
        {"a stretch across lines taken away",
         [&] { box.select(box.length() / 4, box.length() / 4), box.setSelText({}); }},
        {"everything taken away", [&] { box.select(0, box.length()), box.setSelText(QStringLiteral("新")); }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        QVERIFY2(m.save(), what);
        const QByteArray saved = folder.read(name);
        // A uniform chapter must equal a fresh encode of the whole box after each save. Otherwise
        // the saved bytes are decoded, every break is turned into CR LF, and the result is
        // compared with the box, because mixed breaks or a missing final break keep their own form
        // and cannot match a whole encode.
        if (uniform) QVERIFY2(saved == ChapterFile::encode(box.text(), m.encoding(), m.lineEnd()), what);
        else
            QVERIFY2(Codec::withLineEnds(ChapterFile::decodeAs(saved, m.encoding()).text, LineEnd::CrLf) == box.text(),
                     what);
        // The save command writes an empty chapter as one break.
        if (qstrcmp(what, "nothing") == 0 && !box.text().isEmpty()) QVERIFY(saved == originalBytes);
    }
}

void TestManuscript::untouchedLineEndsStay_data()
{
    // The bytes on disk before loading.
    QTest::addColumn<QByteArray>("file");
    // Edits in the box's offsets (a break counts two), made one after another before one save.
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QStringList>("inserted");
    // The exact bytes that the single save after all the edits must write.
    QTest::addColumn<QByteArray>("saved");
    // Breaks CR, CR LF, CR LF, CR, CR and a final CR LF: three of each, and a tie goes to CR LF.
    const QByteArray mixed = gbk(QStringLiteral("第一行\r\r\n第二行\r\n第三行\r第四行\r\r\n"));
    // Offset 3 is just after 第一行, so the letter joins that line and all six breaks keep their
    // kinds.
    QTest::newRow("a letter in the first line")
        << mixed << QList<int>{3} << QList<int>{0} << QStringList{QStringLiteral("字")}
        << gbk(QStringLiteral("第一行字\r\r\n第二行\r\n第三行\r第四行\r\r\n"));
    // In the box the text reads 第一行, a break, an empty line, a break, then 第二行 at offsets 7 to 10.
    // Offset 10 is after 第二行, and the typed break is written as CR LF because that kind wins the
    // tie.
    QTest::newRow("a break typed: the most common kind")
        << mixed << QList<int>{10} << QList<int>{0} << QStringList{QStringLiteral("\r\n")}
        << gbk(QStringLiteral("第一行\r\r\n第二行\r\n\r\n第三行\r第四行\r\r\n"));
    // The break at 9 splits 第二行 and pushes later offsets on by two, so 22 falls just after 第四行,
    // which ended at 20 before the first edit.
    QTest::newRow("a break inside a line, a letter two lines on")
        << mixed << QList<int>{9, 22} << QList<int>{0, 0} << QStringList{QStringLiteral("\r\n"), QStringLiteral("字")}
        << gbk(QStringLiteral("第一行\r\r\n第二\r\n行\r\n第三行\r第四行字\r\r\n"));
    // Taking two characters at offset 10 removes the CR LF after 第二行, while the CR after 第三行 stays
    // a CR.
    QTest::newRow("two lines joined") << mixed << QList<int>{10} << QList<int>{2} << QStringList{QString()}
                                      << gbk(QStringLiteral("第一行\r\r\n第二行第三行\r第四行\r\r\n"));
    // Offsets 2, 9, 14 and 19 are the 行 of each line; replacing each with 列 changes every line and
    // no break.
    QTest::newRow("every line changed, as a replace does")
        << mixed << QList<int>{2, 9, 14, 19} << QList<int>{1, 1, 1, 1}
        << QStringList{QStringLiteral("列"), QStringLiteral("列"), QStringLiteral("列"), QStringLiteral("列")}
        << gbk(QStringLiteral("第一列\r\r\n第二列\r\n第三列\r第四列\r\r\n"));
    // The breaks here are CR, CR, CR LF and a final CR, so CR is the most common and the break
    // typed after 一 is written as CR.
    QTest::newRow("a break typed where CR is the most common")
        << gbk(QStringLiteral("一\r二\r三\r\n四\r")) << QList<int>{1} << QList<int>{0}
        << QStringList{QStringLiteral("\r\n")} << gbk(QStringLiteral("一\r\r二\r三\r\n四\r"));
    // Two lines with no final break: in the box 一 is at 0, the break at 1 to 3, and 二 at 3.
    const QByteArray open = gbk(QStringLiteral("一\r\n二"));
    QTest::newRow("no final break, a letter at the start")
        << open << QList<int>{0} << QList<int>{0} << QStringList{QStringLiteral("字")}
        << gbk(QStringLiteral("字一\r\n二"));
    // Offset 4 is after 二; the chapter still ends without a break.
    QTest::newRow("no final break, a letter at the end")
        << open << QList<int>{4} << QList<int>{0} << QStringList{QStringLiteral("字")}
        << gbk(QStringLiteral("一\r\n二字"));
    // A text that ends in an empty line reads back so only with a break after it.
    QTest::newRow("no final break, a break typed at the end")
        << open << QList<int>{4} << QList<int>{0} << QStringList{QStringLiteral("\r\n")}
        << gbk(QStringLiteral("一\r\n二\r\n\r\n"));
    // Taking the one character at 3 empties the last line, which is then written with a break
    // after it, as in the row above.
    QTest::newRow("no final break, the last line emptied")
        << open << QList<int>{3} << QList<int>{1} << QStringList{QString()} << gbk(QStringLiteral("一\r\n\r\n"));
    // An empty file loads as 936 with CR LF, so its first save writes the text followed by one CR
    // LF.
    QTest::newRow("an empty chapter gets its break")
        << QByteArray() << QList<int>{0} << QList<int>{0} << QStringList{QStringLiteral("字")}
        << gbk(QStringLiteral("字\r\n"));
    // A UTF-16LE file with a BOM, one LF and one CR LF break, and no final break; a letter typed
    // at the start leaves all of that as it was.
    QTest::newRow("UTF-16 with mixed breaks and none at the end")
        << QByteArray("\xFF\xFE", 2) + QByteArray("a\0\n\0b\0\r\0\n\0c\0", 12) << QList<int>{0} << QList<int>{0}
        << QStringList{QStringLiteral("x")} << QByteArray("\xFF\xFE", 2) + QByteArray("x\0a\0\n\0b\0\r\0\n\0c\0", 14);
}

// Each line end the edits did not touch is written as the file had it; a typed break takes the
// chapter's most common kind; a chapter without a final break keeps it so.
void TestManuscript::untouchedLineEndsStay()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, at);
    QFETCH(QList<int>, removed);
    QFETCH(QStringList, inserted);
    QFETCH(QByteArray, saved);
    Rig r;
    TextBox box(&r.edit);
    const QString path = r.chapter(QStringLiteral("章.txt"), file);
    // openChapter loads the file and sets the path, so the later tick writes to this file.
    QVERIFY(r.m.openChapter(path));
    // A save before the edits too: what the next one keeps must not show through.
    QVERIFY(r.m.save());
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")).toHex(' '),
             (file.isEmpty() ? QByteArray("\r\n") : file).toHex(' '));
    for (qsizetype i = 0; i < at.size(); ++i) {
        box.select(at[i], removed[i]);
        box.setSelText(inserted[i]);
    }
    // tick runs the auto-save of the pending edits.
    r.m.tick();
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")).toHex(' '), saved.toHex(' '));
    // And when the first save after loading is the one with the edits.
    Rig fresh;
    TextBox freshBox(&fresh.edit);
    QVERIFY(fresh.m.openChapter(fresh.chapter(QStringLiteral("章.txt"), file)));
    for (qsizetype i = 0; i < at.size(); ++i) {
        freshBox.select(at[i], removed[i]);
        freshBox.setSelText(inserted[i]);
    }
    fresh.m.tick();
    QCOMPARE(fresh.folder.read(QStringLiteral("Book/书/章.txt")).toHex(' '), saved.toHex(' '));
    // Read again, the file shows the text the box had.
    const QString shown = fresh.text();
    // Loading the saved bytes again must show exactly the text the box held.
    QVERIFY(fresh.m.load(fresh.m.path()));
    QCOMPARE(fresh.text(), shown);
}

// Each of the five encodings is paired with one line-end style, not with all three.
void TestManuscript::editsSaveAsTheFileForm_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("lineEnd");
    QTest::newRow("936, CR LF") << int(TextEncoding::Gbk) << int(LineEnd::CrLf);
    QTest::newRow("936, LF") << int(TextEncoding::Gbk) << int(LineEnd::Lf);
    QTest::newRow("UTF-8, CR") << int(TextEncoding::Utf8) << int(LineEnd::Cr);
    QTest::newRow("UTF-8 BOM, CR LF") << int(TextEncoding::Utf8Bom) << int(LineEnd::CrLf);
    QTest::newRow("UTF-16LE, LF") << int(TextEncoding::Utf16Le) << int(LineEnd::Lf);
    QTest::newRow("UTF-16BE, CR LF") << int(TextEncoding::Utf16Be) << int(LineEnd::CrLf);
}

// Saves after edits anywhere in a long text, one after another, each write the whole text's file
// form: what a save keeps from the one before never shows through.
void TestManuscript::editsSaveAsTheFileForm()
{
    QFETCH(int, encoding);
    QFETCH(int, lineEnd);
    const auto enc = TextEncoding(encoding);
    const auto style = LineEnd(lineEnd);
    TestFolder folder;
    TextBoxEdit edit;
    QTimer timer;
    ScriptedPrompts prompts;
    Manuscript m{&edit, &timer, prompts, folder.app(), nullptr};
    TextBox box(&edit);
    const QString br = Codec::lineBreak(style).toString();
    QString text;
    // 300 lines, each ending in the chosen break, so the file has a final break and a single
    // style.
    for (int i = 0; i < 300; ++i) text += QStringLiteral("第%1行，春风又绿江南岸，明月何时照我还。").arg(i) + br;
    const QString chapter = QStringLiteral("Book/书/章.txt");
    folder.write(chapter, Codec::encode(text, enc));
    QVERIFY(m.load(folder.path(chapter)));
    QCOMPARE(m.encoding(), enc);
    QCOMPARE(m.lineEnd(), style);
    // Taken once before any edit, so later steps use a fixed offset while the text around it keeps
    // changing.
    const qint64 middle = box.length() / 2;
    // Applied in order to the same text: "taken back" undoes the insertion just before it, and
    // "typed into nothing" types into the box the step before emptied.
    const QList<std::pair<const char*, std::function<void()>>> edits = {
        {"nothing", [] {}},
        {"typed at the end", [&] { box.setSelStart(box.length()), box.setSelText(QStringLiteral("尾巴")); }},
        {"typed at the start", [&] { box.setSelStart(0), box.setSelText(QStringLiteral("开头")); }},
        {"a break in the middle", [&] { box.setSelStart(middle), box.setSelText(QStringLiteral("\r\n")); }},
        {"two lines joined", [&] { box.select(box.find(QStringLiteral("\r\n"), middle + 10), 2), box.setSelText({}); }},
        {"lines replaced by lines",
         [&] { box.select(middle - 100, 300), box.setSelText(QStringLiteral("新的\r\n两行\r\n")); }},
        {"a character the editor takes for a break",
         [&] { box.setSelStart(middle), box.setSelText(QString(QChar(0x2029))); }},
        {"that character gone", [&] { box.select(middle, 1), box.setSelText({}); }},
        {"beyond code page 936 and a lone surrogate",
         [&] { box.setSelStart(3), box.setSelText(QStringLiteral("😀") + QChar(0xD800)); }},
        {"a very long line", [&] { box.setSelStart(middle), box.setSelText(QStringLiteral("长").repeated(20000)); }},
        {"typed inside it", [&] { box.setSelStart(middle + 9000), box.setSelText(QStringLiteral("插")); }},
        {"taken back", [&] { box.undo(); }},
        {"the last line emptied", [&] { box.select(box.length() - 10, 10), box.setSelText({}); }},
        {"everything deleted", [&] { box.setText({}); }},
        {"typed into nothing", [&] { box.setSelText(QStringLiteral("新")); }},
    };
    // Here and there, a save after each.
    QList<std::pair<const char*, std::function<void()>>> steps;
    // Eleven steps type at 1/12 up to 11/12 of the current length; i is captured by value because
    // the lambdas run after the loop has ended.
    for (int i = 1; i < 12; ++i)
        steps.append({"typed here and there", [&box, i] {
                          box.setSelStart(box.length() * i / 12);
                          box.setSelText(QStringLiteral("字"));
                      }});
    // The scattered typing comes first, then the named edits, and last the deletion of the first
    // line.
    steps += edits;
    steps.append({"the first line deleted",
                  [&box] { box.select(0, box.find(QStringLiteral("\r\n")) + 2), box.setSelText({}); }});
    for (const auto& [what, step] : steps) {
        step();
        QVERIFY2(m.save(), what);
        // Whatever a save kept from the one before, the file must equal the whole text encoded,
        // with breaks in the file's style and one final break.
        QVERIFY2(folder.read(chapter) == Codec::encode(Codec::withLineEnds(box.text(), style) + br, enc), what);
    }
}

void TestManuscript::savedTextReadsBackExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << QStringLiteral("春眠不觉晓");
    QTest::newRow("lines") << QStringLiteral("第一行\r\n第二行\r\n第三行");
    QTest::newRow("ends with a break") << QStringLiteral("结尾有空行\r\n");
    QTest::newRow("only breaks") << QStringLiteral("\r\n\r\n");
    QTest::newRow("beyond code page 936") << QStringLiteral("表情😀和𠀀字");
}

void TestManuscript::savedTextReadsBackExactly()
{
    QFETCH(QString, text);
    Rig r;
    // An empty file loads as 936 with CR LF, so the expected bytes are the GBK encoding of the
    // text plus CR LF.
    const QString path = r.chapter(QStringLiteral("章.txt"), QByteArray());
    QVERIFY(r.m.load(path));
    TextBox(&r.edit).setText(text);
    QVERIFY(r.m.save());
    const QByteArray first = r.folder.read(QStringLiteral("Book/书/章.txt"));
    // The first save appends one CR LF, so "\r\n\r\n", for instance, is written as three breaks.
    QCOMPARE(first, Codec::encodeGbk(text + QStringLiteral("\r\n")));
    // Open and save again and again: nothing grows.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(r.m.load(path));
        QCOMPARE(r.text(), text);
        QVERIFY(r.m.save());
        QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), first);
    }
}

void TestManuscript::loadTakesOffOnlyTheSavedBreak_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("no break") << gbk(QStringLiteral("正文")) << QStringLiteral("正文");
    QTest::newRow("saved break") << gbk(QStringLiteral("正文\r\n")) << QStringLiteral("正文");
    // Only the one break a save appends is taken off; the second stays in the text.
    QTest::newRow("two breaks") << gbk(QStringLiteral("正文\r\n\r\n")) << QStringLiteral("正文\r\n");
    // The break a save appends takes the file's own form.
    QTest::newRow("LF file") << gbk(QStringLiteral("正文\n")) << QStringLiteral("正文");
    // The remaining LF shows in the box as CR LF, the box's form for every break.
    QTest::newRow("two LFs") << gbk(QStringLiteral("正文\n\n")) << QStringLiteral("正文\r\n");
    QTest::newRow("CR file") << gbk(QStringLiteral("正文\r")) << QStringLiteral("正文");
    // The final LF is taken off even though the file's other breaks are CR LF.
    QTest::newRow("lone LF after CR LF lines")
        << gbk(QStringLiteral("甲\r\n乙\r\n正文\n")) << QStringLiteral("甲\r\n乙\r\n正文");
    QTest::newRow("empty file") << QByteArray() << QString();
    // A file holding only the break loads as an empty text.
    QTest::newRow("only the break") << QByteArray("\r\n") << QString();
}

void TestManuscript::loadTakesOffOnlyTheSavedBreak()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Rig r;
    QVERIFY(r.m.load(r.chapter(QStringLiteral("章.txt"), bytes)));
    QCOMPARE(r.text(), text);
    // Loading by itself leaves nothing pending.
    QVERIFY(!r.m.isPending());
}

void TestManuscript::openedChapterIsNotRewritten()
{
    Rig r;
    // A file with no final break: a save would add one, so any write at all would show in the
    // bytes and in the modification time.
    const QByteArray bytes = gbk(QStringLiteral("没有结尾换行的旧文件"));
    const QString path = r.chapter(QStringLiteral("章.txt"), bytes);
    const QDateTime before = QFileInfo(path).lastModified();
    QVERIFY(r.m.openChapter(path));
    QCOMPARE(r.m.path(), path);
    // Loading arms the timer like any change; its tick finds nothing to save.
    QVERIFY(r.timer.isActive());
    // The tick stops the timer and writes nothing, since the loaded text is not pending.
    r.m.tick();
    QVERIFY(!r.timer.isActive());
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), bytes);
    // An unchanged modification time shows the file was not even rewritten with the same bytes.
    QCOMPARE(QFileInfo(path).lastModified(), before);
    // Neither flush nor flushForExit writes a text that has not changed.
    QVERIFY(r.m.flush());
    QVERIFY(r.m.flushForExit());
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), bytes);
}

void TestManuscript::typingArmsTimerAndTickWrites()
{
    Rig r;
    const QString path = r.chapter(QStringLiteral("章.txt"), gbk(QStringLiteral("开头\r\n")));
    QVERIFY(r.m.openChapter(path));
    // This first tick clears the timer that loading armed, so the next isActive shows what the
    // typing did.
    r.m.tick();
    QVERIFY(!r.timer.isActive());
    r.type(QStringLiteral("，接着写"));
    QVERIFY(r.timer.isActive());
    QVERIFY(r.m.isPending());
    r.m.tick();
    QVERIFY(!r.timer.isActive());
    QVERIFY(!r.m.isPending());
    // The typed text joins the first line and the final break is written back.
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("开头，接着写\r\n")));
    QCOMPARE(r.messages(), 0);
}

void TestManuscript::timerKeepsCountingWhileTyping()
{
    Rig r;
    // A one-minute interval, so the timer cannot fire during the 30 ms wait.
    r.timer.setInterval(60000);
    QVERIFY(r.m.load(r.chapter(QStringLiteral("章.txt"), QByteArray())));
    // Loading armed the timer; stopping it lets the first typed character start the countdown
    // measured next.
    r.timer.stop();
    r.type(QStringLiteral("一"));
    // Milliseconds left just after the first change.
    const int left = r.timer.remainingTime();
    QTest::qWait(30);
    r.type(QStringLiteral("二"));
    // Later changes do not restart the countdown.
    QVERIFY(r.timer.remainingTime() < left);
}

void TestManuscript::encodingIsKept_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<int>("encoding");
    QTest::newRow("UTF-8") << QByteArray() << int(TextEncoding::Utf8);
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") << int(TextEncoding::Utf8Bom);
}

void TestManuscript::encodingIsKept()
{
    QFETCH(QByteArray, bom);
    QFETCH(int, encoding);
    Rig r;
    // The file holds 你好 and a CR LF break in UTF-8, with or without the three-byte BOM.
    const QString path = r.chapter(QStringLiteral("章.txt"), bom + QStringLiteral("你好\r\n").toUtf8());
    QVERIFY(r.m.openChapter(path));
    QCOMPARE(int(r.m.encoding()), encoding);
    QCOMPARE(r.text(), QStringLiteral("你好"));
    r.type(QStringLiteral("，世界"));
    r.m.tick();
    // Saved in the form it was read in: the BOM only if it was there, UTF-8, CR LF.
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), bom + QStringLiteral("你好，世界\r\n").toUtf8());
    // The next chapter starts over from what its own file holds.
    QVERIFY(r.m.openChapter(r.chapter(QStringLiteral("旧.txt"), gbk(QStringLiteral("旧章")))));
    // A GBK file opened next is GBK; the previous chapter's UTF-8 does not carry over.
    QCOMPARE(r.m.encoding(), TextEncoding::Gbk);
}

void TestManuscript::missingChapterIsCreatedEmpty()
{
    Rig r;
    // The folder exists but the file does not.
    r.folder.mkdir(QStringLiteral("Book/书"));
    // Text already in the box, which the load must replace.
    TextBox(&r.edit).setText(QStringLiteral("旧的文字"));
    const QString path = r.folder.path(QStringLiteral("Book/书/第1章.txt"));
    // Loading a missing chapter makes an empty file at the path and empties the box.
    QVERIFY(r.m.load(path));
    QVERIFY(r.folder.exists(QStringLiteral("Book/书/第1章.txt")));
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/第1章.txt")), QByteArray());
    QCOMPARE(r.text(), QString());
    QCOMPARE(r.m.path(), path);
}

void TestManuscript::unreadableOpenKeepsText_data()
{
    QTest::addColumn<QString>("relative");
    // Each path names something the load must refuse: a folder, a file under a missing folder, a
    // 300-character name, a 5000-character folder name.
    QTest::newRow("a folder") << QStringLiteral("Book/书");
    QTest::newRow("in a missing folder") << QStringLiteral("Book/没有/章.txt");
    QTest::newRow("name too long") << QStringLiteral("Book/书/") + QString(300, QLatin1Char('x'))
                                          + QStringLiteral(".txt");
    QTest::newRow("path too long") << QStringLiteral("Book/") + QString(5000, QLatin1Char('y'))
                                          + QStringLiteral("/章.txt");
}

void TestManuscript::unreadableOpenKeepsText()
{
    QFETCH(QString, relative);
    Rig r;
    // An open chapter with unsaved typing, which the failed load must not disturb.
    const QString open = r.chapter(QStringLiteral("开着的.txt"), gbk(QStringLiteral("原文\r\n")));
    QVERIFY(r.m.openChapter(open));
    r.type(QStringLiteral("新写的"));
    // The failed load keeps the box text, the path and the pending state, and shows one error
    // saying the text in the box did not change.
    QVERIFY(!r.m.load(r.folder.path(relative)));
    QCOMPARE(r.text(), QStringLiteral("原文新写的"));
    QCOMPARE(r.m.path(), open);
    QVERIFY(r.m.isPending());
    QCOMPARE(r.messages(), 1);
    QCOMPARE(r.prompts.messages().constFirst().title, QStringLiteral("错误提示"));
    QVERIFY(r.prompts.messages().constFirst().text.contains(QStringLiteral("文本框里的文字没有改变")));
    // The pending text still goes to the chapter that stayed open.
    r.m.tick();
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/开着的.txt")), gbk(QStringLiteral("原文新写的\r\n")));
}

void TestManuscript::failedSaveKeepsTextAndRetries_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder gone") << QStringLiteral("folder gone");
    QTest::newRow("a folder in the way") << QStringLiteral("folder in the way");
    QTest::newRow("name too long") << QStringLiteral("name too long");
}

void TestManuscript::failedSaveKeepsTextAndRetries()
{
    QFETCH(QString, how);
    Rig r;
    QString path = r.chapter(QStringLiteral("章.txt"), gbk(QStringLiteral("原文\r\n")));
    QVERIFY(r.m.openChapter(path));
    // The chapter's folder is replaced by a file, so neither the chapter nor its folder can be
    // made; the answer 0 to the question about the gone chapter picks its old place.
    if (how == QLatin1String("folder gone")) {
        // The author chooses to save where the chapter was, but its folder cannot be made again.
        QVERIFY(QDir(r.folder.path(QStringLiteral("Book/书"))).removeRecursively());
        r.folder.write(QStringLiteral("Book/书"), "a file where the folder was");
        r.prompts.choiceAnswers = {0};
    } else if (how == QLatin1String("folder in the way")) {
        // A folder now stands at the chapter's own path.
        QFile::remove(path);
        r.folder.mkdir(QStringLiteral("Book/书/章.txt"));
    } else {
        // A 300-character name; entryRenamed with true moves the open chapter's path there as if
        // the file had been renamed.
        path = r.folder.path(QStringLiteral("Book/书/") + QString(300, QLatin1Char('z')) + QStringLiteral(".txt"));
        r.m.entryRenamed(r.folder.path(QStringLiteral("Book/书/章.txt")), path, true);
        QCOMPARE(r.m.path(), path);
    }
    r.type(QStringLiteral("，新写的"));
    // The save in this tick fails: the text, the pending state and the timer remain, and one
    // critical message names the path with native separators.
    r.m.tick();
    QCOMPARE(r.text(), QStringLiteral("原文，新写的"));
    QVERIFY(r.m.isPending());
    QVERIFY(r.timer.isActive());
    QCOMPARE(r.messages(), 1);
    const auto told = r.prompts.messages().constFirst();
    QCOMPARE(told.title, QStringLiteral("错误提示"));
    QCOMPARE(told.icon, MsgIcon::Critical);
    QVERIFY(told.text.contains(QStringLiteral("没有保存")));
    QVERIFY(told.text.contains(QDir::toNativeSeparators(path)));
    // Told once: further ticks and changes try again quietly.
    r.m.tick();
    r.type(QStringLiteral("。"));
    r.m.tick();
    QCOMPARE(r.messages(), 1);
    QVERIFY(r.timer.isActive());
    // The command the author gives is answered every time.
    QVERIFY(!r.m.save());
    QCOMPARE(r.messages(), 2);
    // Nothing was written at the path: no file is there.
    QVERIFY(!QFileInfo(path).isFile());

    // Once the file can be written again, the next tick saves everything.
    if (how == QLatin1String("folder gone")) {
        // The blocking file goes and the folder is made again, so the old place can be written.
        QFile::remove(r.folder.path(QStringLiteral("Book/书")));
        r.folder.mkdir(QStringLiteral("Book/书"));
    } else if (how == QLatin1String("folder in the way")) {
        // The file is gone now: asked where the text goes, the author keeps the old place.
        QDir().rmdir(path);
        r.prompts.choiceAnswers = {0};
    } else {
        // Renaming to a short name gives a path that can be written.
        path = r.folder.path(QStringLiteral("Book/书/短.txt"));
        r.m.entryRenamed(r.m.path(), path, true);
    }
    r.m.tick();
    QVERIFY(!r.timer.isActive());
    QVERIFY(!r.m.isPending());
    // Everything typed, including the text added while saves failed, is in the file.
    QCOMPARE(r.folder.read(QDir(r.folder.root()).relativeFilePath(path)), gbk(QStringLiteral("原文，新写的。\r\n")));
    // No temporary file is left beside it.
    const QStringList expected{QStringLiteral("章.txt"), QFileInfo(path).fileName()};
    // Only the chapter's own name and the current file may be there; any other name is a temporary
    // file a failed save left behind.
    for (const QString& name : QDir(r.folder.path(QStringLiteral("Book/书"))).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(expected.contains(name), qPrintable(name));
}

void TestManuscript::fullDiskLeavesOldFileWhole_data()
{
    QTest::addColumn<int>("characters");
    // Below and above the size the file device buffers before writing.
    QTest::newRow("buffered") << 8000;
    QTest::newRow("direct") << 100000;
}

void TestManuscript::fullDiskLeavesOldFileWhole()
{
    QFETCH(int, characters);
    Rig r;
    const QByteArray old = gbk(QStringLiteral("旧的一章\r\n"));
    const QString path = r.chapter(QStringLiteral("章.txt"), old);
    QVERIFY(r.m.openChapter(path));
    // 字 is two bytes in GBK, so the text grows by two bytes per character.
    r.type(QString(characters, QChar(0x5b57)));
    // A file size limit makes writes fail as on a full disk.
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 4096 bytes is below either text's size, so the save cannot complete.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = r.m.save();
    // The limit and the handler are restored before the checks, so a failing check cannot leave
    // them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!saved1);
    // The old chapter is still whole, and no temporary file remains in its folder.
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), old);
    QCOMPARE(QDir(r.folder.path(QStringLiteral("Book/书"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("章.txt")});
    QCOMPARE(r.messages(), 1);
    QVERIFY(r.m.isPending());
    r.m.tick();
    // With the limit lifted, the tick saves everything: the old size plus two bytes per character,
    // so 8000 characters add 16000 bytes.
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")).size(), old.size() + 2 * characters);
}

void TestManuscript::failedDraftKeepsText()
{
    Rig r;
    // The draft maker fails while this is set.
    r.draftFailure = QStringLiteral("无法建立文件夹");
    r.type(QStringLiteral("无题的文字"));
    // Untitled text goes to a draft on the tick. When that fails, the text stays, no path is set,
    // the timer stays armed, and one message names the draft folder.
    r.m.tick();
    QCOMPARE(r.text(), QStringLiteral("无题的文字"));
    QVERIFY(r.m.path().isEmpty());
    QVERIFY(r.timer.isActive());
    QCOMPARE(r.messages(), 1);
    QVERIFY(r.prompts.messages().constFirst().text.contains(QStringLiteral("草稿箱")));
    // Once the draft maker works again, the next tick makes draft 1 and saves into it.
    r.draftFailure.clear();
    r.m.tick();
    QCOMPARE(r.drafts.size(), 1);
    QCOMPARE(r.m.path(), r.drafts.constFirst());
    QCOMPARE(r.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(QStringLiteral("无题的文字\r\n")));
}

void TestManuscript::untitledBecomesDraft()
{
    Rig r;
    r.type(QStringLiteral("第一稿"));
    // Untitled text becomes draft 稿件1.txt on the first tick.
    r.m.tick();
    QCOMPARE(r.m.path(), r.folder.path(QStringLiteral("Book/草稿箱/稿件1.txt")));
    r.type(QStringLiteral("，续"));
    r.m.tick();
    // Further saves go to the same draft.
    QCOMPARE(r.drafts.size(), 1);
    QCOMPARE(r.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(QStringLiteral("第一稿，续\r\n")));
    // An untitled empty text saved by command still makes a draft holding the line break.
    r.m.makeUntitled();
    TextBox(&r.edit).setText(QString());
    QVERIFY(r.m.save());
    QCOMPARE(r.folder.read(QStringLiteral("Book/草稿箱/稿件2.txt")), QByteArray("\r\n"));
}

void TestManuscript::emptyTextIsNotAutoSaved()
{
    Rig r;
    const QString path = r.chapter(QStringLiteral("章.txt"), gbk(QStringLiteral("原文\r\n")));
    QVERIFY(r.m.openChapter(path));
    // Deleting all the text is a change, and it arms the timer.
    r.edit.selectAll();
    r.edit.textCursor().removeSelectedText();
    QVERIFY(r.timer.isActive());
    // The tick leaves the file as it was and makes no draft: an empty text is not auto-saved,
    // though the save command writes one, as untitledBecomesDraft shows.
    r.m.tick();
    QVERIFY(!r.timer.isActive());
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("原文\r\n")));
    QVERIFY(r.drafts.isEmpty());
}

void TestManuscript::openChapterSavesPendingFirst()
{
    Rig r;
    const QString a = r.chapter(QStringLiteral("甲.txt"), gbk(QStringLiteral("甲\r\n")));
    const QString b = r.chapter(QStringLiteral("乙.txt"), gbk(QStringLiteral("乙\r\n")));
    QVERIFY(r.m.openChapter(a));
    r.type(QStringLiteral("改"));
    // Opening another chapter first saves the pending edit into 甲.
    QVERIFY(r.m.openChapter(b));
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改\r\n")));
    QCOMPARE(r.text(), QStringLiteral("乙"));
    QCOMPARE(r.m.path(), b);
    // The tick for the newly opened chapter writes nothing.
    r.m.tick();
    // The newly opened chapter is not written back.
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/乙.txt")), gbk(QStringLiteral("乙\r\n")));
    // Opening the same chapter again after a change keeps the change.
    r.type(QStringLiteral("又改"));
    // Opening the chapter that is already open keeps the box text rather than reading the file
    // again, and shows no message.
    QVERIFY(r.m.openChapter(b));
    QCOMPARE(r.text(), QStringLiteral("乙又改"));
    QCOMPARE(r.messages(), 0);
}

void TestManuscript::openChapterStopsWhenPendingCannotBeSaved()
{
    Rig r;
    // A chapter in another book to try to open.
    r.folder.write(QStringLiteral("Book/别的书/乙.txt"), gbk(QStringLiteral("乙")));
    const QString a = r.chapter(QStringLiteral("甲.txt"), gbk(QStringLiteral("甲\r\n")));
    QVERIFY(r.m.openChapter(a));
    r.type(QStringLiteral("改"));
    // A folder where the file was: it cannot be written.
    QVERIFY(QFile::remove(a));
    // A folder now stands where 甲.txt was, so the pending edit cannot be saved.
    r.folder.mkdir(QStringLiteral("Book/书/甲.txt"));
    // The open is refused: the text and path stay, and one message names the path that could not
    // be written.
    QVERIFY(!r.m.openChapter(r.folder.path(QStringLiteral("Book/别的书/乙.txt"))));
    QCOMPARE(r.text(), QStringLiteral("甲改"));
    QCOMPARE(r.m.path(), a);
    QCOMPARE(r.messages(), 1);
    QVERIFY(r.prompts.messages().constFirst().text.contains(QDir::toNativeSeparators(a)));
    // Closing also refuses to empty the box while its text cannot be saved, and shows a second
    // message.
    r.m.closeCommand();
    QCOMPARE(r.text(), QStringLiteral("甲改"));
    QCOMPARE(r.messages(), 2);
}

void TestManuscript::openCommand()
{
    Rig r;
    const QString a = r.chapter(QStringLiteral("甲.txt"), gbk(QStringLiteral("甲\r\n")));
    // A folder for the typed name to go into.
    r.folder.mkdir(QStringLiteral("late"));
    QVERIFY(r.m.openChapter(a));
    r.type(QStringLiteral("改"));
    // The scripted answer to the open dialog, a name with no extension.
    r.prompts.fileAnswers << r.folder.path(QStringLiteral("late/新"));
    r.m.openCommand();
    // The first prompt was the open dialog, with its title, a filter that lists *.txt, and the
    // starting text checked below.
    const auto asked = r.prompts.asked.constFirst();
    QCOMPARE(asked.kind, QStringLiteral("openFile"));
    QCOMPARE(asked.title, QStringLiteral("打开文件"));
    QCOMPARE(asked.defaultText, r.folder.path(QStringLiteral("late")));
    QVERIFY(asked.text.contains(QStringLiteral("*.txt")));
    // Pending text went to its file, and the typed name got its extension and an empty file.
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改\r\n")));
    // The name got .txt, the file was made empty, and the box was emptied.
    QCOMPARE(r.m.path(), r.folder.path(QStringLiteral("late/新.txt")));
    QVERIFY(r.folder.exists(QStringLiteral("late/新.txt")));
    QCOMPARE(r.text(), QString());

    // Cancel: the text stays, untitled.
    r.type(QStringLiteral("留着"));
    // This tick saves 留着 into 新.txt, and the cancelled open below leaves it as written.
    r.m.tick();
    // An empty answer stands for a cancelled dialog.
    r.prompts.fileAnswers << QString();
    r.m.openCommand();
    QCOMPARE(r.text(), QStringLiteral("留着"));
    // After the cancel the text stays in the box and the path is empty, so it is untitled.
    QVERIFY(r.m.path().isEmpty());
    QCOMPARE(r.folder.read(QStringLiteral("late/新.txt")), gbk(QStringLiteral("留着\r\n")));
}

void TestManuscript::closeCommandSavesPendingThenEmpties()
{
    Rig r;
    const QString a = r.chapter(QStringLiteral("甲.txt"), gbk(QStringLiteral("甲\r\n")));
    QVERIFY(r.m.openChapter(a));
    r.type(QStringLiteral("改"));
    // closeCommand saves the pending edit, then empties the box and drops the path.
    r.m.closeCommand();
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改\r\n")));
    QCOMPARE(r.text(), QString());
    QVERIFY(r.m.path().isEmpty());
    // Emptying is itself a change, so the timer is armed; its tick makes no draft because the text
    // is empty.
    QVERIFY(r.timer.isActive());
    r.m.tick();
    QVERIFY(r.drafts.isEmpty());
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改\r\n")));
}

void TestManuscript::exitSavesPendingOrWarnsOnce()
{
    Rig r;
    const QString a = r.chapter(QStringLiteral("甲.txt"), gbk(QStringLiteral("甲\r\n")));
    QVERIFY(r.m.openChapter(a));
    r.type(QStringLiteral("改"));
    // flushForExit saves the pending text and returns true, so the program may end.
    QVERIFY(r.m.flushForExit());
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改\r\n")));

    r.type(QStringLiteral("再改"));
    // A folder where the file was: it cannot be written.
    QVERIFY(QFile::remove(a));
    r.folder.mkdir(QStringLiteral("Book/书/甲.txt"));
    // With the save blocked it returns false and shows one message saying the program did not
    // exit.
    QVERIFY(!r.m.flushForExit());
    QCOMPARE(r.messages(), 1);
    QVERIFY(r.prompts.messages().constFirst().text.contains(QStringLiteral("程序没有退出")));
    // Told once about this text: closing again lets the program end.
    QVERIFY(r.m.flushForExit());
    QCOMPARE(r.messages(), 1);
    // A new change is a new warning.
    r.type(QStringLiteral("！"));
    QVERIFY(!r.m.flushForExit());
    QCOMPARE(r.messages(), 2);
}

void TestManuscript::intervalFor_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("ms"); // -1: refused
    QTest::newRow("1") << "1" << 1000;
    // Halves round to even: 2.5 gives 2 seconds and 3.5 gives 4.
    QTest::newRow("2.5 to even") << "2.5" << 2000;
    QTest::newRow("3.5 to even") << "3.5" << 4000;
    // Zero is accepted and means off, as zeroIntervalTurnsAutoSaveOff shows.
    QTest::newRow("0 is off") << "0" << 0;
    QTest::newRow("spaces") << " 7 " << 7000;
    // 3600 seconds is the largest value accepted: 3600.4 rounds down to it, while 3600.6 would
    // round to 3601 and is refused.
    QTest::newRow("an hour") << "3600" << 3600000;
    QTest::newRow("rounds to an hour") << "3600.4" << 3600000;
    QTest::newRow("beyond an hour") << "3600.6" << -1;
    QTest::newRow("16-bit overflow") << "40000" << -1;
    // Anything over 3600 is refused, as are negative values (even -0.2, which would round to
    // zero), words, empty text, trailing characters and Infinity; only surrounding spaces are
    // allowed.
    QTest::newRow("huge") << "1e300" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("small negative") << "-0.2" << -1;
    QTest::newRow("word") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("trailing junk") << "5秒" << -1;
    QTest::newRow("infinity") << "Infinity" << -1;
}

void TestManuscript::intervalFor()
{
    QFETCH(QString, answer);
    QFETCH(int, ms);
    // nullopt becomes -1, so refused answers match the rows marked -1.
    const std::optional<int> got = Manuscript::intervalFor(answer);
    QCOMPARE(got.value_or(-1), ms);
}

void TestManuscript::askSaveInterval_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<int>("messages");
    // Columns: the stored setting, the typed answer, the timer interval after, the stored setting
    // after, and how many messages were shown.
    QTest::newRow("2.5") << ""
                         << "2.5" << 2000 << "2.5" << 0;
    QTest::newRow("3.5") << ""
                         << "3.5" << 4000 << "3.5" << 0;
    // The setting keeps the answer as typed, "10.0", not a tidied number.
    QTest::newRow("kept as typed") << "5"
                                   << "10.0" << 10000 << "10.0" << 0;
    // A cancel, given as an empty answer, changes nothing: the interval stays at the rig's 1000
    // and the setting at "5", since the stored value is never applied here.
    QTest::newRow("cancel") << "5"
                            << "" << 1000 << "5" << 0;
    // An answer that is not a number is dropped with no message.
    QTest::newRow("not a number") << "5"
                                  << "快" << 1000 << "5" << 0;
    // Negative and too-large numbers are refused with a message that names the upper limit of
    // 3600.
    QTest::newRow("negative") << "5"
                              << "-3" << 1000 << "5" << 1;
    QTest::newRow("too large") << ""
                               << "99999" << 1000 << "" << 1;
}

void TestManuscript::askSaveInterval()
{
    QFETCH(QString, stored);
    QFETCH(QString, answer);
    QFETCH(int, interval);
    QFETCH(QString, storedAfter);
    QFETCH(int, messages);
    Rig r;
    const Config config(r.folder.app());
    // An empty string in a row means no setting is written.
    if (!stored.isEmpty()) config.WriteConfig(QStringLiteral("定时存档"), stored);
    r.prompts.inputAnswers << answer;
    r.m.askSaveInterval();
    const auto asked = r.prompts.asked.constFirst();
    QCOMPARE(asked.kind, QStringLiteral("input"));
    QCOMPARE(asked.text, QStringLiteral("设置自动保存稿件的间隔时间\r\n单位是秒，请输入大于0的整数"));
    QCOMPARE(asked.title, QStringLiteral("定时保存"));
    // The prompt offers the stored setting as its default, or "1" when there is none.
    QCOMPARE(asked.defaultText, stored.isEmpty() ? QStringLiteral("1") : stored);
    QCOMPARE(r.timer.interval(), interval);
    QCOMPARE(config.ReadConfig(QStringLiteral("定时存档")), storedAfter);
    QCOMPARE(r.messages(), messages);
    if (messages) QVERIFY(r.prompts.messages().constFirst().text.contains(QStringLiteral("3600")));
}

void TestManuscript::zeroIntervalTurnsAutoSaveOff()
{
    Rig r;
    const QString a = r.chapter(QStringLiteral("甲.txt"), gbk(QStringLiteral("甲\r\n")));
    QVERIFY(r.m.openChapter(a));
    r.type(QStringLiteral("改"));
    QVERIFY(r.timer.isActive());
    r.prompts.inputAnswers << QStringLiteral("0");
    // Answering 0 stops the armed timer, and later typing does not arm it again.
    r.m.askSaveInterval();
    QVERIFY(!r.timer.isActive());
    r.type(QStringLiteral("再改"));
    QVERIFY(!r.timer.isActive());
    // Still saved before the program ends.
    QVERIFY(r.m.flushForExit());
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改再改\r\n")));
}

void TestManuscript::storedIntervalAtStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("interval");
    QTest::newRow("none") << "" << 1000;
    QTest::newRow("5") << "5" << 5000;
    QTest::newRow("2.5") << "2.5" << 2000;
    // Settings that are not numbers, or are negative or too large, fall back to one second; 2.5
    // rounds to 2000.
    QTest::newRow("word") << "快" << 1000;
    QTest::newRow("negative") << "-5" << 1000;
    QTest::newRow("too large") << "100000" << 1000;
}

void TestManuscript::storedIntervalAtStart()
{
    QFETCH(QString, stored);
    QFETCH(int, interval);
    Rig r;
    if (!stored.isEmpty()) Config(r.folder.app()).WriteConfig(QStringLiteral("定时存档"), stored);
    // Applying the stored interval sets it but does not start the timer.
    r.m.applyStoredInterval();
    QCOMPARE(r.timer.interval(), interval);
    QVERIFY(!r.timer.isActive());
}

void TestManuscript::renamedEntryCarriesPath()
{
    Rig r;
    const QString book = r.folder.path(QStringLiteral("Book/书"));
    QVERIFY(r.m.openChapter(r.chapter(QStringLiteral("章.txt"), QByteArray())));
    // Whoever else keeps the open chapter's path hears each move, and only a move.
    QSignalSpy moved(&r.m, &Manuscript::chapterMoved);
    // A sibling file renamed, and a folder whose name begins like 书 ("书名"), leave the open
    // chapter's path alone and emit nothing.
    r.m.entryRenamed(book + QStringLiteral("/别的.txt"), book + QStringLiteral("/另.txt"), true);
    r.m.entryRenamed(r.folder.path(QStringLiteral("Book/书名")), r.folder.path(QStringLiteral("Book/x")), false);
    QCOMPARE(r.m.path(), book + QStringLiteral("/章.txt"));
    QCOMPARE(moved.size(), 0);
    // Renaming the chapter itself moves the path.
    r.m.entryRenamed(book + QStringLiteral("/章.txt"), book + QStringLiteral("/终章.txt"), true);
    QCOMPARE(r.m.path(), book + QStringLiteral("/终章.txt"));
    // Renaming its book folder rewrites the path's prefix; each of the two moves emits
    // chapterMoved with the old and the new path.
    r.m.entryRenamed(book, r.folder.path(QStringLiteral("Book/长篇")), false);
    QCOMPARE(r.m.path(), r.folder.path(QStringLiteral("Book/长篇/终章.txt")));
    QCOMPARE(moved.size(), 2);
    QCOMPARE(moved.at(0), (QVariantList{book + QStringLiteral("/章.txt"), book + QStringLiteral("/终章.txt")}));
    QCOMPARE(moved.at(1), (QVariantList{book + QStringLiteral("/终章.txt"), r.m.path()}));
}

void TestManuscript::movedChapterIsFollowed_data()
{
    QTest::addColumn<QString>("from"); // an entry moved by another program
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("chapterAfter"); // where the open chapter is then
    QTest::addColumn<bool>("atTick");          // found by the auto-save (else when the window comes back)
    QTest::newRow("renamed, at activation") << "Book/书/章.txt"
                                            << "Book/书/新名.txt"
                                            << "Book/书/新名.txt" << false;
    QTest::newRow("renamed, at the auto-save") << "Book/书/章.txt"
                                               << "Book/书/新名.txt"
                                               << "Book/书/新名.txt" << true;
    QTest::newRow("into another book") << "Book/书/章.txt"
                                       << "Book/别的书/卷/章.txt"
                                       << "Book/别的书/卷/章.txt" << true;
    QTest::newRow("its book renamed") << "Book/书"
                                      << "Book/书改"
                                      << "Book/书改/章.txt" << false;
    // Copied, then the original deleted: the same bytes, another inode.
    QTest::newRow("copied away, the original deleted") << "Book/书/章.txt"
                                                       << "Book/别的书/章（副本）.txt"
                                                       << "Book/别的书/章（副本）.txt" << true;
}

// The open chapter moved by another program is followed where the same bytes went: nothing is made
// again at the old path, nobody is asked, and later saves go to the new place.
void TestManuscript::movedChapterIsFollowed()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, chapterAfter);
    QFETCH(bool, atTick);
    Rig r;
    // A file in another book with different bytes, which the search must not take for the chapter.
    r.folder.write(QStringLiteral("Book/别的书/卷/另一章.txt"), gbk(QStringLiteral("别的\r\n")));
    const QString path = r.chapter(QStringLiteral("章.txt"), gbk(QStringLiteral("原文\r\n")));
    QVERIFY(r.m.openChapter(path));
    QSignalSpy followed(&r.m, &Manuscript::chapterFollowed);
    // The destination's folder is made before the move.
    r.folder.mkdir(QFileInfo(to).path());
    // The copy case makes a new file with the same bytes and deletes the original, so only the
    // content ties the new file to the chapter.
    if (to.contains(QLatin1String("副本"))) {
        QVERIFY(QFile::copy(r.folder.path(from), r.folder.path(to)));
        QVERIFY(QFile::remove(r.folder.path(from)));
    } else {
        QVERIFY(QDir().rename(r.folder.path(from), r.folder.path(to)));
    }
    // With atTick the move is found by the auto-save of new typing, which then lands in the new
    // file; otherwise checkDisk finds it and writes nothing.
    if (atTick) {
        r.type(QStringLiteral("，又写"));
        r.m.tick();
        QCOMPARE(r.folder.read(chapterAfter), gbk(QStringLiteral("原文，又写\r\n")));
    } else {
        r.m.checkDisk();
        QCOMPARE(r.folder.read(chapterAfter), gbk(QStringLiteral("原文\r\n")));
    }
    QCOMPARE(r.m.path(), r.folder.path(chapterAfter));
    // Nothing is made again at the old path unless the chapter is still there.
    QVERIFY(!r.folder.exists(QStringLiteral("Book/书/章.txt")) || chapterAfter == QLatin1String("Book/书/章.txt"));
    // No question is asked, and chapterFollowed fires once with the old and the new path.
    QVERIFY(r.prompts.asked.isEmpty());
    QCOMPARE(followed.size(), 1);
    QCOMPARE(followed.at(0), (QVariantList{path, r.folder.path(chapterAfter)}));
    // Later saves go there as well.
    r.type(QStringLiteral("。"));
    r.m.tick();
    // The next save goes to the new place, and still nothing appears at the old one.
    QVERIFY(r.folder.read(chapterAfter).endsWith(gbk(QStringLiteral("。\r\n"))));
    QVERIFY(!r.folder.exists(QStringLiteral("Book/书/章.txt")));
}

void TestManuscript::goneChapterIsAskedAbout_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer"); // 0 saves where the chapter was, 1 makes a draft
    QTest::newRow("deleted, saved where it was") << "deleted" << 0;
    QTest::newRow("deleted, made a draft") << "deleted" << 1;
    // The renamed file's bytes were changed, so no file holds the chapter's bytes.
    QTest::newRow("changed and moved") << "changed and moved" << 1;
    // Two files hold the bytes, so neither can be taken for the chapter.
    QTest::newRow("two copies with its bytes") << "two copies" << 1;
    // The whole folder is gone; the answer 0 has the save make it again.
    QTest::newRow("its folder deleted, saved where it was") << "folder deleted" << 0;
}

// A chapter gone with no one file holding its bytes: the author is asked where the text goes, and
// nothing is written at the old path without that answer; with nobody to ask, nothing at all.
void TestManuscript::goneChapterIsAskedAbout()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    Rig r;
    const QString path = r.chapter(QStringLiteral("章.txt"), gbk(QStringLiteral("原文\r\n")));
    QVERIFY(r.m.openChapter(path));
    if (how == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(path));
    } else if (how == QLatin1String("changed and moved")) {
        QVERIFY(QDir().rename(path, r.folder.path(QStringLiteral("Book/书/改过.txt"))));
        r.folder.write(QStringLiteral("Book/书/改过.txt"), gbk(QStringLiteral("原文被改了\r\n")));
    } else if (how == QLatin1String("two copies")) {
        QVERIFY(QFile::copy(path, r.folder.path(QStringLiteral("Book/书/甲.txt"))));
        QVERIFY(QFile::copy(path, r.folder.path(QStringLiteral("Book/书/乙.txt"))));
        QVERIFY(QFile::remove(path));
    } else {
        QVERIFY(QDir(r.folder.path(QStringLiteral("Book/书"))).removeRecursively());
    }
    r.type(QStringLiteral("，新写的"));
    // The end with nobody there: not written back, the text stays pending.
    r.m.flushForEnd();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(r.prompts.asked.isEmpty());
    QVERIFY(r.m.isPending());

    r.prompts.choiceAnswers = {answer};
    // The tick asks once: a choice whose text names the old path and whose two options come as one
    // string joined by |.
    r.m.tick();
    QCOMPARE(r.prompts.asked.size(), 1);
    QCOMPARE(r.prompts.asked.at(0).kind, QStringLiteral("choose"));
    QVERIFY(r.prompts.asked.at(0).text.contains(QDir::toNativeSeparators(path)));
    QCOMPARE(r.prompts.asked.at(0).defaultText, QStringLiteral("保存到原来的位置|另存为草稿"));
    // Either answer saves the pending text.
    QVERIFY(!r.m.isPending());
    if (answer == 0) {
        // The answer 0 writes at the old path and makes no draft.
        QCOMPARE(r.m.path(), path);
        QCOMPARE(r.folder.read(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("原文，新写的\r\n")));
        QVERIFY(r.drafts.isEmpty());
    } else {
        // The answer 1 leaves the old path empty and saves into the first draft, which becomes the
        // path.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(r.drafts.size(), 1);
        QCOMPARE(r.m.path(), r.drafts.at(0));
        QCOMPARE(r.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(QStringLiteral("原文，新写的\r\n")));
    }
    // Asked once: the next save just writes.
    r.type(QStringLiteral("。"));
    // The answer holds: the next tick writes without asking again.
    r.m.tick();
    QCOMPARE(r.prompts.asked.size(), 1);
}

QTEST_MAIN(TestManuscript)
#include "test_manuscript.moc"
