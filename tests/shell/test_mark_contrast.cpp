// The underlines of 敏感词, 错别字 and card names stay readable (3:1 at least) on every page: the
// writing room's looks, the light and the dark palette, and backgrounds an author picks; in the
// real window they follow the page when its colour changes.
#include "cards/cardlinks.h"
#include "checks/checkdesk.h"
#include "checks/checkmarks.h"
#include "room/pagelook.h"
#include "shell/mainwindow.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"
#include "toolkit/contrast.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {
// The dark palette a desktop theme gives, as far as the page goes.
const QColor kDarkBase(35, 35, 35);

// Every colour a check mark can take.
QList<CheckWord> checkWords()
{
    QList<CheckWord> out;
    CheckWord typo;
    typo.kind = CheckKind::Typo;
    out.append(typo);
    for (const CheckLevel level : {CheckLevel::Hint, CheckLevel::Warning, CheckLevel::Forbidden}) {
        CheckWord w;
        w.level = level;
        out.append(w);
    }
    return out;
}

// The kinds with colours of their own, and some that take a hue of their name.
const QStringList kCardKinds = {QStringLiteral("人物"), QStringLiteral("地点"), QStringLiteral("物品"),
                                QStringLiteral("势力"), QStringLiteral("功法"), QStringLiteral("组织"),
                                QStringLiteral("事件"), QStringLiteral("灵兽"), QStringLiteral("法宝")};

QString describe(const QColor& mark, const QColor& page)
{
    return QStringLiteral("%1 on %2: %3").arg(mark.name(), page.name()).arg(contrastRatio(mark, page), 0, 'f', 2);
}

struct Window : WindowFixture {
    Window()
    {
        write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("苏晴\t提示\r\n林远山\t禁止\r\n王五\t警告\r\n")));
        write(QStringLiteral("checks/错别字.txt"), gbk(QStringLiteral("再接再励\t再接再厉\r\n")));
        write(QStringLiteral("Data/书/人物/苏晚.txt"), gbk(QStringLiteral("青云宗弟子\r\n")));
        write(QStringLiteral("Data/书/势力/青云宗.txt"), gbk(QStringLiteral("山门\r\n")));
        write(QStringLiteral("Data/书/功法/长生诀.txt"), gbk(QStringLiteral("心法\r\n")));
        write(QStringLiteral("Book/书/第1章.txt"),
              gbk(QStringLiteral("苏晴再接再励，苏晚入青云宗学长生诀，林远山与王五。")));
        lastOpened(QStringLiteral("书\\第1章"));
    }
    ~Window()
    {
        if (w) w->hide();
    }
    QPlainTextEdit* edit() const { return w->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
    QColor page() const { return edit()->viewport()->palette().color(QPalette::Base); }
    // The underline colours of the first paragraph.
    QList<QColor> marks() const
    {
        QList<QColor> out;
        for (const QTextLayout::FormatRange& r : edit()->document()->firstBlock().layout()->formats())
            if (r.format.underlineStyle() != QTextCharFormat::NoUnderline) out.append(r.format.underlineColor());
        return out;
    }
    void allReadable(int expected) const
    {
        const QList<QColor> found = marks();
        QCOMPARE(found.size(), expected);
        for (const QColor& c : found) QVERIFY2(contrastRatio(c, page()) >= 3.0, qPrintable(describe(c, page())));
    }
};
} // namespace

class TestMarkContrast : public QObject {
    Q_OBJECT
private slots:
    void everyMarkOnEveryPage_data();
    void everyMarkOnEveryPage();
    void marksFollowThePage_data();
    void marksFollowThePage();
};

void TestMarkContrast::everyMarkOnEveryPage_data()
{
    QTest::addColumn<QColor>("page");
    for (const PageLook& look : PageLooks::builtIn())
        QTest::newRow(qPrintable(QStringLiteral("look ") + look.name)) << look.page;
    QTest::newRow("light palette") << QApplication::style()->standardPalette().color(QPalette::Base);
    QTest::newRow("dark palette") << kDarkBase;
    // Backgrounds an author may pick with 背景颜色.
    QTest::newRow("black") << QColor(Qt::black);
    QTest::newRow("white") << QColor(Qt::white);
    QTest::newRow("mid grey") << QColor(0x77, 0x77, 0x77);
    QTest::newRow("navy") << QColor(0x00, 0x00, 0x80);
    QTest::newRow("deep purple") << QColor(0x30, 0x10, 0x40);
    QTest::newRow("pale yellow") << QColor(0xff, 0xf8, 0xc0);
}

void TestMarkContrast::everyMarkOnEveryPage()
{
    QFETCH(QColor, page);
    for (const CheckWord& w : checkWords()) {
        const QColor c = checkMarkColour(w, page);
        QVERIFY2(contrastRatio(c, page) >= 3.0, qPrintable(describe(c, page)));
    }
    for (const QString& kind : kCardKinds) {
        const QColor c = cardMarkFormat(kind, page).underlineColor();
        QVERIFY2(contrastRatio(c, page) >= 3.0, qPrintable(kind + QLatin1Char(' ') + describe(c, page)));
    }
}

void TestMarkContrast::marksFollowThePage_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestMarkContrast::marksFollowThePage()
{
    QFETCH(bool, dark);
    // The desktop's palette, as the program finds it at start.
    const QPalette before = QApplication::palette();
    QPalette palette = QApplication::style()->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Base, kDarkBase);
        palette.setColor(QPalette::Text, QColor(230, 230, 230));
        palette.setColor(QPalette::Window, QColor(53, 53, 53));
        palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    }
    QApplication::setPalette(palette);
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    Window t;
    t.start();
    QCOMPARE(t.page(), palette.color(QPalette::Base));
    QTRY_VERIFY_WITH_TIMEOUT(!t.w->findChild<CheckDesk*>(QStringLiteral("checkDesk"))->isLoading(), 20000);
    // 苏晴, 再接再励, 林远山, 王五; 苏晚, 青云宗, 长生诀.
    QTRY_COMPARE(t.marks().size(), 7);
    t.allReadable(7);

    // A background chosen with 背景颜色, light on a dark desktop and dark on a light one: the marks
    // are made again for it.
    const QList<QColor> onFirstPage = t.marks();
    const QColor chosen = dark ? QColor(0xf4, 0xec, 0xd8) : QColor(0x1e, 0x1f, 0x22);
    t.prompts.colorAnswers = {chosen};
    t.action(QStringLiteral("mBack"))->trigger();
    QCOMPARE(t.page(), chosen);
    t.allReadable(7);
    QVERIFY(t.marks() != onFirstPage);
}

QTEST_MAIN(TestMarkContrast)
#include "test_mark_contrast.moc"
