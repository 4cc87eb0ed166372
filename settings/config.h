#pragma once
// The settings file "config.ini": every read and every write goes to the file, nothing is cached.
#include "toolkit/appfolder.h"

#include <QString>

class Config {
public:
    explicit Config(AppFolder folder);

    // The value under key in section "config", or "" when the file, section or key is absent.
    // Like the platform's reading buffer, a value is cut to its first 254 bytes in code page 936.
    QString ReadConfig(const QString& key) const;
    // Stores text unchanged; a write that cannot be made is lost without a message.
    void WriteConfig(const QString& key, const QString& value) const;
    void WriteConfig(const QString& key, bool value) const { WriteConfig(key, valueText(value)); }
    void WriteConfig(const QString& key, int value) const { WriteConfig(key, valueText(value)); }
    void WriteConfig(const QString& key, uint value) const { WriteConfig(key, valueText(qint64(value))); }
    void WriteConfig(const QString& key, qint64 value) const { WriteConfig(key, valueText(value)); }
    void WriteConfig(const QString& key, float value) const { WriteConfig(key, valueText(value)); }
    void WriteConfig(const QString& key, const char* value) const = delete;

    // Keys that several parts share, each spelled here only.
    // "最后打开": the full path in the tree (texts joined by "\") of the chapter last opened there.
    QString lastOpened() const;
    void setLastOpened(const QString& fullPath) const;
    // "定时存档": the auto-save interval in seconds, as the author typed it.
    QString saveInterval() const;
    void setSaveInterval(const QString& seconds) const;

    QString path() const;

    // A key of another section of the same file, for a part that keeps settings of its own; read
    // and written as ReadConfig and WriteConfig do.
    QString readIn(const QString& section, const QString& key) const;
    void writeIn(const QString& section, const QString& key, const QString& value) const;

    // The stored forms of values.
    static QString valueText(bool value);   // "True" / "False"
    static QString valueText(qint64 value); // decimal, leading minus when negative
    static QString valueText(int value) { return valueText(qint64(value)); }
    static QString valueText(float value); // shortest form, at most 7 significant digits

    // Conversions that reading parts use; *ok is false when the text does not convert, and the
    // reading part then keeps its own default. Blanks around the text are ignored.
    // Truth: "True"/"False" in any letter case, or a decimal number (0 is false, others true).
    // Whole: decimal digits with an optional sign. Real: decimal digits with a full stop for the
    // fraction and an optional exponent; infinities and NaN do not convert.
    static bool toTruth(const QString& text, bool* ok);
    static qint64 toWhole(const QString& text, bool* ok);
    static double toReal(const QString& text, bool* ok);

private:
    AppFolder m_folder;
};
