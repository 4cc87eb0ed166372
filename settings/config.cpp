#include "settings/config.h"

#include "toolkit/codec.h"
#include "toolkit/files.h"
#include "toolkit/profile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <charconv>
#include <cmath>
#include <string>

namespace {

const QString kSection = QStringLiteral("config");
const QString kLastOpenedKey = QStringLiteral("最后打开");
const QString kSaveIntervalKey = QStringLiteral("定时存档");
const QString kFontFaceKey = QStringLiteral("字体");
const QString kFontItalicKey = QStringLiteral("斜体");
const QString kFontStrikeOutKey = QStringLiteral("删除线");
const QString kFontUnderlineKey = QStringLiteral("下划线");
const QString kFontWeightKey = QStringLiteral("粗体");
const QString kFontCharSetKey = QStringLiteral("字符集");
const QString kFontSizeKey = QStringLiteral("字号");
const QString kTextColorKey = QStringLiteral("字体颜色");
const QString kBackColorKey = QStringLiteral("背景颜色");
const QString kSiteKey = QStringLiteral("网站");
const QString kCookieKey = QStringLiteral("Cookie");
const QString kQqGroupKey = QStringLiteral("QQ群");
const QString kEditingSection = QStringLiteral("编辑");
const QString kMultiLevelUndoKey = QStringLiteral("多级撤消");
// The reading buffer holds 255 bytes with the closing NUL.
constexpr qsizetype kMaxValueBytes = 254;

// Names and values in the file's own encoding, without a byte-order mark.
QByteArray bareBytes(const QString& text, TextEncoding encoding)
{
    return encoding == TextEncoding::Gbk ? Codec::encodeGbk(text) : Codec::encode(text, TextEncoding::Utf8);
}

QString bareText(const QByteArray& bytes, TextEncoding encoding)
{
    return encoding == TextEncoding::Gbk ? Codec::decodeGbk(bytes) : QString::fromUtf8(bytes);
}

// The profile routines read code page 936 or UTF-8 bytes; a UTF-16 file stays bytes to them, as
// it always was.
TextEncoding profileEncoding(QByteArrayView file)
{
    const TextEncoding encoding = Codec::decode(file).encoding;
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ? TextEncoding::Gbk : encoding;
}

QStringView trimmedView(const QString& text) { return QStringView(text).trimmed(); }

// Optional sign and at least one ASCII digit; returns the position after them, or -1.
qsizetype scanSignedDigits(QStringView s, qsizetype i)
{
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    const qsizetype start = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
    return i > start ? i : -1;
}

// The value under key in section of a settings file's bytes, as ReadConfig gives it.
QString valueIn(const QByteArray& file, TextEncoding encoding, const QString& section, const QString& key)
{
    const std::optional<QByteArray> raw =
        Profile::value(file, bareBytes(section, encoding), bareBytes(key, encoding), encoding);
    if (!raw) return {};
    if (encoding == TextEncoding::Gbk) {
        return Codec::decodeGbk(Profile::cutGbk(*raw, kMaxValueBytes));
    }
    // The cut is made in code page 936 bytes whatever the file holds.
    const QString text = bareText(*raw, encoding);
    const QByteArray gbkBytes = Codec::encodeGbk(text);
    if (gbkBytes.size() <= kMaxValueBytes) return text;
    return Codec::decodeGbk(Profile::cutGbk(gbkBytes, kMaxValueBytes));
}

// What was last read or written of each settings file, with the values asked of it, kept while the
// file's stamp stays the same: a page look applied at every resize asks for a dozen keys, and the
// file is then read and parsed once for all of them. An edit by hand or another program gives the
// file another stamp and is read afresh. Shared by every Config of the process, from any thread.
struct KeptFile {
    FileStamp stamp;
    QByteArray bytes;
    TextEncoding encoding = TextEncoding::Gbk;
    QHash<QString, QString> values; // by section, NUL, key
};
QMutex keptLock;
QHash<QString, KeptFile>& keptFiles()
{
    static QHash<QString, KeptFile> files;
    return files;
}

// How old a file's time must be before what was read of it is kept.
constexpr qint64 kSettledMs = 100;

QString keptKey(const QString& section, const QString& key) { return section + QChar(0) + key; }

} // namespace

Config::Config(AppFolder folder) : m_folder(std::move(folder)) {}

QString Config::path() const { return m_folder.path(QStringLiteral("config.ini")); }

QString Config::lastOpened() const { return ReadConfig(kLastOpenedKey); }

void Config::setLastOpened(const QString& fullPath) const { WriteConfig(kLastOpenedKey, fullPath); }

QString Config::saveInterval() const { return ReadConfig(kSaveIntervalKey); }

void Config::setSaveInterval(const QString& seconds) const { WriteConfig(kSaveIntervalKey, seconds); }

QString Config::fontFace() const { return ReadConfig(kFontFaceKey); }
void Config::setFontFace(const QString& family) const { WriteConfig(kFontFaceKey, family); }
QString Config::fontItalic() const { return ReadConfig(kFontItalicKey); }
void Config::setFontItalic(bool italic) const { WriteConfig(kFontItalicKey, italic); }
QString Config::fontStrikeOut() const { return ReadConfig(kFontStrikeOutKey); }
// The dialog's byte, not a truth value.
void Config::setFontStrikeOut(bool strikeOut) const { WriteConfig(kFontStrikeOutKey, strikeOut ? 1 : 0); }
QString Config::fontUnderline() const { return ReadConfig(kFontUnderlineKey); }
void Config::setFontUnderline(bool underline) const { WriteConfig(kFontUnderlineKey, underline); }
QString Config::fontWeight() const { return ReadConfig(kFontWeightKey); }
void Config::setFontWeight(int weight) const { WriteConfig(kFontWeightKey, weight); }
QString Config::fontCharSet() const { return ReadConfig(kFontCharSetKey); }
void Config::setFontCharSet(int charSet) const { WriteConfig(kFontCharSetKey, charSet); }
QString Config::fontSize() const { return ReadConfig(kFontSizeKey); }
void Config::setFontSize(float points) const { WriteConfig(kFontSizeKey, points); }
QString Config::textColor() const { return ReadConfig(kTextColorKey); }
void Config::setTextColor(quint32 colorNumber) const { WriteConfig(kTextColorKey, qint64(colorNumber)); }
QString Config::backColor() const { return ReadConfig(kBackColorKey); }
void Config::setBackColor(quint32 colorNumber) const { WriteConfig(kBackColorKey, qint64(colorNumber)); }

bool Config::multiLevelUndo() const
{
    bool ok = false;
    const bool on = toTruth(readIn(kEditingSection, kMultiLevelUndoKey), &ok);
    return ok && on;
}

void Config::setMultiLevelUndo(bool on) const { writeIn(kEditingSection, kMultiLevelUndoKey, valueText(on)); }

QString Config::site() const { return ReadConfig(kSiteKey); }
QString Config::cookie() const { return ReadConfig(kCookieKey); }
QString Config::qqGroup() const { return ReadConfig(kQqGroupKey); }

QString Config::ReadConfig(const QString& key) const { return readIn(kSection, key); }

void Config::WriteConfig(const QString& key, const QString& value) const { writeIn(kSection, key, value); }

QString Config::readIn(const QString& section, const QString& key) const
{
    const QString file = path();
    const FileStamp stamp = stampOf(file);
    QMutexLocker locker(&keptLock);
    auto kept = keptFiles().find(file);
    if (!stamp.exists) {
        if (kept != keptFiles().end()) keptFiles().erase(kept);
        return {};
    }
    if (kept == keptFiles().end() || !(kept->stamp == stamp)) {
        locker.unlock();
        // Stamped before the read: a change made meanwhile shows as another stamp at the next read.
        std::optional<QByteArray> bytes = readWholeFile(file);
        if (!bytes) return {};
        KeptFile fresh{stamp, std::move(*bytes), TextEncoding::Gbk, {}};
        fresh.encoding = profileEncoding(fresh.bytes);
        // File times advance by the kernel's tick, not by the nanosecond: a file changed a moment
        // ago could change again under the same stamp, so it is kept only once it has aged.
        if (QDateTime::currentMSecsSinceEpoch() - stamp.mtimeNs / 1000000 < kSettledMs)
            return valueIn(fresh.bytes, fresh.encoding, section, key);
        locker.relock();
        kept = keptFiles().insert(file, std::move(fresh));
    }
    const QString name = keptKey(section, key);
    if (const auto known = kept->values.constFind(name); known != kept->values.cend()) return *known;
    const QString value = valueIn(kept->bytes, kept->encoding, section, key);
    kept->values.insert(name, value);
    return value;
}

void Config::writeIn(const QString& section, const QString& key, const QString& value) const
{
    writeGroupIn(section, {{key, value}});
}

void Config::writeGroupIn(const QString& section, const QList<std::pair<QString, QString>>& values) const
{
    const QString file = path();
    QByteArray before;
    TextEncoding encoding = TextEncoding::Gbk;
    const bool existed = entryExists(file);
    if (existed) {
        // A file we cannot read must not be replaced by one holding only these keys.
        const std::optional<QByteArray> bytes = readWholeFile(file);
        if (!bytes) return;
        before = *bytes;
        encoding = profileEncoding(before);
    }
    QByteArray after = before;
    for (const auto& [key, value] : values) {
        const std::optional<QByteArray> changed = Profile::withValue(
            after, bareBytes(section, encoding), bareBytes(key, encoding), bareBytes(value, encoding), encoding);
        // A key the layout cannot hold is left out; the others are still written.
        if (changed) after = *changed;
    }
    if (after == before && QFileInfo::exists(file)) return;
    // A write that cannot be made is lost without a message; the old file stays whole.
    (void)writeFileAtomically(file, after);
    QMutexLocker locker(&keptLock);
    keptFiles().remove(file);
}

QString Config::valueText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString Config::valueText(qint64 value) { return QString::number(value); }

QString Config::valueText(float value)
{
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (value == 0.0f) return QStringLiteral("0");

    // Shortest digits that read back as the same float; rounded to 7 significant digits when it
    // takes more.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto digitCount = [](const std::string& s) {
        const std::size_t e = s.find('e');
        std::size_t n = 0;
        for (std::size_t i = 0; i < e; ++i) n += (s[i] >= '0' && s[i] <= '9');
        return n;
    };
    if (digitCount(sci) > 7) {
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
        sci.assign(buf, res.ptr);
    }

    // Lay the digits out without an exponent.
    const bool negative = sci[0] == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (sci[i] >= '0' && sci[i] <= '9') digits += sci[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int n = int(digits.size());

    std::string out = negative ? "-" : "";
    if (exponent < 0) {
        out += "0.";
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    } else if (exponent >= n - 1) {
        out += digits;
        out.append(std::size_t(exponent - (n - 1)), '0');
    } else {
        out += digits.substr(0, std::size_t(exponent + 1));
        out += '.';
        out += digits.substr(std::size_t(exponent + 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool Config::toTruth(const QString& text, bool* ok)
{
    const QStringView t = trimmedView(text);
    bool converted = true;
    bool result = false;
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) {
        result = true;
    } else if (t.compare(u"False", Qt::CaseInsensitive) == 0) {
        result = false;
    } else {
        const double number = toReal(text, &converted);
        result = converted && number != 0;
    }
    if (ok) *ok = converted;
    return result;
}

qint64 Config::toWhole(const QString& text, bool* ok)
{
    const QStringView t = trimmedView(text);
    qint64 result = 0;
    bool converted = scanSignedDigits(t, 0) == t.size();
    if (converted) {
        const QByteArray latin = t.toLatin1();
        const char* first = latin.constData();
        if (*first == '+') ++first;
        const auto res = std::from_chars(first, latin.constData() + latin.size(), result);
        converted = res.ec == std::errc() && res.ptr == latin.constData() + latin.size();
    }
    if (ok) *ok = converted;
    return converted ? result : 0;
}

double Config::toReal(const QString& text, bool* ok)
{
    // Decimal text: sign, digits with an optional full stop, an optional exponent ("1E-07").
    const QStringView t = trimmedView(text);
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype digits = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i, ++digits;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i, ++digits;
    }
    bool converted = digits > 0;
    if (converted && i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        i = scanSignedDigits(t, i + 1);
        converted = i >= 0;
    }
    converted = converted && i == t.size();
    double result = 0;
    if (converted) {
        const QByteArray latin = t.toLatin1();
        const char* first = latin.constData();
        if (*first == '+') ++first;
        const auto res = std::from_chars(first, latin.constData() + latin.size(), result);
        converted = res.ec == std::errc() && res.ptr == latin.constData() + latin.size() && std::isfinite(result);
    }
    if (ok) *ok = converted;
    return converted ? result : 0;
}
