#pragma once
// The manual `manual`: the Chinese guide compiled into the program, shown page by page in a text
// browser with 目录, 后退 and 前进. It keeps nothing between openings: each one starts at the contents.
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

class ManualWindow : public QWidget {
    Q_OBJECT
public:
    // The first page, and where the pages and their pictures are compiled in.
    static QUrl contentsPage();
    static QString pagesFolder();

    // The manual of owner's window: the open one brought forward, or a new one at the contents.
    static ManualWindow* showFor(QWidget* owner);

    explicit ManualWindow(QWidget* owner);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
    QToolButton* m_home = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
};
