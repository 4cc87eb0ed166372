#pragma once
// The EPUB 3 container: a title page, one XHTML page per volume and per chapter, a navigation
// document and an NCX table of contents, zipped by libzip with "mimetype" first and stored.
#include "book/export.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace EpubWriter {
// The book as bytes; nullopt when cancelled (*error empty) or when libzip fails.
std::optional<QByteArray> build(const QList<ExportedEntry>& entries, const EpubInfo& info,
                                const std::function<bool()>& cancelled, QString* error);
// Text as XML character data or attribute value: markup characters escaped, characters XML cannot
// hold (control characters, lone surrogates, U+FFFE/U+FFFF) replaced by U+FFFD.
QString xmlEscaped(QStringView text);
// One line of a chapter as the content of a paragraph: leading blanks kept as no-break spaces,
// which readers do not collapse.
QString paragraphText(QStringView line);
// Whether a name may be an entry of the container: relative, ASCII letters, digits, ".", "-", "_"
// and "/" between non-empty parts that are neither "." nor "..".
bool isSafeEntryName(const QString& name);
} // namespace EpubWriter
