#include "backupreminder.h"
#include "database.h"
#include "fakes.h"
#include "schema.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QtTest>

using namespace varunda;

namespace {

const QStringList BackupColumns{"backup_pasta", "backup_data", "backup_aviso"};

// The settings row as the levels before the backup's columns had it, on either engine.
void withoutBackupColumns(db::Database& db) {
    if (test::onServer()) {
        for (const QString& column : BackupColumns)
            db.exec(QStringLiteral("alter table geral drop column %1").arg(column));
        return;
    }
    QString sql;
    {
        auto created = db.query(
            QStringLiteral("select sql from sqlite_master where type = 'table' and name = ?"), {"geral"});
        if (created.next())
            sql = *created.text(u"sql");
    }
    const qsizetype cut = sql.indexOf(QStringLiteral(", backup_pasta "));
    QVERIFY(cut > 0);
    db.exec(QStringLiteral("create table geral_old as select * from geral"));
    db.exec(QStringLiteral("drop table geral"));
    db.exec(sql.left(cut) + QLatin1Char(')'));
    QStringList kept;
    for (const auto& c : db.columns(QStringLiteral("geral")))
        kept << c.name;
    db.exec(
        QStringLiteral("insert into geral select %1 from geral_old").arg(kept.join(QStringLiteral(", "))));
    db.exec(QStringLiteral("drop table geral_old"));
}

QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

} // namespace

// What the settings row keeps about backups, on either engine, and the reminder read from it.
class tst_BackupRecord : public QObject {
    Q_OBJECT

private slots:
    void newDatabaseRemindsAfterADay() {
        test::FakeServices fakes;
        auto db = test::createProgramDatabase();
        const auto record = backups::read(*db);
        QCOMPARE(record.pasta, QString());
        QVERIFY(!record.data);
        QCOMPARE(record.aviso, schema::DefaultBackupReminder);
        QCOMPARE(schema::DefaultBackupReminder, 1);
        QCOMPARE(schema::versionLabel(), QStringLiteral("1.23"));
    }

    // Each older level gains the columns, the reminder of a day and nothing made up.
    void upgradeFromEveryOlderLevel_data() {
        QTest::addColumn<int>("level");
        for (int level = 111; level < schema::Level; ++level)
            QTest::newRow(qPrintable(schema::versionLabel(level))) << level;
    }
    void upgradeFromEveryOlderLevel() {
        QFETCH(int, level);
        test::FakeServices fakes;
        auto db = test::createProgramDatabase();
        db->exec(QStringLiteral("update geral set linha1 = 'Disk Gás', entrega_limite = 25"));
        withoutBackupColumns(*db);
        if (QTest::currentTestFailed())
            return;
        db->exec(QStringLiteral("update geral set versao = ?"), {level});
        for (const QString& column : BackupColumns)
            QVERIFY(!db->hasColumn(QStringLiteral("geral"), column));

        schema::atualiza_base(*db, level);

        for (const QString& column : BackupColumns)
            QVERIFY2(db->hasColumn(QStringLiteral("geral"), column), qPrintable(column));
        auto g = db->query(QStringLiteral("select versao, linha1, entrega_limite from geral"));
        QVERIFY(g.next());
        QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
        QCOMPARE(g.text(u"linha1"), std::optional<QString>("Disk Gás"));
        QCOMPARE(g.integer(u"entrega_limite"), std::optional<std::int64_t>(25));
        const auto record = backups::read(*db);
        QCOMPARE(record.aviso, 1);
        QVERIFY(!record.data);
        QCOMPARE(record.pasta, QString());
        // The columns keep the layout's rules.
        backups::recordBackup(*db, QStringLiteral("/copias"), at(14, 9, 30));
        QCOMPARE(backups::read(*db).data, std::optional(at(14, 9, 30)));
        QVERIFY_THROWS_EXCEPTION(db::Error, db->exec(QStringLiteral("update geral set backup_pasta = ?"),
                                                     {QString(backups::LongestFolder + 1, 'p')}));
    }

    void recordKeepsFolderAndMoment() {
        test::FakeServices fakes;
        auto db = test::createProgramDatabase();
        QSignalSpy news(&backups::BackupNews::instance(), &backups::BackupNews::changed);
        backups::recordBackup(*db, QStringLiteral("/media/pen/cópias"), at(13, 23, 59));
        QCOMPARE(news.count(), 1);
        auto record = backups::read(*db);
        QCOMPARE(record.pasta, QStringLiteral("/media/pen/cópias"));
        QCOMPARE(record.data, std::optional(at(13, 23, 59)));

        // A restore of an older copy moves the folder only; a folder too long for the row
        // keeps the one before.
        backups::recordRestore(*db, QStringLiteral("/outra"), at(12, 10, 0));
        QCOMPARE(backups::read(*db).data, std::optional(at(13, 23, 59)));
        backups::recordBackup(*db, QLatin1Char('/') + QString(backups::LongestFolder, 'x'), at(14, 8, 0));
        record = backups::read(*db);
        QCOMPARE(record.pasta, QStringLiteral("/outra"));
        QCOMPARE(record.data, std::optional(at(14, 8, 0)));
        QCOMPARE(news.count(), 3);
        // Restored data knows no backup after its copy: the copy's own moment counts.
        db->exec(QStringLiteral("update geral set backup_data = null"));
        backups::recordRestore(*db, QStringLiteral("/pen"), at(14, 7, 0));
        record = backups::read(*db);
        QCOMPARE(record.pasta, QStringLiteral("/pen"));
        QCOMPARE(record.data, std::optional(at(14, 7, 0)));
    }

    void reminderAcrossDays_data() {
        QTest::addColumn<int>("aviso");
        QTest::addColumn<QDateTime>("lastBackup"); // invalid: none made
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        QTest::newRow("made today") << 1 << at(14, 8, 0) << at(14, 23, 59) << "";
        QTest::newRow("last night, a minute after midnight") << 1 << at(13, 23, 59) << at(14, 0, 1) << "";
        QTest::newRow("two days by the calendar")
            << 1 << at(12, 23, 59) << at(14, 0, 0) << "Último backup há 2 dias";
        QTest::newRow("the evening before midnight") << 1 << at(12, 0, 0) << at(13, 23, 59) << "";
        QTest::newRow("ten days") << 1 << at(4, 9, 0) << at(14, 9, 0) << "Último backup há 10 dias";
        QTest::newRow("a week allowed, seven days") << 7 << at(7, 9, 0) << at(14, 9, 0) << "";
        QTest::newRow("a week allowed, eight days")
            << 7 << at(6, 9, 0) << at(14, 9, 0) << "Último backup há 8 dias";
        QTest::newRow("0 turns it off") << 0 << at(1, 9, 0) << at(14, 9, 0) << "";
        QTest::newRow("none made") << 1 << QDateTime() << at(14, 9, 0) << "Nenhum backup realizado.";
        QTest::newRow("none made, off") << 0 << QDateTime() << at(14, 9, 0) << "";
        QTest::newRow("clock set back before it") << 1 << at(20, 9, 0) << at(14, 9, 0) << "";
    }
    void reminderAcrossDays() {
        QFETCH(int, aviso);
        QFETCH(QDateTime, lastBackup);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        test::FakeServices fakes;
        auto db = test::createProgramDatabase();
        db->exec(QStringLiteral("update geral set backup_aviso = ?"), {aviso});
        if (lastBackup.isValid())
            backups::recordBackup(*db, QStringLiteral("/copias"), lastBackup);
        QCOMPARE(backups::reminderText(backups::read(*db), now), text);
    }
};

QTEST_MAIN(tst_BackupRecord)
#include "tst_backuprecord.moc"
