#include "phrases/phraselibrary.h"

#include "phrases/phraseeditor.h"
#include "toolkit/caption.h"
#include "toolkit/files.h"

#include <QAction>
#include <QCollator>
#include <QLocale>
#include <QMenu>

#include <algorithm>

namespace {

// Appends the lines of text as rows: a line ends with CR LF (also a lone CR or LF); the end is not
// part of the entry, and a last line without an end is an entry too.
void appendLines(PhraseTable& table, int number, const QString& text)
{
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        table.addNew(number, QString(p + start, i - start));
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) table.addNew(number, QString(p + start, n - start));
}

// A category is read as a chapter is: only a plain file, and none larger than a chapter may be.
constexpr qint64 kCategoryLimit = kChapterLimit;

// The bytes of a category file as far as they could be read; nullopt when it cannot be opened.
std::optional<QByteArray> readAsFarAsPossible(const QString& path)
{
    QString error;
    std::optional<QByteArray> bytes = readWholeFile(path, &error, kCategoryLimit, PartialRead::Kept);
    if (bytes && !error.isEmpty()) {
        // A failed read keeps only the lines that arrived whole.
        const qsizetype lastBreak = std::max(bytes->lastIndexOf('\n'), bytes->lastIndexOf('\r'));
        bytes->truncate(lastBreak + 1);
    }
    return bytes;
}

} // namespace

PhraseLibrary::PhraseLibrary(const AppFolder& folder, Prompts& prompts, QMenu* mWrit, InsertText insert,
                             QWidget* window, QObject* parent)
    : QObject(parent), m_folder(folder), m_prompts(prompts), m_mWrit(mWrit), m_insert(std::move(insert)),
      m_window(window)
{}

PhraseLibrary::~PhraseLibrary()
{
    // The window refers to this library; it must not outlive it.
    delete m_editor.data();
}

void PhraseLibrary::CreatePhraseTable()
{
    // The editor's entry list reads the table; it must let go of the old one first.
    if (m_editor) m_editor->tableReplaced();
    m_table = std::make_unique<PhraseTable>();
}

void PhraseLibrary::ReloadPhraseLibrary()
{
    CreatePhraseTable();
    const QStringList names = loadEditor()->categoryNames();
    m_loadedNames = names;
    m_encodings.clear();
    m_lineEnds.clear();
    setAutoItemCount(int(names.size()));
    for (int i = 1; i <= int(names.size()); ++i) {
        m_autoItems[i - 1]->setText(captionFor(names[i - 1]));
        LoadCategoryFile(categoryPath(names[i - 1]), i);
    }
}

void PhraseLibrary::LoadCategoryFile(const QString& path, int number)
{
    if (!m_table) CreatePhraseTable();
    const std::optional<QByteArray> bytes = readAsFarAsPossible(path);
    if (!bytes) return;
    const DecodedText decoded = Codec::decode(*bytes);
    m_encodings.insert(number, decoded.encoding);
    m_lineEnds.insert(number, decoded.lineEnd);
    appendLines(*m_table, number, decoded.text);
}

void PhraseLibrary::autoWrite(int k)
{
    if (!m_table) return;
    // A category without rows yields nothing: the choice ends without inserting.
    if (const std::optional<QString> entry = takeNextEntry(*m_table, k)) insertText(*entry);
}

void PhraseLibrary::setAutoItemCount(int n)
{
    while (m_autoItems.size() > n) delete m_autoItems.takeLast();
    if (m_autoItems.size() == n) return;

    // New elements go right after the last existing one (the separator "mAuto" for the first).
    QAction* before = nullptr;
    if (m_mWrit) {
        const QList<QAction*> actions = m_mWrit->actions();
        qsizetype last = -1;
        if (!m_autoItems.isEmpty()) {
            last = actions.indexOf(m_autoItems.constLast());
        } else {
            for (qsizetype i = 0; i < actions.size(); ++i)
                if (actions[i]->objectName() == QLatin1String("mAuto")) last = i;
        }
        if (last >= 0 && last + 1 < actions.size()) before = actions[last + 1];
    }
    QList<QAction*> added;
    while (m_autoItems.size() < n) {
        const int element = int(m_autoItems.size()) + 1;
        auto* item = new QAction(this);
        item->setObjectName(QStringLiteral("mAuto%1").arg(element));
        connect(item, &QAction::triggered, this, [this, element] { autoWrite(element); });
        m_autoItems.append(item);
        added.append(item);
    }
    if (m_mWrit) m_mWrit->insertActions(before, added);
}

PhraseEditor* PhraseLibrary::makeEditor()
{
    auto* e = new PhraseEditor(*this, m_window);
    m_editor = e;
    // Closing the window by its close button (or Esc) unloads it.
    connect(e, &QDialog::finished, this, [this, e] {
        if (m_editor == e) closeEditor();
    });
    return e;
}

PhraseEditor* PhraseLibrary::editor() const { return m_editor.data(); }

PhraseEditor* PhraseLibrary::loadEditor() { return m_editor ? m_editor.data() : makeEditor(); }

void PhraseLibrary::execEditor()
{
    QPointer<PhraseEditor> e = prepareEditor();
    e->exec();
    if (e && m_editor == e) closeEditor();
}

PhraseEditor* PhraseLibrary::showEditor()
{
    PhraseEditor* e = prepareEditor();
    e->show();
    return e;
}

PhraseEditor* PhraseLibrary::prepareEditor()
{
    const bool fresh = !m_editor;
    PhraseEditor* e = loadEditor();
    // Files added, renamed or removed outside the program since the last reload would give the
    // window's numbers other categories than the table's, and a save would then write one
    // category's entries over another's file; so the table follows the window's fresh list.
    if (fresh && e->categoryNames() != m_loadedNames) ReloadPhraseLibrary();
    return e;
}

void PhraseLibrary::closeEditor()
{
    PhraseEditor* e = m_editor;
    if (!e) return;
    m_editor = nullptr;
    disconnect(e, nullptr, this, nullptr);
    e->tableReplaced(); // it outlives this call a little, the table perhaps not
    if (m_table) m_table->clearFilter();
    if (e->isVisible()) e->done(QDialog::Rejected); // ends a modal run
    e->deleteLater();
}

QString PhraseLibrary::lateFolder() const { return m_folder.path(QStringLiteral("late")); }

QString PhraseLibrary::categoryPath(const QString& name) const { return lateFolder() + QLatin1Char('/') + name; }

QStringList PhraseLibrary::sortedCategories(QStringList names)
{
    // One fixed order whatever the process locale: Chinese collation (pinyin), case ignored;
    // names equal but for case keep a stable order between them.
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

QString PhraseLibrary::captionFor(const QString& name)
{
    // Two characters, never half of a surrogate pair; "&" shown as itself, not as an access key.
    qsizetype end = 0;
    for (int taken = 0; taken < 2 && end < name.size(); ++taken)
        end += (name[end].isHighSurrogate() && end + 1 < name.size() && name[end + 1].isLowSurrogate()) ? 2 : 1;
    return captionOf(name.left(end));
}

void PhraseLibrary::insertText(const QString& text)
{
    if (m_insert) m_insert(text);
}
