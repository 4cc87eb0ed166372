#pragma once
// A second place that edits files beside the main text (the card panel), kept from ever holding
// the file the main text has open: two texts of one file, each saved by its own manuscript, would
// overwrite each other or ask which one to keep. While the main text has the file, the side place
// shows the main text's words read-only and saves nothing; it takes the file back when the main
// text leaves it. The manuscripts and boxes are lent by the window.
#include <QObject>
#include <QString>

class Manuscript;
class QPlainTextEdit;
class QTimer;

class SideEditor : public QObject {
    Q_OBJECT
public:
    // side edits in its own box; mirror is the read-only box that shows the main text's words.
    SideEditor(Manuscript* main, QPlainTextEdit* mainEdit, Manuscript* side, QPlainTextEdit* mirror,
               QObject* parent = nullptr);

    // Opens a file in the side place: in the side manuscript, or, when the main text has it, as the
    // main text's words. False when nothing was opened.
    bool open(const QString& path);
    // The side place shows nothing: its pending text reaches its file first. False (the file still
    // open) when that could not be saved.
    bool close();
    // The file the side place shows (its own or the main text's), or empty.
    QString path() const;
    // The side place shows the main text's file.
    bool isMirroring() const { return !m_mirrored.isEmpty(); }
    // At start: the side's recovery copy from an earlier run is offered. True when the side place
    // shows a file afterwards.
    bool offerRecovery();

signals:
    // What the side place shows changed: path, and whether it follows the main text.
    void showing(const QString& path, bool mirrored);

private:
    void mainReads(const QString& path);
    void mainLoaded(const QString& path);
    void mainMoved(const QString& oldPath, const QString& newPath);
    void startMirroring(const QString& path);
    // The main text let go of the mirrored file: the side edits it again.
    void takeBack();
    void copyMainText();

    Manuscript* m_main;
    QPlainTextEdit* m_mainEdit;
    Manuscript* m_side;
    QPlainTextEdit* m_mirror;
    QTimer* m_follow;
    QString m_mirrored;
};
