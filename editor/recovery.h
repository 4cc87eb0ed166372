#pragma once
// The recovery copy: text the author typed that has not reached its file yet, kept in the
// application folder so that a death nothing can catch (a kill, a lost display, a power cut) does
// not take it along. Copies are written on a worker thread one job after another, so a removal is
// never overtaken by an older write and typing never waits for the disk.
#include "toolkit/appfolder.h"

#include <QDateTime>
#include <QString>
#include <QThreadPool>

#include <optional>

class RecoveryCopy {
public:
    struct Record {
        QString chapter; // the file the text belongs to; empty for untitled text
        QDateTime when;
        QString text;
    };

    explicit RecoveryCopy(const AppFolder& folder);
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Queues a copy of text, replacing the one kept before.
    void keep(const QString& chapter, const QString& text);
    // Queues the removal of the copy.
    void remove();
    // Writes the copy before returning, after every job queued before; false when it could not.
    bool keepNow(const QString& chapter, const QString& text);
    // Returns once every queued job is done.
    void wait();

    // The copy left by an earlier run, if there is one that can be read.
    std::optional<Record> read() const;
    QString filePath() const { return m_file; }

    static QByteArray encode(const Record& record);
    static std::optional<Record> decode(const QByteArray& bytes);

private:
    QString m_file;
    QThreadPool m_worker;
};
