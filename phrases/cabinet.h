#pragma once
// Expanding a downloaded Microsoft Cabinet into a folder, in-process with libmspack, all or nothing.
#include "toolkit/files.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Cabinet {
// The most the entries of one cabinet may add up to once expanded.
inline constexpr qint64 kMaxExpandedBytes = 256LL * 1024 * 1024;

// An entry's name as stored: UTF-8 when its UTF-8 flag is set, code page 936 otherwise.
QString decodeEntryName(const char* raw, int attribs);
// The file name an entry may take inside the target folder: the last component of its path.
// nullopt (with the reason in *why) when nothing safe is left, e.g. "..", "dir/", ".hidden".
std::optional<QString> confinedEntryName(const QString& name, QString* why = nullptr);
// True for the names the phrase library reads as category files.
bool isCategoryFileName(const QString& name);
} // namespace Cabinet

// Expands every entry of the cabinet at cabPath into targetDir, replacing files of the same name.
// Entries are first extracted and checked in a temporary folder beside targetDir and moved in only
// when all of them came out whole; on any failure targetDir is left as it was and the error says why.
// Entries for which keep returns false are still checked but not moved in. The names moved in
// (in cabinet order, without duplicates) go to *written.
FileResult expandCabinet(const QString& cabPath, const QString& targetDir,
                         const std::function<bool(const QString& name)>& keep = {}, QStringList* written = nullptr);
