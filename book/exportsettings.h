#pragma once
// The export's remembered choices in the settings file: format, encoding, line ends, the folder
// last exported to, and per book the EPUB title and author, keyed by the book's place in the
// application folder. Nothing is written into the author's book folders.
#include "book/export.h"
#include "settings/config.h"

#include <optional>

struct BookLabel {
    QString title;
    QString author;
};

class ExportSettings {
public:
    explicit ExportSettings(AppFolder folder);

    ExportFormat format() const;
    void setFormat(ExportFormat format) const;
    TxtChoice txtChoice() const;
    void setTxtChoice(const TxtChoice& choice) const;
    // The folder last exported to; empty before the first export.
    QString lastFolder() const;
    void setLastFolder(const QString& folder) const;
    // The author last given for any book, offered for the next one.
    QString lastAuthor() const;

    // The key of what lies at path: its place in the application folder, with "\" between names.
    QString keyOf(const QString& path) const;
    // Title and author given for the book under key; nullopt until both were given once.
    std::optional<BookLabel> label(const QString& key) const;
    void setLabel(const QString& key, const BookLabel& label) const;

private:
    AppFolder m_folder;
    Config m_config;
};
