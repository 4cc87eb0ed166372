#pragma once
// PhraseEditor: the phrase editor window `Edit`. Lists the categories (File1) and the entries of
// the selected one (List1), edits an entry in the entry box (Text1), and runs the category and
// entry commands of its popup menus mFile and mList. It works on the library's PhraseTable: item i
// of List1 is the visible row i + 1 under the filter of the selected category. List1 reads its
// rows from the table as it paints them (a category may hold millions).
#include <QDialog>
#include <QStringList>

class PhraseEntryModel;
class PhraseLibrary;
class QListView;
class QListWidget;
class QMenu;
class QPlainTextEdit;

class PhraseEditor : public QDialog {
    Q_OBJECT
public:
    // Reads the category list from the folder "late"; nothing selected, entry list and box empty.
    explicit PhraseEditor(PhraseLibrary& library, QWidget* parent = nullptr);

    // The category list as File1 holds it, in category order.
    QStringList categoryNames() const;

    QListWidget* file1() const { return m_file1; }
    QListView* list1() const { return m_list1; }
    // List1's text at row, "" out of range, and its number of rows.
    QString entryAt(int row) const;
    int entryCount() const;
    QPlainTextEdit* text1() const { return m_textEdit; }
    QMenu* mFile() const { return m_mFile; }
    QMenu* mList() const { return m_mList; }

    // The window's commands; each comment names the list, box or menu item that runs it.
    void showCategory();   // File1: click or selection change
    void showEntry();      // List1: click or selection change
    void insertEntry();    // List1: double click; into the manuscript
    void updateEntry();    // Text1: Enter
    void addCategory();    // mNew
    void renameCategory(); // mEdit
    void deleteCategory(); // mDel
    void addEntry();       // mTem
    // mSave, and after every entry change: writes the selected category's file. False, with a
    // message shown, when there is nothing to write or the write failed.
    bool saveCategory();
    void deleteEntry(); // mCut

    // The library replaced its table: List1, which read the old one, is emptied.
    void tableReplaced();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readCategoryList();
    // The lists' fonts and places for the interface font and the names listed.
    void fitToNames();
    void afterCategoryCommand();
    int selectedCategory() const;
    int selectedEntry() const;
    // The entry box's text with CR LF line breaks, and back.
    QString entryText() const;
    void setEntryText(const QString& text);
    // Refuses names that would leave the folder or cannot be a file name; shows why.
    bool acceptName(const QString& name);
    // Whether another file in "late" has this name, letter case ignored.
    bool nameTaken(const QString& fileName, const QString& except = QString()) const;
    void error(const QString& description);

    PhraseLibrary& m_library;
    QListWidget* m_file1 = nullptr;
    QListView* m_list1 = nullptr;
    PhraseEntryModel* m_entries = nullptr;
    QPlainTextEdit* m_textEdit = nullptr;
    QMenu* m_mFile = nullptr;
    QMenu* m_mList = nullptr;
};
