#pragma once
// Installing a downloaded phrase library: "late.cab" in the application folder, expanded into
// "late". Kept apart from the HTTP side so it can be driven without a network.
#include "settings/config.h"
#include "toolkit/appfolder.h"
#include "toolkit/files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// Where the phrase library lies on the maker's site.
inline const QString kPhraseLibraryPath = QStringLiteral("/down/late.cab");
inline const QString kPhraseCabinetName = QStringLiteral("late.cab");
inline const QString kPhraseFolderName = QStringLiteral("late");

// The site address from the settings followed by the library's path.
QUrl phraseLibraryUrl(const Config& config);

// Writes body as "late.cab" and expands its category files into "late". On failure "late" is as
// it was and the error says why. "late.cab" stays for the caller to remove.
FileResult installPhraseLibrary(const AppFolder& folder, const QByteArray& body, QStringList* written = nullptr);

// Removes "late.cab" if it is there; a failure is of no consequence.
void removePhraseCabinet(const AppFolder& folder);
