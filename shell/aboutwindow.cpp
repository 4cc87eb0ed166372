/*
 * Builds the about dialog from two tabs: a rich-text summary with the version, the licence notice
 * and a table of the libraries, and a plain-text copy of the licence read from the resource
 * ":/LICENSE". The library rows and the version are HTML-escaped before they go into the summary's
 * markup. A link in the summary switches to the licence tab instead of navigating. The dialog
 * deletes itself when closed, and its size follows the font.
 */
#include "shell/aboutwindow.h"

#include "shell/commandline.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// The href of the summary's licence link; the anchorClicked handler compares the clicked URL's
// string with this same constant, so the two cannot drift apart.
const QString kLicenceLink = QStringLiteral("licence");

// Every library field and the version go through this, so a "<" or "&" in them shows as text
// instead of breaking the table's markup.
QString escaped(const QString& s) { return s.toHtmlEscaped(); }
} // namespace

QList<AboutWindow::Library> AboutWindow::libraries()
{
    return {
        {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0（其中 Qt Charts 为 GPL-3.0）"),
         QStringLiteral("窗口、菜单、网络和数据库的基础；统计图表")},
        {QStringLiteral("espeak-ng"), QStringLiteral("GPL-3.0 或更新版本"), QStringLiteral("朗读")},
        {QStringLiteral("libmspack"), QStringLiteral("LGPL-2.1"), QStringLiteral("解开下载的词库（CAB 压缩包）")},
        {QStringLiteral("SQLite"), QStringLiteral("公有领域"), QStringLiteral("历史版本、写作统计和同步状态的数据库")},
        {QStringLiteral("zstd"), QStringLiteral("BSD-3-Clause"), QStringLiteral("压缩历史版本")},
        {QStringLiteral("libzip"), QStringLiteral("BSD-3-Clause"), QStringLiteral("导出 EPUB 电子书")},
        {QStringLiteral("dtl"), QStringLiteral("BSD-3-Clause"), QStringLiteral("历史版本里比较两份文字的差别")},
        {QStringLiteral("OpenCC 的词典数据"), QStringLiteral("Apache-2.0"),
         QStringLiteral("繁体字和简体字的对照（检查和设定卡用，编译时做成表）")},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-2-Clause"), QStringLiteral("把同步密码存进系统的密钥环")},
    };
}

QString AboutWindow::licenceText()
{
    // Read from the Qt resource system; if it cannot be opened, the licence tab is simply empty.
    QFile f(QStringLiteral(":/LICENSE"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("关于青禾写作"));
    // The dialog frees itself on close, so a caller must not keep using the pointer after that or
    // delete it again.
    setAttribute(Qt::WA_DeleteOnClose);

    // One escaped row per library, appended after the header row as the table's third placeholder.
    QString libraryRows;
    for (const Library& l : libraries())
        libraryRows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                           .arg(escaped(l.name), escaped(l.licence), escaped(l.use));
    // The multi-argument arg() fills %1, %2 and %3 in one pass, so a "%" inside the version or the
    // rows is never taken for a placeholder; libraryRows goes in as markup, which is why its
    // fields were escaped one by one.
    const QString html =
        QStringLiteral(
            "<h2>青禾写作</h2>"
            "<p>版本 %1</p>"
            "<p>写长篇小说的助手：书架上的作品和章节、自动保存、历史版本、写作统计、全书查找、检查和同步。</p>"
            "<h3>许可证</h3>"
            "<p>青禾写作是自由软件：你可以按照自由软件基金会发布的 GNU 通用公共许可证第 3 版，"
            "或者（由你选择）任何更新的版本（GPL-3.0-or-later），再发布和修改它。</p>"
            "<p>发布它是希望它对你有用，但不提供任何担保，连适销性或适合某一特定用途的默示担保也没有。"
            "详见 <a href=\"%2\">许可证全文</a>。</p>"
            "<h3>用到的程序库</h3>"
            "<p>这些程序库各有自己的许可证，都和 GPL-3.0 相容：</p>"
            "<table cellspacing=\"0\" cellpadding=\"4\" border=\"1\">"
            "<tr><th>名称</th><th>许可证</th><th>用途</th></tr>%3</table>")
            .arg(escaped(programVersion()), kLicenceLink, libraryRows);

    m_summary = new QTextBrowser(this);
    m_summary->setObjectName(QStringLiteral("aboutText"));
    m_summary->setAccessibleName(QStringLiteral("关于青禾写作"));
    // With link opening off, a click only emits anchorClicked, and the summary's content stays as
    // set.
    m_summary->setOpenLinks(false);
    m_summary->setHtml(html);

    auto* licence = new QPlainTextEdit(this);
    licence->setObjectName(QStringLiteral("licenceText"));
    licence->setAccessibleName(QStringLiteral("许可证全文"));
    licence->setReadOnly(true);
    // No wrapping keeps the licence's own line breaks and column layout.
    licence->setLineWrapMode(QPlainTextEdit::NoWrap);
    licence->setPlainText(licenceText());

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("aboutTabs"));
    m_tabs->addTab(m_summary, QStringLiteral("关于"));
    m_tabs->addTab(licence, QStringLiteral("许可证全文"));
    // Links other than the licence one do nothing.
    connect(m_summary, &QTextBrowser::anchorClicked, this, [this, licence](const QUrl& url) {
        if (url.toString() == kLicenceLink) m_tabs->setCurrentWidget(licence);
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("aboutClose"));
    close->setDefault(true);
    // The close button has the accept role and is the default button, so it and Enter both end in
    // accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);

    const QFontMetrics metrics(font());
    // The starting size scales with the font: 44 advances of a single character wide and 30 line
    // spacings tall.
    resize(metrics.horizontalAdvance(QString(44, QChar(0x5b57))), metrics.lineSpacing() * 30);
}
