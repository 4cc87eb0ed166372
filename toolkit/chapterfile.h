#pragma once
// A chapter file as the editor reads it: through the guarded reader (plain files only, up to the
// chapter limit), decoded by the codec, without the line break a save appends. Everything else
// that reads chapters (export, search) goes through here so it sees the text the editor shows.
#include "toolkit/codec.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ChapterFile {
// The bytes of a chapter as its text, encoding and line-end style.
DecodedText decode(QByteArrayView bytes);
// The bytes a save writes for text: every break (CR LF, LF or CR) in the given style, one more at
// the end, all in the encoding with its byte-order mark.
QByteArray encode(const QString& text, TextEncoding encoding, LineEnd lineEnd);
// Reads and decodes a chapter; nullopt with the reason in *error when it cannot be read.
std::optional<DecodedText> read(const QString& path, QString* error = nullptr);
} // namespace ChapterFile
