#include "phrases/cabinet.h"

#include "toolkit/codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <mspack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// libmspack does all its file and memory work through this table, so it reads only the cabinet we
// name, writes only the paths we give it and cannot write more than the budget allows.
struct CabSystem {
    mspack_system sys; // first, so libmspack's pointer is ours
    qint64 budget = Cabinet::kMaxExpandedBytes;
    qint64 lastWritten = 0; // bytes written through the most recently opened output
    QString writeError;
};

struct CabHandle {
    CabSystem* owner = nullptr;
    std::unique_ptr<QFile> file; // null for the sink that only counts (entries not kept)
};

CabHandle* handle(mspack_file* f) { return reinterpret_cast<CabHandle*>(f); }

mspack_file* sysOpen(mspack_system* self, const char* filename, int mode)
{
    auto* owner = reinterpret_cast<CabSystem*>(self);
    auto h = std::make_unique<CabHandle>();
    h->owner = owner;
    const QString path = QString::fromUtf8(filename);
    if (mode == MSPACK_SYS_OPEN_WRITE) {
        owner->lastWritten = 0;
        if (!path.isEmpty()) {
            h->file = std::make_unique<QFile>(path);
            if (!h->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                owner->writeError = h->file->errorString();
                return nullptr;
            }
        }
    } else if (mode == MSPACK_SYS_OPEN_READ && !path.isEmpty()) {
        h->file = std::make_unique<QFile>(path);
        if (!h->file->open(QIODevice::ReadOnly)) return nullptr;
    } else {
        return nullptr; // the cabinet reader never needs to update or append
    }
    return reinterpret_cast<mspack_file*>(h.release());
}

void sysClose(mspack_file* f)
{
    if (!f) return;
    delete handle(f);
}

int sysRead(mspack_file* f, void* buffer, int bytes)
{
    CabHandle* h = handle(f);
    if (!h->file || bytes < 0) return -1;
    const qint64 n = h->file->read(static_cast<char*>(buffer), bytes);
    return n < 0 ? -1 : int(n);
}

int sysWrite(mspack_file* f, void* buffer, int bytes)
{
    CabHandle* h = handle(f);
    CabSystem* owner = h->owner;
    if (bytes < 0) return -1;
    if (bytes > owner->budget) {
        owner->writeError = QStringLiteral("解压后的内容太大");
        return -1;
    }
    if (h->file) {
        const qint64 n = h->file->write(static_cast<const char*>(buffer), bytes);
        if (n != bytes) {
            owner->writeError = h->file->errorString();
            return -1;
        }
    }
    owner->budget -= bytes;
    owner->lastWritten += bytes;
    return bytes;
}

int sysSeek(mspack_file* f, off_t offset, int mode)
{
    CabHandle* h = handle(f);
    if (!h->file) return -1;
    qint64 pos = offset;
    if (mode == MSPACK_SYS_SEEK_CUR) pos += h->file->pos();
    else if (mode == MSPACK_SYS_SEEK_END) pos += h->file->size();
    else if (mode != MSPACK_SYS_SEEK_START) return -1;
    if (pos < 0) return -1;
    return h->file->seek(pos) ? 0 : -1;
}

off_t sysTell(mspack_file* f)
{
    CabHandle* h = handle(f);
    return h->file ? off_t(h->file->pos()) : off_t(h->owner->lastWritten);
}

// libmspack's notes about bad cabinets would go to stderr; we report through our own error.
void sysMessage(mspack_file*, const char*, ...) {}

void* sysAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void sysFree(void* ptr) { std::free(ptr); }
void sysCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

QString describe(int mspackError)
{
    switch (mspackError) {
    case MSPACK_ERR_OPEN: return QStringLiteral("无法打开下载的词库文件");
    case MSPACK_ERR_NOMEMORY: return QStringLiteral("内存不足");
    case MSPACK_ERR_SIGNATURE: return QStringLiteral("下载的文件不是词库压缩包");
    case MSPACK_ERR_CHECKSUM: return QStringLiteral("词库压缩包校验失败，文件已损坏");
    default: return QStringLiteral("词库压缩包已损坏或不完整");
    }
}

struct Decompressor {
    mscab_decompressor* cabd = nullptr;
    mscabd_cabinet* cab = nullptr;
    ~Decompressor()
    {
        if (cab) cabd->close(cabd, cab);
        if (cabd) mspack_destroy_cab_decompressor(cabd);
    }
};

struct Entry {
    QString name;   // as stored, decoded
    QString target; // confined name; empty when the entry is not kept
    QString staged; // where it was extracted in the temporary folder
};

FileResult failure(const QString& why) { return {false, why}; }

// A name as it may appear in a message: control characters would garble the box.
QString printable(QString name)
{
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QChar::ReplacementCharacter;
    }
    return name;
}

} // namespace

namespace Cabinet {

QString decodeEntryName(const char* raw, int attribs)
{
    const QByteArrayView bytes(raw, qsizetype(std::strlen(raw)));
    if (attribs & MSCAB_ATTRIB_UTF_NAME) return QString::fromUtf8(bytes);
    // Bytes that are no code page 936 come back as lone surrogates, which no file name can hold:
    // show them as U+FFFD, as the name will be written.
    return QString::fromUtf8(Codec::decodeGbk(bytes).toUtf8());
}

std::optional<QString> confinedEntryName(const QString& name, QString* why)
{
    const auto refuse = [&](const QString& reason) -> std::optional<QString> {
        if (why) *why = reason;
        return std::nullopt;
    };
    qsizetype cut = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('/') || name[i] == QLatin1Char('\\')) cut = i;
    }
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return refuse(QStringLiteral("不是文件名"));
    for (const QChar c : last) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return refuse(QStringLiteral("含有控制字符"));
    }
    if (const auto bad = checkEntryName(last)) return refuse(*bad);
    return last;
}

bool isCategoryFileName(const QString& name) { return name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive); }

} // namespace Cabinet

namespace {

// Names and sizes first, so a refused name or an absurd size fails before anything is written.
FileResult listEntries(const mscabd_cabinet& cab, const std::function<bool(const QString&)>& keep,
                       QList<Entry>& entries, qint64& declared)
{
    for (const mscabd_file* f = cab.files; f; f = f->next) {
        Entry e;
        e.name = Cabinet::decodeEntryName(f->filename, f->attribs);
        if (!keep || keep(e.name)) {
            QString why;
            const auto confined = Cabinet::confinedEntryName(e.name, &why);
            if (!confined)
                return failure(QStringLiteral("词库压缩包中的文件名“%1”不能使用：%2").arg(printable(e.name), why));
            e.target = *confined;
        }
        declared += f->length;
        entries.append(e);
    }
    if (entries.isEmpty()) return failure(describe(MSPACK_ERR_DATAFORMAT));
    if (declared > Cabinet::kMaxExpandedBytes) return failure(QStringLiteral("词库压缩包解压后的内容太大"));
    return {};
}

// Every entry is extracted, kept ones into the staging folder and the rest only counted, so a
// damaged cabinet fails before any file of the target is touched.
FileResult extractAll(Decompressor& d, CabSystem& system, QList<Entry>& entries, const QTemporaryDir& staging)
{
    int index = 0;
    for (mscabd_file* f = d.cab->files; f; f = f->next, ++index) {
        Entry& e = entries[index];
        if (!e.target.isEmpty()) e.staged = staging.filePath(QString::number(index));
        system.writeError.clear();
        const int err = d.cabd->extract(d.cabd, f, QFile::encodeName(e.staged).constData());
        if (err != MSPACK_ERR_OK) {
            const QString why = err == MSPACK_ERR_WRITE || err == MSPACK_ERR_OPEN
                                    ? (system.writeError.isEmpty() ? describe(err) : system.writeError)
                                    : describe(err);
            return failure(QStringLiteral("无法解压“%1”：%2").arg(printable(e.name), why));
        }
        if (system.lastWritten != qint64(f->length))
            return failure(QStringLiteral("无法解压“%1”：%2").arg(printable(e.name), describe(MSPACK_ERR_DATAFORMAT)));
    }
    return {};
}

// The kept entries to move in, in cabinet order; the last entry of a name wins, as when each
// replaces the one before.
QList<int> lastOfEachName(const QList<Entry>& entries)
{
    QHash<QString, int> lastOf;
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries[i].target.isEmpty()) lastOf.insert(entries[i].target, i);
    }
    QList<int> order;
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries[i].target.isEmpty() && lastOf.value(entries[i].target) == i) order.append(i);
    }
    return order;
}

// Moves the staged files in with the old files kept aside, so a failure half-way puts everything back.
FileResult moveIn(const QList<Entry>& entries, const QList<int>& order, const QString& target, const QString& asideDir)
{
    struct Moved {
        QString path;
        QString aside; // empty when nothing of that name was there
    };
    QList<Moved> moved;
    const auto rollBack = [&] {
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
            QFile::remove(it->path);
            if (!it->aside.isEmpty()) renameReplacing(it->aside, it->path);
        }
    };
    for (const int i : order) {
        const Entry& e = entries[i];
        Moved m{target + QLatin1Char('/') + e.target, QString()};
        const QFileInfo old(m.path);
        if (old.isDir() && !old.isSymLink()) {
            rollBack();
            return failure(QStringLiteral("无法写入“%1”：同名的文件夹已存在").arg(e.target));
        }
        if (entryExists(m.path)) {
            const QString aside = asideDir + QLatin1Char('/') + QString::number(i);
            if (const int err = renameReplacing(m.path, aside)) {
                rollBack();
                return failure(
                    QStringLiteral("无法替换“%1”：%2").arg(e.target, QString::fromLocal8Bit(std::strerror(err))));
            }
            m.aside = aside;
        }
        if (const int err = renameReplacing(e.staged, m.path)) {
            if (!m.aside.isEmpty()) renameReplacing(m.aside, m.path);
            rollBack();
            return failure(
                QStringLiteral("无法写入“%1”：%2").arg(e.target, QString::fromLocal8Bit(std::strerror(err))));
        }
        moved.append(m);
    }
    return {};
}

} // namespace

FileResult expandCabinet(const QString& cabPath, const QString& targetDir,
                         const std::function<bool(const QString&)>& keep, QStringList* written)
{
    if (written) written->clear();
    const QFileInfo targetInfo(QDir::cleanPath(QDir(targetDir).absolutePath()));
    const QString target = targetInfo.absoluteFilePath();
    const QString targetShown = shownPath(targetInfo.fileName());
    if (targetInfo.exists() && !targetInfo.isDir()) return failure(QStringLiteral("“%1”不是文件夹").arg(targetShown));

    CabSystem system;
    system.sys = {sysOpen,    sysClose, sysRead, sysWrite, sysSeek, sysTell,
                  sysMessage, sysAlloc, sysFree, sysCopy,  nullptr};

    // libmspack keeps this pointer and opens the cabinet again by it for every extraction.
    const QByteArray cabName = QFile::encodeName(cabPath);
    Decompressor d;
    d.cabd = mspack_create_cab_decompressor(&system.sys);
    if (!d.cabd) return failure(describe(MSPACK_ERR_NOMEMORY));
    d.cab = d.cabd->open(d.cabd, cabName.constData());
    if (!d.cab) return failure(describe(d.cabd->last_error(d.cabd)));
    // One cabinet of a set cannot be expanded whole on its own.
    if (d.cab->prevcab || d.cab->nextcab || (d.cab->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)))
        return failure(QStringLiteral("词库压缩包不完整（分卷压缩包）"));

    QList<Entry> entries;
    qint64 declared = 0;
    if (const FileResult listed = listEntries(*d.cab, keep, entries, declared); !listed) return listed;

    const QString parent = targetInfo.absolutePath();
    const QStorageInfo storage(parent);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < declared)
        return failure(QStringLiteral("磁盘空间不足"));

    // Beside the target, so the final moves are renames within one file system.
    QTemporaryDir staging(parent + QLatin1Char('/') + targetInfo.fileName() + QStringLiteral(".part-XXXXXX"));
    if (!staging.isValid())
        return failure(QStringLiteral("无法在“%1”中建立临时文件夹：%2").arg(shownPath(parent), staging.errorString()));
    if (const FileResult extracted = extractAll(d, system, entries, staging); !extracted) return extracted;

    const QList<int> order = lastOfEachName(entries);
    if (!targetInfo.exists() && !QDir().mkpath(target))
        return failure(QStringLiteral("无法建立文件夹“%1”").arg(targetShown));
    const QString asideDir = staging.filePath(QStringLiteral("aside"));
    if (!QDir().mkpath(asideDir)) return failure(QStringLiteral("无法建立临时文件夹"));
    if (const FileResult movedIn = moveIn(entries, order, target, asideDir); !movedIn) return movedIn;
    if (written) {
        for (const int i : order) written->append(entries[i].target);
    }
    return {};
}
