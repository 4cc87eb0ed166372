// Every part of the window a screen reader stops at has a name it can say: the works tree, the
// text, the 全书查找 fields and results, the card panel's text, lists and spin box, the check
// results. Looked up by object name in the real main window, as accessibility tools find them.
#include "shell/mainwindow.h"
#include "support/windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

class TestAccessibleNames : public QObject {
    Q_OBJECT
private slots:
    void everyPartHasAName_data();
    void everyPartHasAName();
};

void TestAccessibleNames::everyPartHasAName_data()
{
    QTest::addColumn<QString>("part");
    for (const char* part :
         {"Tab1", "TV", "Text1", "SaveState",
          // 全书查找
          "findText", "replaceText", "scopeBox", "resultList",
          // 设定卡
          "CardText", "CardMirror", "CardMentions", "CardNear", "CardAppearances", "CardQuiet", "CardQuietList",
          // 检查全书
          "checkResults"})
        QTest::newRow(part) << QString::fromLatin1(part);
}

void TestAccessibleNames::everyPartHasAName()
{
    QFETCH(QString, part);
    WindowFixture t;
    t.start();
    const QList<QWidget*> found = t.w->findChildren<QWidget*>(part);
    QCOMPARE(found.size(), 1);
    QWidget* widget = found.first();
    QVERIFY2(!widget->accessibleName().trimmed().isEmpty(), qPrintable(part));
    // The accessibility bridge hands on a name too (a combo box and a tab bar say their current
    // item there, as Qt makes them).
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(face);
    QVERIFY(!face->text(QAccessible::Name).isEmpty());
    // Named in words, not by the program's object name.
    QVERIFY(widget->accessibleName() != part);
    t.w->hide();
}

QTEST_MAIN(TestAccessibleNames)
#include "test_accessible_names.moc"
