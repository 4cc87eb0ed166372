#include "shell/startup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installFontSubstitutions()
{
    // Without these, a missing 宋体 falls back to whatever the locale picks, often a sans face.
    const QStringList song = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                              QStringLiteral("AR PL SungtiL GB"), QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("WenQuanYi Zen Hei")};
    for (const char* name : {"宋体", "SimSun", "新宋体", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(name), song);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

void prepareApplication(QApplication& app)
{
    app.setApplicationName(QStringLiteral("qinghe"));
    app.setApplicationDisplayName(QStringLiteral("青禾写作"));
    installFontSubstitutions();
    // Qt's own buttons and dialogs speak Chinese whatever the system locale is.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* file : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto* t = new QTranslator(&app);
        if (t->load(QString::fromLatin1(file), dir)) app.installTranslator(t);
        else delete t;
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}
