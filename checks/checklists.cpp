/*
 * Reads the word lists, from disk or from given texts, into a CheckLists. Each list file's lines
 * are parsed into words with a kind and a level, the words of lists switched on are gathered, and
 * build() makes the matcher over them, whose word indexes are indexes into words(). A list's
 * switch lives in config.ini under a key from switchKey(), read by isEnabled() and written by
 * setEnabled(). The IgnoredWords functions keep the author's ignored words in one text file of
 * book-and-word lines. They add lines and, after a rename, rewrite book parts while keeping the
 * file's encoding and line ends.
 */
#include "checks/checklists.h"

#include "match/fold.h"
#include "settings/config.h"
#include "toolkit/chapterfile.h"
#include "toolkit/files.h"
#include "toolkit/renamedpath.h"
#include "works/shelves.h"

#include <QDir>

namespace {

// The config.ini section holding each list's switch.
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
        // A CR followed by LF is one break, so a, CR LF, b, CR, c gives the three lines a, b and
        // c.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    // The text after the last break is always a line: empty text gives one empty line, and text
    // ending in a break gives a last empty line.
    lines.append(text.sliced(start));
    return lines;
}

// Whether a word holds anything the matcher can find: blanks and fillers alone are never found.
bool holdsLetter(QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        char32_t c = word[i].unicode();
        // A surrogate pair is joined into one code point before the filler test; a lone surrogate
        // is tested as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(word[i].unicode(), word[i + 1].unicode());
            ++i;
        }
        if (!Fold::isFiller(c)) return true;
    }
    return false;
}

} // namespace

std::optional<CheckKind> CheckLists::kindOf(const QString& fileName)
{
    // The ending is matched case-insensitively and the prefix exactly; 忽略词.txt has neither prefix,
    // so it is no list.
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
    // Reached only for a value outside the three levels.
    return {};
}

void CheckLists::parse(const QString& text, CheckKind kind, int list, QList<CheckWord>& words, int* skipped)
{
    int bad = 0;
    for (const QStringView raw : linesOf(text)) {
        const QStringView line = raw.trimmed();
        // Blank lines, and lines whose first non-blank is #, are comments and are not counted as
        // skipped.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // The word is what stands before the first tab: a line that begins with a tab (or with
        // blanks and a tab) lists no word, and its level or right form must not become one.
        const qsizetype tab = raw.indexOf(QLatin1Char('\t'));
        QList<QStringView> fields;
        // Empty fields are dropped, so repeated tabs act as one: a word, two tabs and 禁止 still
        // give a single field.
        if (tab >= 0)
            for (const QStringView part : raw.sliced(tab + 1).tokenize(QLatin1Char('\t'), Qt::SkipEmptyParts))
                fields.append(part);
        CheckWord w;
        w.kind = kind;
        w.list = list;
        w.word = (tab < 0 ? raw : raw.first(tab)).trimmed().toString();
        // A word of blanks or fillers only, the empty word included, counts as skipped.
        if (!holdsLetter(w.word)) {
            ++bad;
            continue;
        }
        if (kind == CheckKind::Typo) {
            // A pair whose forms are the same would mark every right form.
            w.right = fields.value(0).trimmed().toString();
            w.level = CheckLevel::Hint;
            // A 错别字 line needs exactly one field after the word, non-empty and unlike the word.
            if (fields.size() != 1 || w.right.isEmpty() || w.right == w.word) {
                ++bad;
                continue;
            }
        } else {
            const QStringView level = fields.value(0).trimmed();
            // A 敏感词 line takes at most one field; more counts as skipped.
            if (fields.size() > 1) {
                ++bad;
                continue;
            }
            // No level, or a blank one, means 警告; any text other than the three names counts as
            // skipped. Example: a word, a tab and 禁止 give Forbidden.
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
    // skipped may be null; words is only appended to, never cleared.
    if (skipped) *skipped = bad;
}

QString CheckLists::statusOf(const CheckListFile& file)
{
    // The error shows before any count, as an unreadable file has none.
    if (!file.error.isEmpty()) return QStringLiteral("%1（无法读取：%2）").arg(file.name, file.error);
    if (file.skipped > 0)
        return QStringLiteral("%1（%2 条，跳过 %3 行）").arg(file.name).arg(file.words).arg(file.skipped);
    return QStringLiteral("%1（%2 条）").arg(file.name).arg(file.words);
}

void CheckLists::build()
{
    // A wrong form is found only as written: its right form may fold to the same letters.
    m_matcher = WordMatcher(m_words.size(), [this](qsizetype i) {
        const CheckWord& w = m_words[i];
        return MatchWordView{w.word, w.kind == CheckKind::Typo};
    });
}

std::shared_ptr<const CheckLists> CheckLists::fromTexts(const QList<std::pair<QString, QString>>& files,
                                                        const QStringList& switchedOff)
{
    auto lists = std::make_shared<CheckLists>();
    for (const auto& [name, text] : files) {
        const std::optional<CheckKind> kind = kindOf(name);
        // A file not named as a list is passed over and takes no index.
        if (!kind) continue;
        CheckListFile file;
        file.name = name;
        file.kind = *kind;
        file.enabled = !switchedOff.contains(name);
        // The list index counts the files kept, switched-off ones included, so CheckWord::list
        // indexes files().
        const int index = int(lists->m_files.size());
        QList<CheckWord> words;
        parse(text, *kind, index, words, &file.skipped);
        // Words are counted for every list, but only lists switched on add them to the matcher.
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
    // Sorted by name, so list indexes follow file names.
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
        // An unreadable list stays in files() with its error and no words, and still takes its
        // index.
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

QString CheckLists::switchKey(const QString& fileName)
{
    // Names the profile layout holds as they are stay as they are, so switches written before keep
    // working. Others ("=" ends a key, blanks at the ends are cut, "[" or ";" would start a section
    // or a comment, a line break ends the line) are kept as "~" and the name with "%", "=", control
    // characters and blanks at the ends as %XX of their UTF-8 (a lone surrogate as %UXXXX): no list
    // name starts with "~", and no two names share a key.
    const QChar space = QLatin1Char(' ');
    const auto lone = [&](qsizetype i) {
        const QChar c = fileName[i];
        if (c.isHighSurrogate()) return i + 1 >= fileName.size() || !fileName[i + 1].isLowSurrogate();
        if (c.isLowSurrogate()) return i == 0 || !fileName[i - 1].isHighSurrogate();
        return false;
    };
    const auto needsEscape = [&](qsizetype i) {
        const QChar c = fileName[i];
        return c == QLatin1Char('=') || c == QLatin1Char('%') || c.unicode() < 0x20 || c.unicode() == 0x7f || lone(i)
               || (c == space && (i == 0 || i + 1 == fileName.size()));
    };
    bool plain = !fileName.isEmpty() && !fileName.startsWith(QLatin1Char('[')) && !fileName.startsWith(QLatin1Char(';'))
                 && !fileName.startsWith(QLatin1Char('~'));
    // A % alone does not end plainness. A plain key never starts with ~ while every escaped key
    // does, so a plain name holding %3D cannot meet the escaped key of another name.
    for (qsizetype i = 0; plain && i < fileName.size(); ++i)
        if (fileName[i] != QLatin1Char('%') && needsEscape(i)) plain = false;
    if (plain) return fileName;
    // Example: a=b.txt becomes ~a%3Db.txt, and ;x.txt, escaped only for its first character,
    // becomes ~;x.txt.
    QString key = QStringLiteral("~");
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const QChar c = fileName[i];
        if (!needsEscape(i)) key += c;
        else if (c.isSurrogate()) key += QStringLiteral("%U%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            for (const char byte : QString(c).toUtf8())
                key += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return key;
}

bool CheckLists::isEnabled(const AppFolder& folder, const QString& fileName)
{
    bool ok = false;
    const bool on = Config::toTruth(Config(folder).readIn(kSwitches, switchKey(fileName)), &ok);
    // A missing or unreadable value counts as on; only a value Config reads as false switches a
    // list off.
    return !ok || on;
}

bool CheckLists::setEnabled(const AppFolder& folder, const QString& fileName, bool enabled)
{
    Config(folder).writeIn(kSwitches, switchKey(fileName), Config::valueText(enabled));
    // The value is read back, so false means the stored switch does not match what was asked.
    return isEnabled(folder, fileName) == enabled;
}

namespace IgnoredWords {

namespace {

QString filePath(const AppFolder& folder)
{
    return folder.path(QString::fromLatin1(CheckLists::kFolder) + QLatin1Char('/')
                       + QString::fromUtf8(CheckLists::kIgnoredFile));
}

} // namespace

QString placeOf(const AppFolder& folder, const QString& path)
{
    // Both paths are cleaned first; the root itself, or any path not under it, gives empty.
    // Example: root C:/App and path C:/App/Book/甲/ give Book\甲.
    const QString root = QDir::cleanPath(folder.root()) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(root) || clean.size() == root.size()) return {};
    return clean.mid(root.size()).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString bookOf(const AppFolder& folder, const QString& chapterPath)
{
    return Works::bookOf(folder.root(), chapterPath).key(QLatin1Char('\\'));
}

QStringList of(const AppFolder& folder, const QString& book)
{
    QStringList words;
    // An empty book has no words, and the file is not read.
    if (book.isEmpty()) return words;
    const std::optional<ChapterText> read = ChapterFile::read(filePath(folder));
    if (!read) return words;
    for (const QStringView line : linesOf(read->text)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Only lines with a book before a tab count. The word is everything after the first tab,
        // and repeats stay in the list.
        if (tab > 0 && line.left(tab) == book) words.append(line.mid(tab + 1).toString());
    }
    return words;
}

QHash<QString, QSet<QString>> all(const AppFolder& folder)
{
    QHash<QString, QSet<QString>> books;
    const std::optional<ChapterText> read = ChapterFile::read(filePath(folder));
    if (!read) return books;
    for (const QStringView line : linesOf(read->text)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Repeated lines fold into one word in the set.
        if (tab > 0) books[line.left(tab).toString()].insert(line.mid(tab + 1).toString());
    }
    return books;
}

bool add(const AppFolder& folder, const QString& book, const QString& word, QString* error)
{
    // An empty book or word gives false and leaves error untouched.
    if (book.isEmpty() || word.isEmpty()) return false;
    // The checks folder is made first, so the first word can create the file.
    QDir().mkpath(folder.path(QString::fromLatin1(CheckLists::kFolder)));
    const QString path = filePath(folder);
    QString text;
    // A new file is written in GBK with CR LF; an existing one keeps the encoding and line ends it
    // was read with.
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
    // A line already present counts as kept, and nothing is written.
    if (linesOf(text).contains(QStringView(line))) return true;
    if (!text.isEmpty()) text += Codec::lineBreak(lineEnd);
    text += line;
    const FileResult written = writeFileAtomically(path, ChapterFile::encode(text, encoding, lineEnd));
    if (!written && error) *error = written.error;
    return bool(written);
}

bool entryRenamed(const AppFolder& folder, const QString& oldPath, const QString& newPath, QString* error)
{
    const QString oldKey = placeOf(folder, oldPath), newKey = placeOf(folder, newPath);
    // Nothing to do, and success, when either path lies outside the folder or the two are the
    // same; the same holds at 661 when no file exists yet.
    if (oldKey.isEmpty() || newKey.isEmpty() || oldKey == newKey) return true;
    const QString path = filePath(folder);
    if (!entryExists(path)) return true;
    const std::optional<ChapterText> read = ChapterFile::read(path, error);
    if (!read) return false;
    // Only the book part of the lines that name the renamed book (or a book inside a renamed
    // folder) changes; every other byte stays.
    QString text;
    text.reserve(read->text.size() + 64);
    bool changed = false;
    qsizetype start = 0;
    const QString& old = read->text;
    // Each line is copied with its own break (CR LF, LF or CR), so the file's breaks survive; <=
    // lets a last empty line be visited.
    while (start <= old.size()) {
        qsizetype end = start;
        while (end < old.size() && old[end] != QLatin1Char('\n') && old[end] != QLatin1Char('\r')) ++end;
        const QString line = old.sliced(start, end - start);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString book = tab > 0 ? line.left(tab) : QString();
        // Example: renaming Book\甲 to Book\乙 turns the line Book\甲, tab, 词 into Book\乙, tab, 词.
        if (tab > 0 && isAtOrBelow(book, oldKey, QLatin1Char('\\'))) {
            text += pathAfterRename(book, oldKey, newKey, QLatin1Char('\\'));
            text += QStringView(line).mid(tab);
            changed = true;
        } else {
            text += line;
        }
        qsizetype next = end;
        if (next < old.size() && old[next] == QLatin1Char('\r')) ++next;
        if (next < old.size() && old[next] == QLatin1Char('\n')) ++next;
        text += QStringView(old).sliced(end, next - end);
        if (next >= old.size()) break;
        start = next;
    }
    // An unchanged file is not rewritten.
    if (!changed) return true;
    const FileResult written = writeFileAtomically(path, ChapterFile::encodeAsRead(text, *read));
    if (!written && error) *error = written.error;
    return bool(written);
}

} // namespace IgnoredWords
