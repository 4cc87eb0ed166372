// Reading a category file of the phrase library from any bytes: one entry per line (CR LF, lone
// CR or lone LF), none of them holding a line break, in the file's order; and saving the entries
// the way the phrase editor does, then reading them again, gives the same entries.
#include "phrases/phraselibrary.h"
#include "toolkit/appfolder.h"
#include "toolkit/codec.h"
#include "toolkit/prompts.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// One folder for the whole run, under TMPDIR (scripts/fuzz.sh puts that in memory).
struct Place {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qh-fuzz-category-XXXXXX")};
    QtPrompts prompts; // never shown: loading asks nothing
    PhraseLibrary library{AppFolder(dir.path()), prompts, nullptr, [](const QString&) {}};
    QString path;
    Place()
    {
        if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("late"))) {
            std::fprintf(stderr, "category: no temporary folder\n");
            std::exit(1);
        }
        path = library.categoryPath(QStringLiteral("fuzz.txt"));
    }
};

Place& place()
{
    static Place p;
    return p;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "category: %s\n", what);
    std::abort();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail("cannot write the file");
}

QStringList entriesOf(PhraseTable& table, int number)
{
    QStringList out;
    table.setFilter(number);
    for (; !table.eof(); table.moveNext()) {
        if (table.typ() != number) fail("a row of another category is visible");
        out.append(table.dat());
    }
    return out;
}

QStringList load(const QByteArray& bytes, int number)
{
    Place& p = place();
    write(p.path, bytes);
    p.library.CreatePhraseTable();
    p.library.LoadCategoryFile(p.path, number);
    if (p.library.table()->rowCount() != p.library.table()->recordCount()) fail("rows outside the category");
    return entriesOf(*p.library.table(), number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const int number = 1 + int(size % 5);

    const QStringList entries = load(bytes, number);
    const DecodedText decoded = Codec::decode(bytes);
    if (place().library.encodingOf(number) != decoded.encoding) fail("encoding not kept");
    if (place().library.lineEndOf(number) != decoded.lineEnd) fail("line-end style not kept");

    // The lines, worked out another way.
    QString text = decoded.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList expected = text.split(QLatin1Char('\n'));
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n'))) expected.removeLast();
    if (entries != expected) fail("entries are not the lines of the file");

    // Saved as the phrase editor saves a category, and read again.
    const QStringView lineBreak = Codec::lineBreak(decoded.lineEnd);
    QString content;
    for (const QString& e : entries) {
        content += e;
        content += lineBreak;
    }
    const QByteArray saved = content.isEmpty() ? QByteArray() : Codec::encode(content, decoded.encoding);
    // Code page 936 bytes that happen to begin like a byte-order mark (0xFF 0xFE is no character there)
    // read back as that encoding once the save has made the length even: a known limit of detection.
    if (decoded.encoding == TextEncoding::Gbk
        && (saved.startsWith("\xFF\xFE") || saved.startsWith("\xFE\xFF") || saved.startsWith("\xEF\xBB\xBF")))
        return 0;
    if (load(saved, number) != entries) fail("saving and reading again changed the entries");
    return 0;
}
