#pragma once
// Damage inside a SQLite file as a failing disk leaves it: one table's root page overwritten, found
// through the file's own catalogue. Header-only: only tests that link Qt SQL include it.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// Overwrites the root page of a table in the database file, as damage on disk does.
inline void damageTable(const QString& file, const QString& table)
{
    qint64 root = 0, pageSize = 0;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        probe.setDatabaseName(file);
        QVERIFY(probe.open());
        QSqlQuery q(probe);
        QVERIFY(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
        pageSize = q.value(0).toLongLong();
        QVERIFY(q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?")));
        q.addBindValue(table);
        QVERIFY(q.exec() && q.next());
        root = q.value(0).toLongLong();
        q.finish();
        probe.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    QVERIFY(root > 1 && pageSize >= 512);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.size() >= root * pageSize);
    QVERIFY(f.seek((root - 1) * pageSize));
    QCOMPARE(f.write(QByteArray(pageSize, '\xa5')), pageSize);
}
