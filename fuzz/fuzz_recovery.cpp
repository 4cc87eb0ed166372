// The recovery copy on any bytes. Read as a chapter, whatever the codec makes of them is kept in a
// copy that reads back as the same text and form and gives back exactly what a save would write,
// and the text recovered from it saves as those bytes again. Read as a copy, any bytes are taken
// or refused without harm.
#include "editor/recovery.h"
#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char* what, QByteArrayView bytes)
{
    std::fprintf(stderr, "recovery: %s on %s\n", what, bytes.toByteArray().toHex(' ').constData());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Any bytes as a copy: no crash, and what is taken is whole.
    if (const std::optional<RecoveryCopy::Record> any = RecoveryCopy::decode(bytes); any && any->hasFileForm()) {
        if (any->bytes.isEmpty()) fail("a copy with a form but no bytes", bytes);
    }

    // The bytes as a chapter, its text as the text box holds it.
    const DecodedText chapter = ChapterFile::decode(bytes);
    RecoveryCopy::Record record;
    record.chapter = QStringLiteral("/书/卷\n章.txt");
    record.when = QDateTime::fromMSecsSinceEpoch(1765600000000, Qt::UTC);
    record.text = Codec::withLineEnds(chapter.text, LineEnd::CrLf);
    record.encoding = chapter.encoding;
    record.lineEnd = chapter.lineEnd;
    const QByteArray saved = ChapterFile::encode(record.text, record.encoding, record.lineEnd);

    const std::optional<RecoveryCopy::Record> back = RecoveryCopy::decode(RecoveryCopy::encode(record));
    if (!back) fail("a copy does not read back", bytes);
    if (back->chapter != record.chapter || back->when != record.when) fail("the copy's header changed", bytes);
    if (back->encoding != record.encoding || back->lineEnd != record.lineEnd) fail("the copy's form changed", bytes);
    if (back->bytes != saved) fail("the copy does not hold what a save writes", bytes);
    if (ChapterFile::encode(back->text, back->encoding, back->lineEnd) != saved)
        fail("the recovered text does not save as the copy's bytes", bytes);
    if (back->text != record.text) fail("the recovered text differs from the text kept", bytes);
    return 0;
}
