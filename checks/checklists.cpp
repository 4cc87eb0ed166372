#include "checks/checklists.h"

#include "settings/config.h"
#include "toolkit/chapterfile.h"
#include "toolkit/files.h"

#include <QDir>

namespace {

const QString kSwitches = QStringLiteral("检查清单");

// The lines of text, split at CR LF, LF or CR.
QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.append(text.sliced(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start));
    return lines;
}

} // namespace

std::optional<CheckKind> CheckLists::kindOf(const QString& fileName)
{
    if (!fileName.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) return std::nullopt;
    if (fileName.startsWith(QStringLiteral("敏感词"))) return CheckKind::Sensitive;
    if (fileName.startsWith(QStringLiteral("错别字"))) return CheckKind::Typo;
    return std::nullopt;
}

QString CheckLists::levelName(CheckLevel level)
{
    switch (level) {
    case CheckLevel::Hint: return QStringLiteral("提示");
    case CheckLevel::Warning: return QStringLiteral("警告");
    case CheckLevel::Forbidden: return QStringLiteral("禁止");
    }
    return {};
}

void CheckLists::parse(const QString& text, CheckKind kind, int list, QList<CheckWord>& words, int* skipped)
{
    int bad = 0;
    for (const QStringView raw : linesOf(text)) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        QList<QStringView> parts;
        for (const QStringView part : line.tokenize(QLatin1Char('\t'), Qt::SkipEmptyParts)) parts.append(part);
        CheckWord w;
        w.kind = kind;
        w.list = list;
        w.word = parts.value(0).trimmed().toString();
        if (kind == CheckKind::Typo) {
            // A pair whose forms are the same would mark every right form.
            w.right = parts.value(1).trimmed().toString();
            w.level = CheckLevel::Hint;
            if (parts.size() != 2 || w.right.isEmpty() || w.right == w.word) {
                ++bad;
                continue;
            }
        } else {
            const QStringView level = parts.value(1).trimmed();
            if (parts.size() > 2) {
                ++bad;
                continue;
            }
            if (level.isEmpty() || level == levelName(CheckLevel::Warning)) w.level = CheckLevel::Warning;
            else if (level == levelName(CheckLevel::Hint)) w.level = CheckLevel::Hint;
            else if (level == levelName(CheckLevel::Forbidden)) w.level = CheckLevel::Forbidden;
            else {
                ++bad;
                continue;
            }
        }
        words.append(w);
    }
    if (skipped) *skipped = bad;
}

void CheckLists::build()
{
    QList<MatchWord> words;
    words.reserve(m_words.size());
    // A wrong form is found only as written: its right form may fold to the same letters.
    for (const CheckWord& w : m_words) words.append({w.word, w.kind == CheckKind::Typo});
    m_matcher = WordMatcher(words);
}

std::shared_ptr<const CheckLists> CheckLists::fromTexts(const QList<std::pair<QString, QString>>& files,
                                                        const QStringList& switchedOff)
{
    auto lists = std::make_shared<CheckLists>();
    for (const auto& [name, text] : files) {
        const std::optional<CheckKind> kind = kindOf(name);
        if (!kind) continue;
        CheckListFile file;
        file.name = name;
        file.kind = *kind;
        file.enabled = !switchedOff.contains(name);
        const int index = int(lists->m_files.size());
        QList<CheckWord> words;
        parse(text, *kind, index, words, &file.skipped);
        file.words = int(words.size());
        if (file.enabled) lists->m_words.append(words);
        lists->m_files.append(file);
    }
    lists->build();
    return lists;
}

std::shared_ptr<const CheckLists> CheckLists::load(const AppFolder& folder)
{
    auto lists = std::make_shared<CheckLists>();
    QDir dir(folder.path(QString::fromLatin1(kFolder)));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const std::optional<CheckKind> kind = kindOf(name);
        if (!kind) continue;
        CheckListFile file;
        file.name = name;
        file.kind = *kind;
        file.enabled = isEnabled(folder, name);
        const int index = int(lists->m_files.size());
        QString error;
        const std::optional<ChapterText> read = ChapterFile::read(dir.filePath(name), &error);
        if (!read) {
            file.error = error;
        } else {
            QList<CheckWord> words;
            parse(read->text, *kind, index, words, &file.skipped);
            file.words = int(words.size());
            if (file.enabled) lists->m_words.append(words);
        }
        lists->m_files.append(file);
    }
    lists->build();
    return lists;
}

bool CheckLists::isEnabled(const AppFolder& folder, const QString& fileName)
{
    bool ok = false;
    const bool on = Config::toTruth(Config(folder).readIn(kSwitches, fileName), &ok);
    return !ok || on;
}

void CheckLists::setEnabled(const AppFolder& folder, const QString& fileName, bool enabled)
{
    Config(folder).writeIn(kSwitches, fileName, Config::valueText(enabled));
}

namespace IgnoredWords {

namespace {

QString filePath(const AppFolder& folder)
{
    return folder.path(QString::fromLatin1(CheckLists::kFolder) + QLatin1Char('/')
                       + QString::fromUtf8(CheckLists::kIgnoredFile));
}

} // namespace

QString bookOf(const AppFolder& folder, const QString& chapterPath)
{
    const QString root = QDir::cleanPath(folder.root()) + QLatin1Char('/');
    const QString path = QDir::cleanPath(chapterPath);
    if (!path.startsWith(root)) return {};
    const QStringList parts = path.mid(root.size()).split(QLatin1Char('/'));
    // Shelf, book, and at least the chapter below it.
    if (parts.size() < 3) return {};
    return parts[0] + QLatin1Char('\\') + parts[1];
}

QStringList of(const AppFolder& folder, const QString& book)
{
    QStringList words;
    if (book.isEmpty()) return words;
    const std::optional<ChapterText> read = ChapterFile::read(filePath(folder));
    if (!read) return words;
    for (const QStringView line : linesOf(read->text)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0 && line.left(tab) == book) words.append(line.mid(tab + 1).toString());
    }
    return words;
}

bool add(const AppFolder& folder, const QString& book, const QString& word, QString* error)
{
    if (book.isEmpty() || word.isEmpty()) return false;
    QDir().mkpath(folder.path(QString::fromLatin1(CheckLists::kFolder)));
    const QString path = filePath(folder);
    QString text;
    TextEncoding encoding = TextEncoding::Gbk;
    LineEnd lineEnd = LineEnd::CrLf;
    if (entryExists(path)) {
        // A file we cannot read must not be replaced by one holding only this word.
        const std::optional<ChapterText> read = ChapterFile::read(path, error);
        if (!read) return false;
        text = read->text;
        encoding = read->encoding;
        lineEnd = read->lineEnd;
    }
    const QString line = book + QLatin1Char('\t') + word;
    if (linesOf(text).contains(QStringView(line))) return true;
    if (!text.isEmpty()) text += Codec::lineBreak(lineEnd);
    text += line;
    const FileResult written = writeFileAtomically(path, ChapterFile::encode(text, encoding, lineEnd));
    if (!written && error) *error = written.error;
    return bool(written);
}

} // namespace IgnoredWords
