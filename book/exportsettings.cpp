/*
 * Reads and writes the export's choices through Config: plain choices in one section, and per-book
 * titles and authors in two more, keyed by the book's relative path. Missing or unknown stored
 * values give TXT and the defaults TxtChoice holds.
 */
#include "book/exportsettings.h"

#include <QDir>

namespace {
const QString kSection = QStringLiteral("导出");
const QString kTitles = QStringLiteral("导出书名");
const QString kAuthors = QStringLiteral("导出作者");
const QString kFormatKey = QStringLiteral("格式");
const QString kEncodingKey = QStringLiteral("编码");
const QString kLineEndKey = QStringLiteral("换行");
const QString kFolderKey = QStringLiteral("文件夹");
const QString kAuthorKey = QStringLiteral("作者");

struct EncodingName {
    TextEncoding encoding;
    const char* name;
};
// Each encoding with the text stored for it; a stored name not in this table leaves the encoding
// at its default.
constexpr EncodingName kEncodings[] = {
    {TextEncoding::Gbk, "GBK"}, {TextEncoding::Utf8, "UTF-8"}, {TextEncoding::Utf8Bom, "UTF-8 BOM"}};
} // namespace

ExportSettings::ExportSettings(AppFolder folder) : m_folder(folder), m_config(std::move(folder)) {}

ExportFormat ExportSettings::format() const
{
    // Only exactly "EPUB" chooses EPUB; an empty or unknown value reads as TXT.
    return m_config.readIn(kSection, kFormatKey) == QLatin1String("EPUB") ? ExportFormat::Epub : ExportFormat::Txt;
}

void ExportSettings::setFormat(ExportFormat format) const
{
    m_config.writeIn(kSection, kFormatKey,
                     format == ExportFormat::Epub ? QStringLiteral("EPUB") : QStringLiteral("TXT"));
}

TxtChoice ExportSettings::txtChoice() const
{
    TxtChoice choice;
    const QString encoding = m_config.readIn(kSection, kEncodingKey);
    for (const EncodingName& e : kEncodings)
        if (encoding == QLatin1String(e.name)) choice.encoding = e.encoding;
    // Only "LF" changes the line end; "CRLF" or anything else keeps the default.
    if (m_config.readIn(kSection, kLineEndKey) == QLatin1String("LF")) choice.lineEnd = LineEnd::Lf;
    return choice;
}

void ExportSettings::setTxtChoice(const TxtChoice& choice) const
{
    for (const EncodingName& e : kEncodings)
        if (choice.encoding == e.encoding) m_config.writeIn(kSection, kEncodingKey, QLatin1String(e.name));
    m_config.writeIn(kSection, kLineEndKey,
                     choice.lineEnd == LineEnd::Lf ? QStringLiteral("LF") : QStringLiteral("CRLF"));
}

QString ExportSettings::lastFolder() const { return m_config.readIn(kSection, kFolderKey); }

void ExportSettings::setLastFolder(const QString& folder) const { m_config.writeIn(kSection, kFolderKey, folder); }

QString ExportSettings::lastAuthor() const { return m_config.readIn(kSection, kAuthorKey); }

QString ExportSettings::keyOf(const QString& path) const
{
    // For example, with root C:/app and path C:/app/books/A, relativeFilePath gives books/A, which
    // is stored as books\A.
    return AppFolder::toBackslash(QDir(m_folder.root()).relativeFilePath(path));
}

std::optional<BookLabel> ExportSettings::label(const QString& key) const
{
    BookLabel l{m_config.readIn(kTitles, key), m_config.readIn(kAuthors, key)};
    // Both values are needed: if either is empty, the book counts as never labelled.
    if (l.title.isEmpty() || l.author.isEmpty()) return std::nullopt;
    return l;
}

void ExportSettings::setLabel(const QString& key, const BookLabel& label) const
{
    m_config.writeIn(kTitles, key, label.title);
    m_config.writeIn(kAuthors, key, label.author);
    // The author is also kept on its own, so lastAuthor can offer it for the next book.
    m_config.writeIn(kSection, kAuthorKey, label.author);
}
