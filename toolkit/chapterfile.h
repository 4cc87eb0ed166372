#pragma once
// A chapter file as the editor reads it: through the guarded reader (plain files only, up to the
// chapter limit), decoded by the codec, without the line break a save appends. Everything else
// that reads chapters (export, search) goes through here so it sees the text the editor shows.
#include "toolkit/codec.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// A chapter as read: its text without the final break, and the break itself as the file had it,
// so a change written back keeps the bytes around the text it did not mean to change.
struct ChapterText : DecodedText {
    QString finalBreak = {}; // "\r\n", "\n", "\r" or empty when the file ended without one
};

namespace ChapterFile {
// The bytes of a chapter as its text, encoding and line-end style.
ChapterText decode(QByteArrayView bytes);
// The bytes of a chapter known to be in encoding, as its text and final break.
ChapterText decodeAs(QByteArrayView bytes, TextEncoding encoding);
// The bytes a save writes for text: every break (CR LF, LF or CR) in the given style, one more at
// the end, all in the encoding with its byte-order mark.
QByteArray encode(const QString& text, TextEncoding encoding, LineEnd lineEnd);
// The bytes for text written back in place of a chapter as it was read: its encoding, the breaks in
// text as they are (a file with mixed breaks keeps them), and the final break it had.
QByteArray encodeAsRead(const QString& text, const ChapterText& read);
// Reads and decodes a chapter; nullopt with the reason in *error when it cannot be read.
std::optional<ChapterText> read(const QString& path, QString* error = nullptr);
} // namespace ChapterFile
