#pragma once
// Profile-string files (the INI layout of Windows' GetPrivateProfileString / WritePrivateProfileString),
// read and rewritten as bytes so that every line we do not touch keeps its exact bytes.
//
// Layout understood: CR LF or LF line ends, an optional UTF-8 byte-order mark, "[section]" lines,
// "key=value" lines, ";" comments, blank lines and odd lines. Section and key names match without
// regard to ASCII letter case; blanks around names and values are not part of them.
#include "toolkit/codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace Profile {

// The value stored under key in the first section named section, without the blanks around it and
// without one pair of matching double or single quotes, cut at a NUL byte. nullopt when the section
// or key is absent; a key line without "=" holds the empty value.
// encoding tells how characters beyond ASCII are laid out (code page 936 or UTF-8); names are given
// in the same encoding as the file.
std::optional<QByteArray> value(QByteArrayView file, QByteArrayView section, QByteArrayView key, TextEncoding encoding);

// The file with key set to value in section. An existing key line keeps everything up to its value
// and gets the new value; a new key goes after the last non-blank line of its section; a missing
// section is added at the end. New lines end like the file's first line (CR LF for a new file).
// The value is cut at its first line break or NUL, which the layout cannot hold.
// nullopt when section or key cannot be stored as a name (empty, a line break, "=" in a key, a key
// that would read as a section or a comment).
std::optional<QByteArray> withValue(QByteArrayView file, QByteArrayView section, QByteArrayView key,
                                    QByteArrayView value, TextEncoding encoding);

// Code page 936 bytes cut to at most max bytes without leaving part of a character at the end.
QByteArray cutGbk(QByteArrayView bytes, qsizetype max);

} // namespace Profile
