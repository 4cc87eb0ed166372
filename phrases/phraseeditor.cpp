#include "phrases/phraseeditor.h"

#include "phrases/phraseentrymodel.h"
#include "phrases/phraselibrary.h"
#include "textbox/textbox.h"
#include "toolkit/codec.h"
#include "toolkit/files.h"
#include "toolkit/prompts.h"
#include "toolkit/twips.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>

namespace {
const QString kNewEntry = QStringLiteral("新增词条");
const QString kNamePrompt = QStringLiteral("请输入要添加的分类名字");
const QString kCategoryTitle = QStringLiteral("新建分类");
const QString kDefaultName = QStringLiteral("分类");

// The window's layout in twips: its size, then each control's left, top, width and height.
constexpr int kWindowWidth = 6360;
constexpr int kWindowHeight = 6105;
constexpr QRect kCategoryListPlace(120, 120, 855, 5910);
constexpr QRect kEntryListPlace(1080, 120, 5175, 4560);
constexpr QRect kEntryBoxPlace(1080, 4680, 5175, 1335);

int listIndex(const QAbstractItemView* list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

QAction* addCommand(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}
} // namespace

PhraseEditor::PhraseEditor(PhraseLibrary& library, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_library(library)
{
    setObjectName(QStringLiteral("Edit"));
    setWindowTitle(QStringLiteral("快速写作－修饰内容编辑"));

    m_file1 = new QListWidget(this);
    m_file1->setObjectName(QStringLiteral("File1"));

    m_list1 = new QListView(this);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows of one height: the view never measures every row of a long category.
    m_list1->setUniformItemSizes(true);
    m_entries = new PhraseEntryModel(this);
    m_list1->setModel(m_entries);

    m_textEdit = new QPlainTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("Text1"));
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_textEdit->setToolTip(QStringLiteral("按回车编辑"));

    for (QAbstractItemView* list : std::initializer_list<QAbstractItemView*>{m_file1, m_list1}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->viewport()->installEventFilter(this);
    }
    m_textEdit->installEventFilter(this);

    // Popup menus only; they never show in a menu bar.
    m_mFile = new QMenu(QStringLiteral("文件"), this);
    m_mFile->setObjectName(QStringLiteral("mFile"));
    connect(addCommand(m_mFile, "mNew", QStringLiteral("添加")), &QAction::triggered, this, &PhraseEditor::addCategory);
    connect(addCommand(m_mFile, "mEdit", QStringLiteral("修改")), &QAction::triggered, this,
            &PhraseEditor::renameCategory);
    connect(addCommand(m_mFile, "mDel", QStringLiteral("删除")), &QAction::triggered, this,
            &PhraseEditor::deleteCategory);
    m_mList = new QMenu(QStringLiteral("列表"), this);
    m_mList->setObjectName(QStringLiteral("mList"));
    connect(addCommand(m_mList, "mTem", QStringLiteral("添加词条")), &QAction::triggered, this,
            &PhraseEditor::addEntry);
    connect(addCommand(m_mList, "mSave", QStringLiteral("保存修改")), &QAction::triggered, this,
            &PhraseEditor::saveCategory);
    connect(addCommand(m_mList, "mCut", QStringLiteral("删除词条")), &QAction::triggered, this,
            &PhraseEditor::deleteEntry);

    // A list's Click follows every change of its selection, and a click on the selected item.
    connect(m_file1, &QListWidget::itemSelectionChanged, this, &PhraseEditor::showCategory);
    connect(m_file1, &QListWidget::itemClicked, this, &PhraseEditor::showCategory);
    connect(m_list1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PhraseEditor::showEntry);
    connect(m_list1, &QAbstractItemView::clicked, this, &PhraseEditor::showEntry);
    connect(m_list1, &QAbstractItemView::doubleClicked, this, &PhraseEditor::insertEntry);

    readCategoryList();
}

QStringList PhraseEditor::categoryNames() const
{
    QStringList names;
    names.reserve(m_file1->count());
    for (int i = 0; i < m_file1->count(); ++i) names.append(m_file1->item(i)->text());
    return names;
}

void PhraseEditor::readCategoryList()
{
    const QStringList names =
        QDir(m_library.lateFolder()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Unsorted);
    const QSignalBlocker blocker(m_file1);
    m_file1->clear();
    m_file1->addItems(PhraseLibrary::sortedCategories(names));
    fitToNames();
}

void PhraseEditor::fitToNames()
{
    // The category list in its own face and size, or in the interface font's size when that is larger.
    QFont listFont(QStringLiteral("宋体"));
    listFont.setPointSizeF(qMax(10.5, font().pointSizeF()));
    m_file1->setFont(listFont);
    // Every category's whole name shows: the list widens as far as the longest needs, and the
    // entry list, the entry box and the window widen or move by as much. At the designed font
    // and with short names, all keep their designed places.
    const QRect categories = twipRect(kCategoryListPlace);
    const int frames = 2 * m_file1->frameWidth();
    const bool scrolls = m_file1->count() * m_file1->sizeHintForRow(0) > categories.height() - frames;
    const int need = m_file1->sizeHintForColumn(0) + frames
                     + (scrolls ? m_file1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_file1) : 0);
    const int wider = qMax(0, need - categories.width());
    m_file1->setGeometry(categories.adjusted(0, 0, wider, 0));
    m_list1->setGeometry(twipRect(kEntryListPlace).translated(wider, 0));
    m_textEdit->setGeometry(twipRect(kEntryBoxPlace).translated(wider, 0));
    setFixedSize(twips(kWindowWidth) + wider, twips(kWindowHeight));
}

void PhraseEditor::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_textEdit) fitToNames();
}

QString PhraseEditor::entryAt(int row) const { return m_entries->index(row).data().toString(); }

int PhraseEditor::entryCount() const { return m_entries->rowCount(); }

void PhraseEditor::tableReplaced()
{
    const QSignalBlocker blocker(m_list1->selectionModel());
    m_entries->clear();
}

int PhraseEditor::selectedCategory() const { return listIndex(m_file1); }
int PhraseEditor::selectedEntry() const { return listIndex(m_list1); }

// Through the text box adapter, so that no-break spaces and separators stay what they are.
QString PhraseEditor::entryText() const { return TextBox(m_textEdit).text(); }

void PhraseEditor::setEntryText(const QString& text) { TextBox(m_textEdit).setText(text); }

void PhraseEditor::showCategory()
{
    const int c = selectedCategory();
    if (c < 0) return;
    const QSignalBlocker blocker(m_list1->selectionModel());
    PhraseTable* table = m_library.table();
    if (!table) {
        m_entries->clear();
        return;
    }
    table->setFilter(c + 1);
    // The list reads its rows as it paints them; the current row still ends past the last one, as
    // after reading the category through, so auto-writing next starts again from the first row.
    table->moveEnd();
    m_entries->show(table, c + 1);
}

void PhraseEditor::showEntry()
{
    const int i = selectedEntry();
    PhraseTable* table = m_library.table();
    if (i < 0 || !table || !table->setAbsolutePosition(i + 1)) return;
    setEntryText(table->dat());
}

void PhraseEditor::insertEntry() { m_library.insertText(entryText()); }

void PhraseEditor::updateEntry()
{
    const QString text = entryText();
    const int i = selectedEntry();
    if (text.isEmpty() || i < 0) return;
    PhraseTable* table = m_library.table();
    if (table && table->setAbsolutePosition(i + 1)) table->setDat(text);
    m_entries->changed(i);
    saveCategory();
}

void PhraseEditor::addEntry()
{
    const int c = selectedCategory();
    PhraseTable* table = m_library.table();
    if (c < 0 || !table) return;
    table->addNew(c + 1, kNewEntry);
    if (m_entries->table() == table && m_entries->typ() == c + 1) m_entries->appended();
    else m_entries->show(table, c + 1);
    m_list1->setCurrentIndex(m_entries->index(m_entries->rowCount() - 1)); // selecting it shows it in the entry box
}

void PhraseEditor::deleteEntry()
{
    const int i = selectedEntry();
    if (i < 0) return;
    PhraseTable* table = m_library.table();
    if (table && table->setAbsolutePosition(i + 1)) table->deleteCurrent();
    {
        const QSignalBlocker blocker(m_list1->selectionModel());
        m_entries->removed(i);
        m_list1->clearSelection();
        m_list1->setCurrentIndex(QModelIndex());
    }
    saveCategory();
}

bool PhraseEditor::saveCategory()
{
    const int c = selectedCategory();
    if (c < 0) {
        error(QStringLiteral("没有选中分类，无处保存。"));
        return false;
    }
    const QString name = m_file1->item(c)->text();
    PhraseTable* table = m_library.table();
    // Never write a category from a table that does not hold it: that would empty or swap its file.
    if (!table || m_library.loadedCategories().value(c) != name) {
        error(QStringLiteral("分类“%1”的内容尚未载入，没有保存。").arg(name));
        return false;
    }
    table->setFilter(c + 1);
    QString content;
    for (; !table->eof(); table->moveNext()) {
        content += table->dat();
        content += QLatin1String("\r\n");
    }
    // Every line ends as the file's lines did, those inside an entry too.
    content = Codec::withLineEnds(content, m_library.lineEndOf(c + 1));
    const QByteArray bytes = content.isEmpty() ? QByteArray() : Codec::encode(content, m_library.encodingOf(c + 1));
    const QString path = m_library.categoryPath(name);
    const FileResult written = writeFileAtomically(path, bytes);
    if (!written) {
        error(QStringLiteral("无法保存分类“%1”：%2").arg(shownPath(path), written.error));
        return false;
    }
    return true;
}

bool PhraseEditor::acceptName(const QString& name)
{
    const std::optional<QString> refusal = checkEntryName(name, NameUse::PhraseCategory);
    if (!refusal) return true;
    error(*refusal);
    return false;
}

bool PhraseEditor::nameTaken(const QString& fileName, const QString& except) const
{
    const QDir late(m_library.lateFolder());
    if (fileName != except && QFileInfo::exists(late.filePath(fileName))) return true;
    const QStringList present = late.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& other : present)
        if (other != except && other.compare(fileName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void PhraseEditor::addCategory()
{
    const QString answer = m_library.prompts().input(this, kNamePrompt + QStringLiteral("\r\n适宜的标准是两个汉字！"),
                                                     kCategoryTitle, kDefaultName);
    if (answer.isEmpty()) return;
    if (!acceptName(answer)) return;
    const QString fileName = answer + QStringLiteral(".txt");
    if (nameTaken(fileName)) return; // an existing category is left as it is, without a word
    const QString path = m_library.categoryPath(fileName);
    // A file that appeared meanwhile is left as it is, without a word.
    bool existed = false;
    if (const FileResult made = createNewFile(path, &existed); !made) {
        if (!existed) error(QStringLiteral("无法建立分类“%1”：%2").arg(shownPath(path), made.error));
        return;
    }
    afterCategoryCommand();
}

void PhraseEditor::renameCategory()
{
    const QString answer = m_library.prompts().input(this, kNamePrompt + QStringLiteral("\r\n适宜的名称是两个汉字！"),
                                                     kCategoryTitle, kDefaultName);
    if (answer.isEmpty()) return;
    const int c = selectedCategory();
    if (c < 0) return;
    const QString oldName = m_file1->item(c)->text();
    const QString oldPath = m_library.categoryPath(oldName);
    if (!QFileInfo::exists(oldPath)) return;
    if (!acceptName(answer)) return;
    const QString newName = answer + QStringLiteral(".txt");
    if (newName != oldName) {
        if (nameTaken(newName, oldName)) {
            error(QStringLiteral("已有名为“%1”的分类，不能改用这个名字。").arg(answer));
            return;
        }
        const FileResult renamed = renameWithoutReplacing(oldPath, m_library.categoryPath(newName));
        if (!renamed) {
            error(renamed.error);
            return;
        }
    }
    afterCategoryCommand();
}

void PhraseEditor::deleteCategory()
{
    const int c = selectedCategory();
    if (c < 0) return;
    // To the trash rather than gone: one misplaced click must not cost a whole category.
    const FileResult removed = removeToTrash(m_library.categoryPath(m_file1->item(c)->text()));
    if (!removed) {
        error(removed.error);
        return;
    }
    afterCategoryCommand();
}

void PhraseEditor::afterCategoryCommand()
{
    readCategoryList();
    tableReplaced();
    m_library.ReloadPhraseLibrary();
}

void PhraseEditor::error(const QString& description)
{
    m_library.prompts().message(this, description, MsgIcon::Critical, kErrorTitle);
}

bool PhraseEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            updateEntry(); // Enter edits the entry and never breaks its line
            return true;
        }
        return false;
    }
    const bool onFiles = watched == m_file1->viewport();
    if (!onFiles && watched != m_list1->viewport()) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A right click leaves the selection alone, so the popup acts on what was selected; so does
        // a click on no item, which would otherwise clear it and leave the commands nothing to act on.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QAbstractItemView* list = onFiles ? static_cast<QAbstractItemView*>(m_file1) : m_list1;
        return mouse->button() == Qt::RightButton || !list->indexAt(mouse->position().toPoint()).isValid();
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;
        (onFiles ? m_mFile : m_mList)->popup(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

void PhraseEditor::keyPressEvent(QKeyEvent* event)
{
    // The window closes by its close button only, not by Esc as dialogs otherwise do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PhraseEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
