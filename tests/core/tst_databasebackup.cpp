#include "database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using namespace varunda;
using namespace varunda::db;

namespace {

const QByteArray Key = "chave-de-teste";

std::unique_ptr<Database> sample(const QString& path) {
    auto db = Database::create(path, Key);
    db->exec("create table t (n INTEGER, s TEXT)");
    Transaction tx(*db);
    for (int i = 0; i < 500; ++i)
        db->exec("insert into t (n, s) values (?, ?)", {i, QString(100, QLatin1Char('a' + i % 26))});
    tx.commit();
    return db;
}

int rows(Database& db) {
    auto st = db.query("select count(*) as n from t");
    return st.next() ? int(*st.integer(u"n")) : -1;
}

// Answers "stop" at its stopAt-th update (0: never), counting the updates and the parts.
class Stopper final : public Progress {
public:
    explicit Stopper(int at) : stopAt(at) {}
    int updates = 0;
    QStringList parts;

protected:
    bool update() override {
        ++updates;
        if (!partName().isEmpty() && (parts.isEmpty() || parts.last() != partName()))
            parts << partName();
        return stopAt == 0 || updates < stopAt;
    }

private:
    int stopAt;
};

} // namespace

class TestDatabaseBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyOpensWithTheSameKeyOnly() {
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        db->backupTo(dir.filePath("copia"));
        auto copy = Database::open(dir.filePath("copia"), Key);
        QCOMPARE(rows(*copy), 500);
        QVERIFY(copy->isIntact());
        QVERIFY_THROWS_EXCEPTION(Error, Database::open(dir.filePath("copia"), "outra"));
        // The source stays open and writable.
        db->exec("insert into t (n) values (1)");
        QCOMPARE(rows(*db), 501);
        QCOMPARE(rows(*copy), 500);
        QVERIFY(!QFileInfo::exists(dir.filePath("copia-journal")));
    }

    // Another connection in the middle of a write: the copy holds what was committed, sound.
    void copyLeavesOutAnUncommittedWrite() {
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        auto other = Database::open(dir.filePath("a.mdb"), Key);
        Transaction tx(*other);
        other->exec("insert into t (n, s) values (?, ?)", {1000, "x"});
        db->backupTo(dir.filePath("copia"));
        auto copy = Database::open(dir.filePath("copia"), Key);
        QCOMPARE(rows(*copy), 500);
        QVERIFY(copy->isIntact());
        QVERIFY(!QFileInfo::exists(dir.filePath("copia-journal")));
        // The original goes on as before.
        tx.commit();
        QCOMPARE(rows(*db), 501);
    }

    // Inside a transaction of its own the copy is the engine's backup, still sound.
    void copyInsideATransaction() {
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        Transaction tx(*db);
        db->backupTo(dir.filePath("copia"));
        tx.commit();
        auto copy = Database::open(dir.filePath("copia"), Key);
        QCOMPARE(rows(*copy), 500);
        QVERIFY(copy->isIntact());
    }

    void refusesAnExistingFile() {
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        QFile other(dir.filePath("copia"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("não é meu");
        other.close();
        QVERIFY_THROWS_EXCEPTION(Error, db->backupTo(dir.filePath("copia")));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("não é meu"));
    }

    void failureLeavesNothingBehind() {
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        db->close();
        QVERIFY_THROWS_EXCEPTION(Error, db->backupTo(dir.filePath("copia")));
        QVERIFY(!QFileInfo::exists(dir.filePath("copia")));
    }

    void damagedFileIsNotIntact() {
        QTemporaryDir dir;
        sample(dir.filePath("a.mdb"))->backupTo(dir.filePath("copia"));
        QFile file(dir.filePath("copia"));
        QVERIFY(file.resize(file.size() / 2));
        bool intact = true;
        try {
            intact = Database::open(dir.filePath("copia"), Key)->isIntact();
        } catch (const Error&) {
            intact = false;
        }
        QVERIFY(!intact);
    }

    // A stop asked for anywhere in the copy leaves no file, the database as it was and usable.
    void cancelledBackupLeavesNoFile_data() {
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<int>("stopAt");
        QTest::newRow("ao começar") << false << 1;
        QTest::newRow("na cópia") << false << 3;
        QTest::newRow("na conferência") << false << 5;
        QTest::newRow("numa transação, ao começar") << true << 1;
        QTest::newRow("numa transação, na cópia") << true << 2;
    }
    void cancelledBackupLeavesNoFile() {
        QFETCH(bool, inTransaction);
        QFETCH(int, stopAt);
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        std::optional<Transaction> tx;
        if (inTransaction)
            tx.emplace(*db);
        Stopper stopper(stopAt);
        QVERIFY_THROWS_EXCEPTION(Cancelled, db->backupTo(dir.filePath("copia"), stopper));
        QCOMPARE(stopper.updates, stopAt);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.mdb"}));
        tx.reset();
        QCOMPARE(rows(*db), 500);
        db->backupTo(dir.filePath("copia"));
        QCOMPARE(rows(*Database::open(dir.filePath("copia"), Key)), 500);
    }

    // The copy and its comparison are parts of their own, each counted to its end.
    void backupCountsEveryByte() {
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        Stopper counting(0);
        db->backupTo(dir.filePath("copia"), counting);
        QCOMPARE(counting.parts, QStringList({"Copiando a base de dados", "Conferindo a cópia"}));
        QCOMPARE(counting.partPercent(), 100);
        // The end is the caller's to tell.
        QCOMPARE(counting.percent(), 99);
        QVERIFY(!counting.finished());
    }

    // The check of a whole file answers the window as it reads; a stop asked for meanwhile
    // counts once it is done.
    void stopDuringTheCheckIsTaken() {
        QTemporaryDir dir;
        auto db = sample(dir.filePath("a.mdb"));
        Stopper stopper(1);
        QVERIFY_THROWS_EXCEPTION(Cancelled, db->isIntact(stopper));
        QCOMPARE(stopper.updates, 1);
        // Nothing asks any more afterwards, and the connection goes on.
        QVERIFY(db->isIntact());
        QCOMPARE(rows(*db), 500);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
