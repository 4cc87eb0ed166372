// Contrast as WCAG 2 measures it, and the least change that makes a colour readable on another.
#include "toolkit/contrast.h"

#include <QTest>

class TestContrast : public QObject {
    Q_OBJECT
private slots:
    void ratiosOfKnownPairs_data();
    void ratiosOfKnownPairs();
    void readableWithTheLeastChange_data();
    void readableWithTheLeastChange();
};

void TestContrast::ratiosOfKnownPairs_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same") << QColor(0x80, 0x20, 0x90) << QColor(0x80, 0x20, 0x90) << 1.0;
    // Published pairs: #777 on white is 4.48, pure red on white 4.0, pure blue on black 2.44.
    QTest::newRow("grey 77 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.0;
    QTest::newRow("blue on black") << QColor(Qt::blue) << QColor(Qt::black) << 2.44;
}

void TestContrast::ratiosOfKnownPairs()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
}

void TestContrast::readableWithTheLeastChange_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("lighter"); // the way it has to go
    QTest::newRow("blue on a dark page") << QColor(Qt::blue) << QColor(0x1e, 0x1e, 0x1e) << 3.0 << true;
    QTest::newRow("purple on black") << QColor(0x80, 0x00, 0x80) << QColor(Qt::black) << 3.0 << true;
    QTest::newRow("yellow on white") << QColor(Qt::yellow) << QColor(Qt::white) << 3.0 << false;
    QTest::newRow("red text on a grey bar") << QColor(0xd0, 0x20, 0x20) << QColor(0x80, 0x80, 0x80) << 4.5 << false;
    QTest::newRow("green on light grey") << QColor(Qt::green) << QColor(0x99, 0x99, 0x99) << 3.0 << false;
}

void TestContrast::readableWithTheLeastChange()
{
    QFETCH(QColor, color);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QFETCH(bool, lighter);
    QVERIFY(contrastRatio(color, background) < ratio);
    const QColor made = readableOn(color, background, ratio);
    QVERIFY2(contrastRatio(made, background) >= ratio, qPrintable(made.name()));
    QCOMPARE(relativeLuminance(made) > relativeLuminance(color), lighter);
    // No more than needed: the ratio is reached, not passed by much.
    QVERIFY2(contrastRatio(made, background) < ratio + 0.15,
             qPrintable(QString::number(contrastRatio(made, background))));
    // The hue stays where there is one.
    if (color.hsvHue() >= 0 && made.hsvSaturation() > 0) QVERIFY(qAbs(made.hsvHue() - color.hsvHue()) <= 3);
    // Already readable: unchanged.
    QCOMPARE(readableOn(made, background, ratio), made);
    QCOMPARE(readableOn(color, background, 1.0), color);
}

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
