#pragma once
// The about window `about`, opened from the about box: the program's version, its licence (the
// whole text compiled in) and the libraries it is built with, each with its licence.
#include <QDialog>
#include <QList>
#include <QString>

class QTabWidget;
class QTextBrowser;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    struct Library {
        QString name;
        QString licence;
        QString use;
    };
    // What the program links or has built into it, as the package's copyright file lists them.
    static QList<Library> libraries();
    // The licence's whole text, as the LICENSE file beside the sources holds it.
    static QString licenceText();

    explicit AboutWindow(QWidget* parent);

    QTextBrowser* summary() const { return m_summary; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs = nullptr;
    QTextBrowser* m_summary = nullptr;
};
