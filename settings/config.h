#pragma once
// The settings file "config.ini": every read and every write goes to the file, nothing is cached.
#include "toolkit/appfolder.h"

#include <QString>

class Config {
public:
    explicit Config(AppFolder folder);

    // The value under key in section "config", or "" when the file, section or key is absent.
    QString ReadConfig(const QString& key) const;
    // Stores text unchanged; a write that cannot be made is lost without a message.
    void WriteConfig(const QString& key, const QString& value) const;
    void WriteConfig(const QString& key, bool value) const { WriteConfig(key, valueText(value)); }
    void WriteConfig(const QString& key, int value) const { WriteConfig(key, valueText(value)); }
    void WriteConfig(const QString& key, float value) const { WriteConfig(key, valueText(value)); }
    void WriteConfig(const QString& key, const char* value) const = delete;

    QString path() const;

    // The stored forms of values.
    static QString valueText(bool value);        // "True" / "False"
    static QString valueText(qint64 value);      // decimal, leading minus when negative
    static QString valueText(int value) { return valueText(qint64(value)); }
    static QString valueText(float value);       // shortest form, at most 7 significant digits

    // Conversions that reading parts use; nullopt-like false in *ok when the text does not convert.
    static bool toTruth(const QString& text, bool* ok);
    static qint64 toWhole(const QString& text, bool* ok);
    static double toReal(const QString& text, bool* ok);

private:
    AppFolder m_folder;
};
