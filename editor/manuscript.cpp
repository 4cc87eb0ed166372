#include "editor/manuscript.h"

#include "toolkit/files.h"
#include "toolkit/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {
const QString kErrorTitle = QStringLiteral("错误提示");
const QString kIntervalKey = QStringLiteral("定时存档");
const QString kLineBreak = QStringLiteral("\r\n");

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

Manuscript::Manuscript(QPlainTextEdit* text1, QTimer* timerS, Prompts& prompts, AppFolder folder,
                       QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_text1(text1), m_box(text1), m_timer(timerS), m_prompts(prompts), m_folder(folder),
      m_config(folder), m_dialogParent(dialogParent)
{
}

void Manuscript::setPath(const QString& path)
{
    m_path = path;
    m_text1->setProperty("Tag", path);
}

void Manuscript::makeUntitled()
{
    setPath(QString());
    // Drafts are written in code page 936 whatever the text came from.
    m_encoding = TextEncoding::Gbk;
    m_failureTold = false;
}

void Manuscript::changed()
{
    // Our own loading and emptying change the box without changing what the author wrote.
    if (!m_loading) {
        m_pending = true;
        ++m_changeCount;
    }
    // An interval of 0 means automatic saving is off; a 0 ms timer would fire all the time.
    if (m_timer->interval() > 0 && !m_timer->isActive()) m_timer->start();
}

bool Manuscript::hasUnsaved() const { return m_pending && !m_text1->document()->isEmpty(); }

void Manuscript::tick()
{
    // A failed save keeps the timer running, so the next tick tries again.
    if (hasUnsaved() && !write(Reason::Tick)) return;
    m_timer->stop();
}

bool Manuscript::save() { return write(Reason::Command); }

void Manuscript::beforeShelfSwitch()
{
    // The shelf switches whatever happens here; text that cannot reach its file becomes a draft there.
    if (m_path.isEmpty() || !hasUnsaved()) return;
    if (write(Reason::ShelfSwitch)) m_timer->stop();
}

bool Manuscript::flush()
{
    if (!hasUnsaved()) return true;
    if (!write(Reason::BeforeStep)) return false;
    m_timer->stop();
    return true;
}

bool Manuscript::flushForExit()
{
    if (!hasUnsaved()) return true;
    const bool warnedBefore = m_exitWarnedAt == m_changeCount;
    if (write(warnedBefore ? Reason::Silent : Reason::Exit)) return true;
    if (warnedBefore) return true;
    m_exitWarnedAt = m_changeCount;
    return false;
}

bool Manuscript::write(Reason reason)
{
    QString target = m_path;
    if (target.isEmpty()) {
        QString why;
        const std::optional<QString> draft = m_makeDraft ? m_makeDraft(&why) : std::nullopt;
        if (!draft) {
            tellNotSaved(reason, QStringLiteral("草稿箱"), why.isEmpty() ? QStringLiteral("无法建立草稿") : why);
            return false;
        }
        setPath(*draft);
        m_encoding = TextEncoding::Gbk;
        target = *draft;
    }
    QString text = m_box.Text();
    text += kLineBreak;
    const FileResult written = writeFileAtomically(target, Codec::encode(text, m_encoding));
    if (!written) {
        tellNotSaved(reason, shown(target), written.error);
        return false;
    }
    m_pending = false;
    m_failureTold = false;
    m_exitWarnedAt.reset();
    return true;
}

void Manuscript::tellNotSaved(Reason reason, const QString& where, const QString& why)
{
    // The timer keeps its promise: it tries again at the next tick.
    if (m_timer->interval() > 0 && !m_timer->isActive()) m_timer->start();
    if (reason == Reason::Silent) return;
    if (reason == Reason::Tick && m_failureTold) return;
    // Set before the box shows: ticks keep coming while it is open.
    m_failureTold = true;
    QString consequence;
    switch (reason) {
    case Reason::BeforeStep:
        consequence = QStringLiteral("文字仍在文本框里，没有换开别的稿件。");
        break;
    case Reason::ShelfSwitch:
        consequence = QStringLiteral("文字仍在文本框里，换到的书架中会把它另存为草稿。");
        break;
    case Reason::Exit:
        consequence = QStringLiteral("文字仍在文本框里，程序没有退出。请先把文字另存到别处；再次关闭将不保存而退出。");
        break;
    default:
        consequence = QStringLiteral("文字仍在文本框里，下次改动或到保存时间时会再试。");
        break;
    }
    m_prompts.message(m_dialogParent,
                      QStringLiteral("稿件没有保存！\n无法写入“%1”：%2\n%3").arg(where, why, consequence),
                      MsgIcon::Critical, kErrorTitle);
}

bool Manuscript::load(const QString& filePath)
{
    if (!entryExists(filePath)) {
        // A chapter that has no file yet gets an empty one, but only in the program's own folder.
        if (!liesInside(filePath, m_folder.root())) {
            m_prompts.message(m_dialogParent,
                              QStringLiteral("无法打开“%1”：文件不存在，它所在的文件夹也不在程序文件夹里，没有新建。\n文本框里的文字没有改变。")
                                  .arg(shown(filePath)),
                              MsgIcon::Critical, kErrorTitle);
            return false;
        }
        if (const FileResult made = writeFileAtomically(filePath, QByteArray()); !made) {
            m_prompts.message(m_dialogParent,
                              QStringLiteral("无法打开“%1”：%2\n文本框里的文字没有改变。").arg(shown(filePath), made.error),
                              MsgIcon::Critical, kErrorTitle);
            return false;
        }
    }
    QString error;
    const std::optional<QByteArray> bytes = readWholeFile(filePath, &error, kChapterLimit);
    if (!bytes) {
        m_prompts.message(m_dialogParent,
                          QStringLiteral("无法打开“%1”：%2\n文本框里的文字没有改变。").arg(shown(filePath), error),
                          MsgIcon::Critical, kErrorTitle);
        return false;
    }
    DecodedText decoded = Codec::decode(*bytes);
    // The line break a save appends is not part of the text.
    if (decoded.text.endsWith(kLineBreak)) decoded.text.chop(kLineBreak.size());

    m_loading = true;
    m_box.setText(decoded.text);
    m_loading = false;
    decoded.text.clear();
    m_pending = false;
    m_failureTold = false;
    m_exitWarnedAt.reset();
    m_encoding = decoded.encoding;
    setPath(filePath);
    return true;
}

bool Manuscript::openChapter(const QString& filePath)
{
    if (!flush()) return false;
    return load(filePath);
}

void Manuscript::openCommand()
{
    if (!flush()) return;
    QString chosen = m_prompts.openFile(m_dialogParent, QStringLiteral("打开文件"), m_folder.path(QStringLiteral("late")),
                                        QStringLiteral("文本文件 (*.txt)"));
    if (chosen.isEmpty()) {
        makeUntitled();
        return;
    }
    // A name typed without an extension means a text file.
    if (QFileInfo(chosen).suffix().isEmpty() && !entryExists(chosen)) chosen += QStringLiteral(".txt");
    load(chosen);
}

void Manuscript::closeCommand()
{
    if (!flush()) return;
    makeUntitled();
    m_loading = true;
    m_box.setText(QString());
    m_loading = false;
    m_pending = false;
}

std::optional<int> Manuscript::intervalFor(const QString& answer)
{
    bool ok = false;
    const double seconds = Config::toReal(answer, &ok);
    if (!ok || seconds < 0) return std::nullopt;
    // Halves go to the even neighbour.
    const double whole = std::nearbyint(seconds);
    if (whole > kMaxIntervalSeconds) return std::nullopt;
    return int(whole) * 1000;
}

void Manuscript::applyStoredInterval()
{
    // A stored value that does not convert is left alone; the default interval stays.
    if (const auto ms = intervalFor(m_config.ReadConfig(kIntervalKey))) m_timer->setInterval(*ms);
}

void Manuscript::askSaveInterval()
{
    const QString stored = m_config.ReadConfig(kIntervalKey);
    const QString answer = m_prompts.input(m_dialogParent,
                                           QStringLiteral("设置自动保存稿件的间隔时间\r\n单位是秒，请输入大于0的整数"),
                                           QStringLiteral("定时保存"), stored.isEmpty() ? QStringLiteral("1") : stored);
    bool isNumber = false;
    Config::toReal(answer, &isNumber);
    if (answer.isEmpty() || !isNumber) return;
    const std::optional<int> ms = intervalFor(answer);
    if (!ms) {
        m_prompts.message(m_dialogParent,
                          QStringLiteral("保存间隔应在0到%1秒之间，设置没有改变。").arg(kMaxIntervalSeconds));
        return;
    }
    m_config.WriteConfig(kIntervalKey, answer);
    m_timer->setInterval(*ms);
    if (*ms == 0) m_timer->stop();
}

void Manuscript::entryRenamed(const QString& oldTag, const QString& newTag, bool isChapter)
{
    if (m_path.isEmpty()) return;
    if (isChapter) {
        if (m_path == oldTag + QStringLiteral(".txt")) setPath(newTag + QStringLiteral(".txt"));
    } else if (m_path.startsWith(oldTag + QLatin1Char('/'))) {
        setPath(newTag + m_path.mid(oldTag.size()));
    }
}
