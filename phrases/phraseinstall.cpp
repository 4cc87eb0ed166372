/*
 * Writes a downloaded body to disk as the cabinet file, then expands into the phrase folder only
 * the entries that Cabinet::isCategoryFileName accepts.
 */
#include "phrases/phraseinstall.h"

#include "phrases/cabinet.h"
#include "settings/site.h"

#include <QFile>
#include <QFileInfo>

QUrl phraseLibraryUrl(const Config& config) { return siteUrl(config, kPhraseLibraryPath); }

FileResult installPhraseLibrary(const AppFolder& folder, const QByteArray& body, QStringList* written)
{
    const QString cab = folder.path(kPhraseCabinetName);
    // A failed write stops before any expanding and names the cabinet and the write error.
    if (const FileResult saved = writeFileAtomically(cab, body); !saved)
        return {false, QStringLiteral("无法保存下载的文件“%1”：%2").arg(kPhraseCabinetName, saved.error)};
    return expandCabinet(cab, folder.path(kPhraseFolderName), Cabinet::isCategoryFileName, written);
}

void removePhraseCabinet(const AppFolder& folder)
{
    const QString cab = folder.path(kPhraseCabinetName);
    const QFileInfo info(cab);
    // A folder of that name is left alone.
    if (info.isFile() || info.isSymLink()) QFile::remove(cab);
}
