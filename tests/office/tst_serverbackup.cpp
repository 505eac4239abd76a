// Backup and restore when the desks share a server: the copy is an encrypted file of the
// embedded engine's format, and a restore brings it back into the server.

#include "backup.h"
#include "database.h"
#include "fakes.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

QStringList rowsOf(db::Database& db) {
    QStringList out;
    for (const char* sql :
         {"select codigo, produto, valor, estoque_atual from produtos order by codigo",
          "select numero, cod_cli, total, data, hora, obs from pedidos order by numero",
          "select cidade from cidades order by cidade", "select bairro, taxa from bairros order by bairro",
          "select versao, linha1 from geral"}) {
        auto rows = db.query(QString::fromLatin1(sql));
        while (rows.next()) {
            QStringList cells;
            for (int c = 0; c < rows.columnCount(); ++c)
                cells << rows.text(rows.columnName(c)).value_or(QStringLiteral("null"));
            out << cells.join(u'|');
        }
    }
    return out;
}

} // namespace

class TestServerBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (!test::onServer())
            QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    }

    void backupAndRestoreThroughAFile() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (5, 'Pizza', 300000, 1, 80000)"));
        db->exec(
            QStringLiteral("insert into pedidos (cod_cli, total, data, hora, obs) "
                           "values (1, 300000, '2026-12-13 00:00:00', '1899-12-30 20:15:00', 'sem cebola')"));
        db->exec(QStringLiteral("update geral set linha1 = 'Disk Pizza'"));
        db->exec(QStringLiteral("insert into bairros (bairro, taxa) values ('Centro', 50000)"));
        const QStringList before = rowsOf(*db);
        QCOMPARE(DatabaseBackup::databaseName(), QStringLiteral("servidor ") + db->location());

        QTemporaryDir folder;
        QCOMPARE(DatabaseBackup::backup(folder.path()).outcome, DatabaseBackup::Outcome::Done);
        {
            auto copy = db::Database::open(DatabaseBackup::copyPath(folder.path()), startup::databaseKey());
            QVERIFY(!copy->isShared());
            QCOMPARE(rowsOf(*copy), before);
        }

        // Changes made after the backup, then the restore.
        db->exec(QStringLiteral("delete from produtos"));
        db->exec(QStringLiteral("insert into cidades (cidade) values ('Curitiba')"));
        db->exec(QStringLiteral("update bairros set taxa = 70000"));
        db->exec(QStringLiteral("insert into bairros (bairro, taxa) values ('Rural', 0)"));
        const QStringList changed = rowsOf(*db);
        auto otherDesk = db::Database::connect(test::lastServerUrl());

        const auto result = DatabaseBackup::restore(folder.path());
        QCOMPARE(result.outcome, DatabaseBackup::Outcome::Done);
        QCOMPARE(session().base_dados, db); // the same connection goes on
        QCOMPARE(rowsOf(*db), before);
        QCOMPARE(rowsOf(*otherDesk), before);
        // The next order continues after the restored ones.
        db->exec(QStringLiteral("insert into pedidos (cod_cli) values (2)"));
        QCOMPARE(db->lastInsertId(), 2);

        // What the server held before the restore is kept in the data folder.
        QVERIFY(QFileInfo(result.safetyCopy).isFile());
        QCOMPARE(QFileInfo(result.safetyCopy).absolutePath(),
                 QFileInfo(startup::databasePath()).absolutePath());
        auto safety = db::Database::open(result.safetyCopy, startup::databaseKey());
        QCOMPARE(rowsOf(*safety), changed);
    }

    void copyThatIsNotOneChangesNothing() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        db->exec(QStringLiteral("insert into cidades (cidade) values ('Curitiba')"));
        const QStringList before = rowsOf(*db);
        QTemporaryDir folder;
        {
            QFile junk(DatabaseBackup::copyPath(folder.path()));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("não é uma cópia");
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not usable")));
        QCOMPARE(DatabaseBackup::restore(folder.path()).outcome, DatabaseBackup::Outcome::NotACopy);
        QCOMPARE(rowsOf(*db), before);
    }
};

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
