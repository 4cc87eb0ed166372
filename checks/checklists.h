#pragma once
// The author's word lists in the folder "checks" of the application folder: 敏感词*.txt (one word a
// line, an optional level after a tab) and 错别字*.txt (a wrong form and its right form, split by a
// tab), "#" starting a comment, in code page 936 or UTF-8 with any line ends. Each file can be
// switched off (section "检查清单" of config.ini). Loaded into one matcher over the words of every
// list switched on; a loaded set is read-only, shared by the editor's marks and the book check.
#include "match/wordmatcher.h"
#include "toolkit/appfolder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

enum class CheckKind { Sensitive, Typo };
// 提示, 警告, 禁止: the colour of a mark, and 禁止 is asked about before an export.
enum class CheckLevel { Hint, Warning, Forbidden };

struct CheckWord {
    QString word;  // as listed
    QString right; // the right form of a 错别字, empty for a 敏感词
    CheckKind kind = CheckKind::Sensitive;
    CheckLevel level = CheckLevel::Warning;
    int list = 0; // index in CheckLists::files()
};

struct CheckListFile {
    QString name; // file name in "checks"
    CheckKind kind = CheckKind::Sensitive;
    bool enabled = true;
    int words = 0;
    int skipped = 0; // lines that are neither comments nor entries (a level without a word...)
    QString error;   // why the file could not be read
};

class CheckLists {
public:
    static constexpr const char* kFolder = "checks";
    // The file holding the words the author ignores, book by book; not a list.
    static constexpr const char* kIgnoredFile = "忽略词.txt";

    CheckLists() = default;
    // Reads every list in folder/checks (sorted by name), with the switches from config.ini.
    static std::shared_ptr<const CheckLists> load(const AppFolder& folder);
    // The same from texts already read, for tests: file name -> text.
    static std::shared_ptr<const CheckLists> fromTexts(const QList<std::pair<QString, QString>>& files,
                                                       const QStringList& switchedOff = {});

    // A list's kind from its name; nullopt for a file that is no list.
    static std::optional<CheckKind> kindOf(const QString& fileName);
    // Stores a list's switch; false when config.ini did not take it.
    static bool setEnabled(const AppFolder& folder, const QString& fileName, bool enabled);
    static bool isEnabled(const AppFolder& folder, const QString& fileName);

    static QString levelName(CheckLevel level);
    // The key of a list's switch in config.ini: any file name round-trips.
    static QString switchKey(const QString& fileName);
    // How a list shows in the menu: its name, its word count, the lines passed over, or why it
    // could not be read.
    static QString statusOf(const CheckListFile& file);

    const QList<CheckListFile>& files() const { return m_files; }
    // The words of the lists switched on; a matcher's word index is an index here.
    const QList<CheckWord>& words() const { return m_words; }
    const WordMatcher& matcher() const { return m_matcher; }
    bool isEmpty() const { return m_matcher.isEmpty(); }

    // Entries of one list's text, appended to words.
    static void parse(const QString& text, CheckKind kind, int list, QList<CheckWord>& words, int* skipped);

private:
    void build();
    QList<CheckListFile> m_files;
    QList<CheckWord> m_words;
    WordMatcher m_matcher;
};

// The words the author chose to ignore in a book, kept in checks/忽略词.txt as lines
// "书的位置<TAB>词" (the book's place: shelf and book folder, as in "Book\书名").
namespace IgnoredWords {
// The book a chapter file belongs to, "Book\书名"; empty when the path lies in no book.
QString bookOf(const AppFolder& folder, const QString& chapterPath);
// Any path inside the application folder in the same form ("Book\书名\卷一"); empty outside it.
QString placeOf(const AppFolder& folder, const QString& path);
QStringList of(const AppFolder& folder, const QString& book);
// Every book's words, read at once.
QHash<QString, QSet<QString>> all(const AppFolder& folder);
// Adds word for book; false with the reason when the file cannot be written.
bool add(const AppFolder& folder, const QString& book, const QString& word, QString* error = nullptr);
// After oldPath (a book, or a folder holding books) was renamed or moved to newPath, the words
// ignored in those books go with them. false with the reason when the file cannot be rewritten.
bool entryRenamed(const AppFolder& folder, const QString& oldPath, const QString& newPath, QString* error = nullptr);
} // namespace IgnoredWords
