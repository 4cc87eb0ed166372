#pragma once
// The settings file "config.ini": every read and every write goes to the file, nothing is cached.
#include "toolkit/appfolder.h"

#include <QList>
#include <QString>

#include <utility>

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

    // The editor's font and colours, written when the font or colour box is confirmed. Reads give
    // the stored text: the looks convert it and keep their own value where it does not convert.
    QString fontFace() const; // "字体": empty when no font was ever chosen
    void setFontFace(const QString& family) const;
    QString fontItalic() const; // "斜体"
    void setFontItalic(bool italic) const;
    QString fontStrikeOut() const; // "删除线": the dialog's flag byte, 0 or 1
    void setFontStrikeOut(bool strikeOut) const;
    QString fontUnderline() const; // "下划线"
    void setFontUnderline(bool underline) const;
    QString fontWeight() const; // "粗体": 400 normal, 700 bold
    void setFontWeight(int weight) const;
    QString fontCharSet() const; // "字符集"
    void setFontCharSet(int charSet) const;
    QString fontSize() const; // "字号": points
    void setFontSize(float points) const;
    QString textColor() const; // "字体颜色": a colour number 0x00BBGGRR
    void setTextColor(quint32 colorNumber) const;
    QString backColor() const; // "背景颜色": the same form
    void setBackColor(quint32 colorNumber) const;

    // "多级撤消" in section "编辑": ordinary undo and redo instead of the text box's single level;
    // off when absent or unreadable.
    bool multiLevelUndo() const;
    void setMultiLevelUndo(bool on) const;

    // Set by hand only, never written by the program.
    QString site() const;    // "网站": the maker's web site
    QString cookie() const;  // "Cookie": sent to the site's download server
    QString qqGroup() const; // "QQ群": the readers' group the about box names

    QString path() const;
    const AppFolder& folder() const { return m_folder; }

    // A key of another section of the same file, for a part that keeps settings of its own; read
    // and written as ReadConfig and WriteConfig do.
    QString readIn(const QString& section, const QString& key) const;
    void writeIn(const QString& section, const QString& key, const QString& value) const;
    // Several keys of one section set in one write of the file.
    void writeGroupIn(const QString& section, const QList<std::pair<QString, QString>>& values) const;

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
