/*
 * Shows the compiled-in manual in a top-level window owned by the main window, one at a time:
 * showFor reuses the window it finds among the owner's direct children by object name, or builds a
 * new one. The constructor lays out three navigation buttons above a text browser and ties each
 * button's enabled state to the browser's history. It then opens the contents page and sizes the
 * window from the browser's font and the screen.
 */
#include "shell/manualwindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

QUrl ManualWindow::contentsPage() { return QUrl(QStringLiteral("qrc:/manual/index.html")); }

QString ManualWindow::pagesFolder() { return QStringLiteral(":/manual"); }

ManualWindow* ManualWindow::showFor(QWidget* owner)
{
    // The lookup depends on the object name set in the constructor and checks only direct
    // children, so both must stay as they are or every opening makes another window.
    auto* manual = owner->findChild<ManualWindow*>(QStringLiteral("manual"), Qt::FindDirectChildrenOnly);
    if (!manual) manual = new ManualWindow(owner);
    manual->show();
    manual->raise();
    manual->activateWindow();
    return manual;
}

ManualWindow::ManualWindow(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("manual"));
    setWindowTitle(QStringLiteral("青禾写作使用说明"));
    // Nothing to keep: closing ends this window, the next opening starts at the contents.
    setAttribute(Qt::WA_DeleteOnClose);

    // Each button gets its caption and shortcut, and a tooltip that puts the shortcut in the
    // platform's notation after the caption.
    auto makeButton = [this](const char* name, const QString& text, const QKeySequence& key) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setShortcut(key);
        b->setToolTip(QStringLiteral("%1（%2）").arg(text, key.toString(QKeySequence::NativeText)));
        return b;
    };
    m_home = makeButton("manualHome", QStringLiteral("目录"), QKeySequence(Qt::ALT | Qt::Key_Home));
    m_back = makeButton("manualBack", QStringLiteral("后退"), QKeySequence(Qt::ALT | Qt::Key_Left));
    m_forward = makeButton("manualForward", QStringLiteral("前进"), QKeySequence(Qt::ALT | Qt::Key_Right));

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("manualText"));
    m_browser->setAccessibleName(QStringLiteral("使用说明"));
    // Pages link to each other inside the program; an address on the web goes to the browser.
    m_browser->setOpenExternalLinks(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_home);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    connect(m_home, &QToolButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    // Both start disabled because the history is empty on a fresh window; after that, only the
    // browser's availability signals switch them.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    m_browser->setSource(contentsPage());

    // Wide enough for the pictures of the main window at their size, and for about forty-six
    // characters a line at larger interface fonts.
    const QFontMetrics metrics(m_browser->font());
    // Width is the larger of 860 pixels and the advance of 46 copies of one character; height is
    // 34 line spacings. Then each side is capped at nine tenths of the screen's available area: a
    // 1000-pixel-high area allows at most 900. Without an owner the window's own screen is used.
    QSize size(qMax(860, metrics.horizontalAdvance(QString(46, QChar(0x5b57)))), metrics.lineSpacing() * 34);
    if (const QScreen* s = owner ? owner->screen() : screen()) size = size.boundedTo(s->availableSize() * 9 / 10);
    resize(size);
}
