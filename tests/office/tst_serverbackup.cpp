// Backup and restore when the desks share a server: the copy is an encrypted file of the
// embedded engine's format, and a restore brings it back into the server.

#include "backup.h"
#include "database.h"
#include "fakes.h"
#include "progresschecks.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

// A server's database with enough customers for the rows copy to take many steps.
std::shared_ptr<db::Database> busyDatabase() {
    auto db = test::createProgramDatabase();
    db::Transaction tx(*db);
    for (int i = 1; i <= 300; ++i)
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (?, ?, ?)"),
                 {qlonglong(i), QString::number(30000000 + i), QStringLiteral("Cliente %1").arg(i)});
    db->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                            "values (5, 'Pizza', 300000, 1, 80000)"));
    // As a restore leaves it, so that a restored database compares equal.
    db->exec(QStringLiteral("update geral set moeda = 0"));
    tx.commit();
    return db;
}

// The folders a restore writes in: where the copy lies and the data folder.
QString dataFolder() {
    return QFileInfo(startup::databasePath()).absolutePath();
}

// Work that stops at the start of the chosen parts (counted from 1) for longer than a desk
// lets its session wait inside a transaction in the test below, as writing a large table
// into the file does.
class PausingProgress final : public Progress {
public:
    explicit PausingProgress(QList<int> pauseAt) : pauseAt_(std::move(pauseAt)) {}
    int pauses = 0;

protected:
    bool update() override {
        if (partName() != seen_) {
            seen_ = partName();
            if (pauseAt_.contains(++parts_)) {
                QThread::msleep(1500);
                ++pauses;
            }
        }
        return true;
    }

private:
    QList<int> pauseAt_;
    QString seen_;
    int parts_ = 0;
};

qlonglong idleLimit(db::Database& db) {
    auto row = db.query(QStringLiteral("select setting::bigint as n from pg_settings where name = "
                                       "'idle_in_transaction_session_timeout'"));
    return row.next() ? row.integer(u"n").value_or(-1) : -1;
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
            auto copy = db::Database::open(DatabaseBackup::newestCopy(folder.path()), startup::databaseKey());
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

    // A backup stopped anywhere leaves the folder as it was: the earlier copies byte for byte
    // and no partial file.
    void cancelledBackupLeavesTheFolder_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QString>("cancelInPart");
        QTest::newRow("no início") << 1 << "";
        QTest::newRow("no meio das linhas") << 45 << "";
        QTest::newRow("no fim das linhas") << 99 << "";
    }
    void cancelledBackupLeavesTheFolder() {
        QFETCH(int, cancelAt);
        QFETCH(QString, cancelInPart);
        FakeServices fakes;
        auto db = busyDatabase();
        QTemporaryDir folder;
        QCOMPARE(DatabaseBackup::backup(folder.path()).outcome, DatabaseBackup::Outcome::Done);
        fakes.clock.time = fakes.clock.time.addSecs(60);
        db->exec(QStringLiteral("insert into cidades (cidade) values ('Curitiba')"));
        const auto before = test::folderState(folder.path());
        QCOMPARE(before.size(), 1);
        const QStringList rows = test::allRows(*db);

        fakes.progress.cancelAt = cancelAt;
        fakes.progress.cancelInPart = cancelInPart;
        {
            const auto progress = progressDisplay().open(nullptr, QStringLiteral("Fazendo o backup..."));
            QCOMPARE(DatabaseBackup::backup(folder.path(), *progress).outcome,
                     DatabaseBackup::Outcome::Cancelled);
        }
        QVERIFY(test::stoppedShort(fakes.progress.runs.value(0)));
        QCOMPARE(test::folderState(folder.path()), before);
        QCOMPARE(test::allRows(*db), rows);
        QVERIFY(!db->inTransaction());
    }

    // A restore stopped in the copy brought over, in the safety copy or while the rows are
    // replaced leaves every row of the server, the copy and the folders as they were.
    void cancelledRestoreKeepsTheRows_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QString>("cancelInPart");
        QTest::addColumn<int>("tablePasses"); // the rows copies begun: the safety copy's, the replace's
        QTest::newRow("ao trazer a cópia") << -1 << "Copiando o backup" << 0;
        QTest::newRow("na cópia de segurança") << 30 << "" << 1;
        QTest::newRow("ao trocar as linhas") << 80 << "" << 2;
    }
    void cancelledRestoreKeepsTheRows() {
        QFETCH(int, cancelAt);
        QFETCH(QString, cancelInPart);
        QFETCH(int, tablePasses);
        FakeServices fakes;
        auto db = busyDatabase();
        QTemporaryDir folder;
        QCOMPARE(DatabaseBackup::backup(folder.path()).outcome, DatabaseBackup::Outcome::Done);
        db->exec(QStringLiteral("delete from clientes where codigo > 100"));
        db->exec(QStringLiteral("update produtos set produto = 'Lasanha'"));
        const QStringList rows = test::allRows(*db);
        const auto copies = test::folderState(folder.path());
        const auto data = test::folderState(dataFolder());
        auto otherDesk = db::Database::connect(test::lastServerUrl());

        fakes.progress.cancelAt = cancelAt;
        fakes.progress.cancelInPart = cancelInPart;
        {
            const auto progress = progressDisplay().open(nullptr, QStringLiteral("Restaurando o backup..."));
            QCOMPARE(DatabaseBackup::restore(folder.path(), *progress).outcome,
                     DatabaseBackup::Outcome::Cancelled);
        }
        const auto run = fakes.progress.runs.value(0);
        QVERIFY(test::stoppedShort(run));
        const QStringList tables = run.parts.mid(2);
        QCOMPARE(tables.isEmpty() ? 0 : int(tables.count(tables.first())), tablePasses);
        QCOMPARE(test::allRows(*db), rows);
        QCOMPARE(test::allRows(*otherDesk), rows);
        QCOMPARE(test::folderState(folder.path()), copies);
        QCOMPARE(test::folderState(dataFolder()), data);
        QCOMPARE(session().base_dados, db);
        db->exec(QStringLiteral("insert into cidades (cidade) values ('Curitiba')"));
        auto st = otherDesk->query(QStringLiteral("select count(*) as n from cidades"));
        QVERIFY(st.next());
        QCOMPARE(*st.integer(u"n"), 1);
    }

    // A desk whose session may wait only 1 s inside a transaction still backs up and restores
    // when the work waits longer than that between two reads of the server, in the backup,
    // in the restore's safety copy and while its rows are put in place; its own limit is
    // back afterwards.
    void longPausesDoNotEndTheJob() {
        FakeServices fakes;
        busyDatabase();
        db::ServerLimits deskLimits;
        deskLimits.idleInTransactionMs = 1000;
        std::shared_ptr<db::Database> db = db::Database::connect(test::lastServerUrl(), deskLimits);
        session().base_dados = db;
        // The limit is real: a desk's own transaction paused as long is ended by the server.
        {
            db::Transaction tx(*db);
            QCOMPARE(idleLimit(*db), 1000);
            QThread::msleep(1500);
            QVERIFY_THROWS_EXCEPTION(db::Error, idleLimit(*db));
        }
        const QStringList before = rowsOf(*db);
        QTemporaryDir folder;
        PausingProgress backupPauses({2});
        QCOMPARE(DatabaseBackup::backup(folder.path(), backupPauses).outcome, DatabaseBackup::Outcome::Done);
        QCOMPARE(backupPauses.pauses, 1);
        QCOMPARE(idleLimit(*db), 1000);
        {
            auto copy = db::Database::open(DatabaseBackup::newestCopy(folder.path()), startup::databaseKey());
            QCOMPARE(rowsOf(*copy), before);
        }

        db->exec(QStringLiteral("delete from clientes where codigo > 10"));
        db->exec(QStringLiteral("update produtos set produto = 'Lasanha'"));
        const QStringList changed = rowsOf(*db);
        const qsizetype tables = db->tables().size();
        // The parts: the copy brought over, its checks, the safety copy's tables, the rows'.
        PausingProgress restorePauses({4, int(4 + tables)});
        const auto result = DatabaseBackup::restore(folder.path(), restorePauses);
        QCOMPARE(result.outcome, DatabaseBackup::Outcome::Done);
        QCOMPARE(restorePauses.pauses, 2);
        QCOMPARE(rowsOf(*db), before);
        QCOMPARE(idleLimit(*db), 1000);
        auto safety = db::Database::open(result.safetyCopy, startup::databaseKey());
        QCOMPARE(rowsOf(*safety), changed);
    }

    // Finished work shows 100% once, at its end, each table of the rows copies a part in turn.
    void finishedBackupAndRestoreReachTheEnd() {
        FakeServices fakes;
        auto db = busyDatabase();
        QTemporaryDir folder;
        // The rows the copy holds: the settings row learns of the backup only once it is made.
        const QStringList rows = test::allRows(*db);
        {
            const auto progress = progressDisplay().open(nullptr, QStringLiteral("Fazendo o backup..."));
            QCOMPARE(DatabaseBackup::backup(folder.path(), *progress).outcome, DatabaseBackup::Outcome::Done);
        }
        QVERIFY(test::allRows(*db) != rows);
        db->exec(QStringLiteral("delete from clientes"));
        {
            const auto progress = progressDisplay().open(nullptr, QStringLiteral("Restaurando o backup..."));
            QCOMPARE(DatabaseBackup::restore(folder.path(), *progress).outcome,
                     DatabaseBackup::Outcome::Done);
        }
        QCOMPARE(test::allRows(*db), rows);
        const auto& runs = fakes.progress.runs;
        QCOMPARE(runs.size(), 2);
        QStringList tables;
        {
            auto copy = db::Database::open(DatabaseBackup::newestCopy(folder.path()), startup::databaseKey());
            tables = copy->tables();
        }
        QVERIFY(tables.contains(QStringLiteral("clientes")));
        QVERIFY(test::finishedOnce(runs[0]));
        QCOMPARE(runs[0].parts, tables);
        QVERIFY(test::finishedOnce(runs[1]));
        QCOMPARE(runs[1].parts,
                 QStringList({QStringLiteral("Copiando o backup"), QStringLiteral("Conferindo o backup")}) +
                     tables + tables);
    }
};

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
