#include "editor/sideeditor.h"

#include "editor/manuscript.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

SideEditor::SideEditor(Manuscript* main, QPlainTextEdit* mainEdit, Manuscript* side, QPlainTextEdit* mirror,
                       QObject* parent)
    : QObject(parent), m_main(main), m_mainEdit(mainEdit), m_side(side), m_mirror(mirror)
{
    m_mirror->setReadOnly(true);
    // Typing in the main text is followed a moment later, not keystroke by keystroke.
    m_follow = new QTimer(this);
    m_follow->setSingleShot(true);
    m_follow->setInterval(200);
    connect(m_follow, &QTimer::timeout, this, &SideEditor::copyMainText);
    connect(m_mainEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (isMirroring()) m_follow->start();
    });
    connect(m_main, &Manuscript::aboutToRead, this, &SideEditor::mainReads);
    connect(m_main, &Manuscript::chapterLoaded, this, [this](const QString& path) { mainLoaded(path); });
    connect(m_main, &Manuscript::chapterMoved, this, &SideEditor::mainMoved);
    // The main text let go of the file when it holds another (or none) once its step is over: a
    // chapter that could not be opened leaves it holding the old one.
    connect(m_main, &Manuscript::chapterLeaving, this, [this](const QString& path) {
        if (path == m_mirrored) QTimer::singleShot(0, this, &SideEditor::takeBack);
    });
}

QString SideEditor::path() const { return isMirroring() ? m_mirrored : m_side->path(); }

bool SideEditor::open(const QString& path)
{
    if (!m_main->path().isEmpty() && m_main->path() == path) {
        if (m_mirrored == path) return true;
        // The side's own file reaches its file first; then it lets go of it.
        if (!m_side->flush()) return false;
        m_side->closeCommand();
        startMirroring(path);
        return true;
    }
    if (!m_side->openChapter(path)) return false;
    m_mirrored.clear();
    m_follow->stop();
    emit showing(path, false);
    return true;
}

bool SideEditor::close()
{
    if (isMirroring()) {
        m_mirrored.clear();
        m_follow->stop();
        m_mirror->clear();
    } else if (!m_side->path().isEmpty()) {
        if (!m_side->flush()) return false;
        m_side->closeCommand();
    } else {
        return true;
    }
    emit showing(QString(), false);
    return true;
}

bool SideEditor::offerRecovery()
{
    m_side->offerRecovery();
    if (m_side->path().isEmpty()) return false;
    if (m_side->path() == m_main->path()) {
        // Kept from an older run while the main text has the file open now: the main text's words
        // are the file's, and the side follows them.
        if (!m_side->flush()) return true;
        const QString path = m_side->path();
        m_side->closeCommand();
        startMirroring(path);
        return true;
    }
    emit showing(m_side->path(), false);
    return true;
}

void SideEditor::mainReads(const QString& path)
{
    // What was typed in the side place reaches the file before the main text reads it.
    if (m_side->path() == path) m_side->flush();
}

void SideEditor::mainLoaded(const QString& path)
{
    if (m_side->path() == path && !m_side->isPending()) {
        m_side->closeCommand();
        startMirroring(path);
    } else if (path == m_mirrored) {
        copyMainText();
    } else if (isMirroring()) {
        takeBack();
    }
}

void SideEditor::takeBack()
{
    if (!isMirroring() || m_main->path() == m_mirrored) return;
    const QString path = m_mirrored;
    m_mirrored.clear();
    m_follow->stop();
    // A file deleted meanwhile is not made anew by opening it.
    const bool opened = QFileInfo::exists(path) && m_side->openChapter(path);
    emit showing(opened ? path : QString(), false);
}

void SideEditor::mainMoved(const QString& oldPath, const QString& newPath)
{
    if (oldPath != m_mirrored) return;
    m_mirrored = newPath;
    emit showing(newPath, true);
}

void SideEditor::startMirroring(const QString& path)
{
    m_mirrored = path;
    copyMainText();
    emit showing(path, true);
}

void SideEditor::copyMainText()
{
    if (!isMirroring()) return;
    const int scrolled = m_mirror->verticalScrollBar()->value();
    m_mirror->setPlainText(m_main->text());
    m_mirror->verticalScrollBar()->setValue(scrolled);
}
