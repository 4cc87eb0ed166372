#pragma once
// The recovery copy: text the author typed that has not reached its file yet, kept in the
// application folder so that a death nothing can catch (a kill, a lost display, a power cut) does
// not take it along. The copy holds the very bytes a save would write (the chapter's encoding and
// line ends, bytes that do not decode kept as they were), so recovering gives back the file the
// save would have made. Copies are written on a worker thread one job after another, so a removal
// is never overtaken by an older write and typing never waits for the disk.
#include "toolkit/appfolder.h"
#include "toolkit/codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QThreadPool>

#include <optional>

class RecoveryCopy {
public:
    struct Record {
        QString chapter; // the file the text belongs to; empty for untitled text
        QDateTime when;
        QString text; // as the text box holds it, with CR LF breaks
        TextEncoding encoding = TextEncoding::Gbk;
        LineEnd lineEnd = LineEnd::CrLf;
        // What a save of text writes; read from the copy. Empty in a copy an older version wrote,
        // which kept only the text (as UTF-8): its form is then the chapter's.
        QByteArray bytes;
        // Kept because the program ended and its save failed (not because it was killed).
        bool saveFailed = false;
        bool hasFileForm() const { return !bytes.isEmpty(); }
    };

    // name: the copy's file in the application folder; each place that edits text keeps its own.
    explicit RecoveryCopy(const AppFolder& folder, const QString& name = QStringLiteral(".recovery"));
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Queues a copy of the bytes a save of the chapter would write now (in the encoding given, lineEnd
    // its usual break), replacing the one kept before.
    void keep(const QString& chapter, const QByteArray& bytes, TextEncoding encoding = TextEncoding::Gbk,
              LineEnd lineEnd = LineEnd::CrLf);
    // Queues the removal of the copy.
    void remove();
    // Writes the copy before returning, after every job queued before; false when it could not.
    // saveFailed: the program is ending and could not save the text.
    bool keepNow(const QString& chapter, const QByteArray& bytes, TextEncoding encoding = TextEncoding::Gbk,
                 LineEnd lineEnd = LineEnd::CrLf, bool saveFailed = false);
    // Returns once every queued job is done.
    void wait();

    // The copy left by an earlier run, if there is one that can be read.
    std::optional<Record> read() const;
    QString filePath() const { return m_file; }

    // The copy's bytes for the record's chapter, time and file form: its bytes, or when it has none
    // its text with every break in its line-end style and one more at the end.
    static QByteArray encode(const Record& record);
    // A copy written by encode, or by an older version; nullopt when it is damaged.
    static std::optional<Record> decode(const QByteArray& bytes);

private:
    QString m_file;
    QThreadPool m_worker;
};
