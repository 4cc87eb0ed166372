#pragma once
// PhraseLibrary: the phrase library of quick writing. It owns PhraseTable (absent until first
// created), the auto-writing items mAuto1..mAutoN of the menu mWrit, and the phrase editor window
// `Edit` while that is loaded (shown, or hidden to read the category list). Category files are the
// "*.txt" files of the folder "late", one entry per line; their numbers are their 1-based places in
// the category list as the editor window reads it.
#include "phrases/phrasetable.h"
#include "toolkit/appfolder.h"
#include "toolkit/codec.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class PhraseEditor;
class Prompts;
class QAction;
class QMenu;
class QWidget;

class PhraseLibrary : public QObject {
    Q_OBJECT
public:
    // Inserts text at the manuscript's selection, as an ordinary change of the text.
    using InsertText = std::function<void(const QString&)>;

    // mWrit holds the separator action "mAuto"; the category items go after it. window is the
    // parent of the phrase editor window (may be null).
    PhraseLibrary(const AppFolder& folder, Prompts& prompts, QMenu* mWrit, InsertText insert, QWidget* window = nullptr,
                  QObject* parent = nullptr);
    ~PhraseLibrary() override;

    // A new empty table, no filter, position at the end.
    void CreatePhraseTable();
    // Rebuilds the table and the auto-writing items from the category list of the editor window,
    // loading that window hidden when it is not loaded.
    void ReloadPhraseLibrary();
    // Appends one row per line of the file with typ = number; a file that cannot be read adds
    // the lines read before the failure. Only a plain file of at most 64 MB is read.
    void LoadCategoryFile(const QString& path, int number);
    // Auto-writing from category k (the Click of mAuto element k).
    void autoWrite(int k);

    // Null until the table is first created.
    PhraseTable* table() const { return m_table.get(); }
    // Elements 1..n of mAuto (list index i is element i + 1).
    const QList<QAction*>& autoItems() const { return m_autoItems; }

    // The phrase editor window while it is loaded, else null.
    PhraseEditor* editor() const;
    // Loads the window without showing it, when it is not loaded.
    PhraseEditor* loadEditor();
    // Shows the window modally (nEdit) and unloads it when it closes.
    void execEditor();
    // Shows the window without waiting; it unloads when closed.
    PhraseEditor* showEditor();
    // Unloads the window if it is loaded; its closing step clears the table's filter.
    void closeEditor();

    const AppFolder& folder() const { return m_folder; }
    Prompts& prompts() const { return m_prompts; }
    // The folder "late" and a category file in it.
    QString lateFolder() const;
    QString categoryPath(const QString& name) const;
    // The category list sorted the one way the program uses (pinyin order, case ignored).
    static QStringList sortedCategories(QStringList names);
    // The names the table was last loaded from, in category order.
    const QStringList& loadedCategories() const { return m_loadedNames; }
    // The encoding category `number` was read in (code page 936 for new categories).
    TextEncoding encodingOf(int number) const { return m_encodings.value(number, TextEncoding::Gbk); }
    // The line-end style of category `number` (CR LF for new categories).
    LineEnd lineEndOf(int number) const { return m_lineEnds.value(number, LineEnd::CrLf); }
    // Caption of an auto-writing item: the first two characters of the file name.
    static QString captionFor(const QString& name);

    void insertText(const QString& text);

private:
    PhraseEditor* makeEditor();
    PhraseEditor* prepareEditor();
    void setAutoItemCount(int n);

    AppFolder m_folder;
    Prompts& m_prompts;
    QPointer<QMenu> m_mWrit;
    InsertText m_insert;
    QPointer<QWidget> m_window;
    std::unique_ptr<PhraseTable> m_table;
    QList<QAction*> m_autoItems;
    QPointer<PhraseEditor> m_editor;
    QStringList m_loadedNames;
    QHash<int, TextEncoding> m_encodings;
    QHash<int, LineEnd> m_lineEnds;
};
