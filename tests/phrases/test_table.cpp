// The phrase table on its own: append order, current row, filter, find, positioning, deletion,
// and the auto-writing choice built on them.
#include "phrases/phrasetable.h"

#include <QStringList>
#include <QTest>

namespace {

// Rows written as "1:x 1:y 2:v" (typ:dat; "1:" is an empty entry).
void fill(PhraseTable& t, const QString& rows)
{
    for (const QString& r : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype colon = r.indexOf(QLatin1Char(':'));
        t.addNew(r.left(colon).toInt(), r.mid(colon + 1));
    }
}

QString here(const PhraseTable& t)
{
    return t.eof() ? QStringLiteral("EOF") : QLatin1Char('[') + t.dat() + QLatin1Char(']');
}

// Runs a script of operations and records where the table stands after each one.
// first | next | find k | filter k | nofilter | pos p | del | set text | add k text | auto k | count
QString run(PhraseTable& t, const QString& script)
{
    QStringList trace;
    for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList w = step.trimmed().split(QLatin1Char(' '));
        const QString op = w.value(0);
        if (op == QLatin1String("first")) t.moveFirst();
        else if (op == QLatin1String("next")) t.moveNext();
        else if (op == QLatin1String("find")) t.find(w.value(1).toInt());
        else if (op == QLatin1String("filter")) t.setFilter(w.value(1).toInt());
        else if (op == QLatin1String("nofilter")) t.clearFilter();
        else if (op == QLatin1String("pos")) {
            if (!t.setAbsolutePosition(w.value(1).toInt())) trace << QStringLiteral("refused");
        } else if (op == QLatin1String("del")) t.deleteCurrent();
        else if (op == QLatin1String("set")) t.setDat(w.value(1));
        else if (op == QLatin1String("add")) t.addNew(w.value(1).toInt(), w.value(2));
        else if (op == QLatin1String("count")) {
            trace << QString::number(t.recordCount());
            continue;
        } else if (op == QLatin1String("auto")) {
            const auto got = takeNextEntry(t, w.value(1).toInt());
            trace << (got ? QLatin1Char('<') + *got + QLatin1Char('>') : QStringLiteral("none"));
            continue;
        } else {
            qFatal("unknown step %s", qPrintable(step));
        }
        trace << here(t);
    }
    return trace.join(QLatin1Char(' '));
}

} // namespace

class TestPhraseTable : public QObject {
    Q_OBJECT
private slots:
    void fresh()
    {
        PhraseTable t;
        QVERIFY(t.eof());
        QCOMPARE(t.recordCount(), 0);
        QCOMPARE(t.filterText(), QString());
        QCOMPARE(t.dat(), QString());
        t.moveFirst();
        QVERIFY(t.eof());
        QVERIFY(!t.find(1));
        QVERIFY(!takeNextEntry(t, 1));
    }

    void script_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("trace");

        const QString ab = QStringLiteral("1:x 1:y 1:w 2:v 2:u");
        // Appending makes the new row current; reading stays on the last row appended.
        QTest::newRow("append order") << ab << "next; first; next; next; next; next; next; next"
                                      << "EOF [x] [y] [w] [v] [u] EOF EOF";
        QTest::newRow("append is current") << ab << "add 1 z; next; first; find 1; find 2"
                                           << "[z] EOF [x] [x] [v]";
        // Find includes the current row and searches forward only.
        QTest::newRow("find forward") << ab << "first; find 2; find 2; next; find 2; next; find 2; find 1"
                                      << "[x] [v] [v] [u] [u] EOF EOF EOF";
        QTest::newRow("find from end") << ab << "first; find 3; find 1"
                                       << "[x] EOF EOF";
        QTest::newRow("filter shows one category") << ab << "filter 2; count; next; next; nofilter; count"
                                                   << "[v] 2 [u] EOF [x] 5";
        QTest::newRow("filter of an empty category") << ab << "filter 7; count; first; next; find 7"
                                                     << "EOF 0 EOF EOF EOF";
        QTest::newRow("find under another filter") << ab << "filter 1; find 2"
                                                   << "[x] EOF";
        QTest::newRow("absolute position") << ab << "filter 2; pos 2; pos 1; pos 3; pos 0; nofilter; pos 4"
                                           << "[v] [u] [v] refused [v] refused [v] [x] [v]";
        QTest::newRow("set dat") << ab << "filter 1; pos 2; set Y; first; next"
                                 << "[x] [y] [Y] [x] [Y]";
        // A removed row leaves the position on it until the next move.
        QTest::newRow("delete current") << ab << "filter 1; pos 2; del; next; count; first; next; next"
                                        << "[x] [y] [] [w] 2 [x] [w] EOF";
        QTest::newRow("delete then unfiltered") << ab << "first; del; next; first; count; pos 1"
                                                << "[x] [] [y] [y] 4 [y]";
        QTest::newRow("delete every row of a category")
            << ab << "filter 2; del; first; del; first; count; nofilter; count; pos 3"
            << "[v] [] [u] [] EOF 0 [x] 3 [w]";
        QTest::newRow("delete at end does nothing") << ab << "first; find 9; del; count"
                                                    << "[x] EOF EOF 5";
        QTest::newRow("added row under filter") << ab << "filter 1; add 1 z; count; pos 4; next"
                                                << "[x] [z] 4 [z] EOF";
        // A row of another category appended under a filter is current but not visible.
        QTest::newRow("added row hidden by filter") << ab << "filter 1; add 2 t; next; filter 2; count"
                                                    << "[x] [t] EOF [v] 3";

        // Auto-writing: directly after start-up the first row is current.
        QTest::newRow("auto a from start") << ab << "first; auto 1; auto 1; auto 1; auto 1; auto 1"
                                           << "[x] <x> <y> <w> <x> <y>";
        QTest::newRow("auto b from start") << ab << "first; auto 2; auto 2; auto 2; auto 2"
                                           << "[x] <v> <u> <v> <u>";
        // The shared position: b runs on from w, and a wraps from u to the first row.
        QTest::newRow("auto mixed") << ab << "first; auto 1; auto 1; auto 2; auto 1"
                                    << "[x] <x> <y> <v> <x>";
        QTest::newRow("auto from end starts at first row") << ab << "next; auto 2; auto 1"
                                                           << "EOF <v> <x>";
        QTest::newRow("auto empty category") << ab << "first; auto 3; auto 1"
                                             << "[x] none <x>";
        QTest::newRow("auto on empty table") << ""
                                             << "auto 1; auto 1"
                                             << "none none";
        QTest::newRow("auto empty entry advances") << "1:x 1: 1:y"
                                                   << "first; auto 1; auto 1; auto 1; auto 1"
                                                   << "[x] <x> <> <y> <x>";
        QTest::newRow("auto finds an added row last") << ab << "add 1 z; first; auto 1; auto 1; auto 1; auto 1; auto 1"
                                                      << "[z] [x] <x> <y> <w> <z> <x>";
        // Reading leaves the last appended row current.
        QTest::newRow("auto right after loading") << ab << "auto 2; auto 2"
                                                  << "<u> <v>";
        QTest::newRow("auto single entry") << "2:only"
                                           << "first; auto 2; auto 2"
                                           << "[only] <only> <only>";
    }

    void script()
    {
        QFETCH(QString, rows);
        QFETCH(QString, script);
        QFETCH(QString, trace);
        PhraseTable t;
        fill(t, rows);
        QCOMPARE(run(t, script), trace);
    }

    void filterText()
    {
        PhraseTable t;
        fill(t, QStringLiteral("12:a"));
        t.setFilter(12);
        QCOMPARE(t.filterText(), QStringLiteral("typ=12"));
        QCOMPARE(t.typ(), 12);
        t.clearFilter();
        QCOMPARE(t.filterText(), QString());
    }

    // A choice must stay cheap in a big library: a category with no rows returns at once.
    void bigLibraryEmptyCategory()
    {
        PhraseTable t;
        for (int c = 1; c <= 100; ++c)
            for (int i = 0; i < 100; ++i) t.addNew(c, QString::number(i));
        t.moveFirst();
        QVERIFY(!takeNextEntry(t, 101));
        QVERIFY(t.eof());
        QCOMPARE(takeNextEntry(t, 100).value_or(QString()), QStringLiteral("0"));
        QCOMPARE(takeNextEntry(t, 100).value_or(QString()), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestPhraseTable)
#include "test_table.moc"
