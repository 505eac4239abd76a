// Two desks saving in the same register at the same moment, each on a connection of its own:
// every new record gets a code of its own, the checks made before a write still hold, and a
// desk held up past the lock limit is told so and stores nothing.

#include "customerregister.h"
#include "failedanswer.h"
#include "productregister.h"
#include "registerfixture.h"
#include "startup.h"
#include "useraccounts.h"

#include <QTest>
#include <chrono>
#include <future>

using namespace varunda;

namespace {

using namespace std::chrono_literals;

// The second desk's wait for the first in the races: generous, so that a slow machine does not
// end it before the first desk is done.
constexpr int LockMs = 5000;

// Another desk: its own connection to the same database.
std::unique_ptr<db::Database> otherDesk(const db::Database& db) {
    if (db.isShared())
        return db::Database::connect(test::lastServerUrl());
    return db::Database::open(db.path(), startup::databaseKey());
}

struct Saved {
    Answer answer;
    qint64 codigo = 0; // the code stored
};

// Saves a new record in the register of `table`; `n` tells the records apart. `cod`, for a
// user, is the code the window still shows for a user deleted meanwhile.
Saved saveNew(db::Database& db, const QString& table, int n, const QString& cod = {}) {
    if (table == QLatin1String("produtos")) {
        ProductRecord r{QString(registerpattern::CodeWidth, QLatin1Char(' ')),
                        QStringLiteral("Produto %1").arg(n), QStringLiteral("10"), false};
        Answer a = ProductRules(db).save(r);
        return {a, r.cod.trimmed().toLongLong()};
    }
    if (table == QLatin1String("clientes")) {
        CustomerRecord r{QString(),
                         QStringLiteral("41999900%1").arg(n, 2, 10, QLatin1Char('0')),
                         QStringLiteral("Cliente %1").arg(n),
                         QStringLiteral("Rua A, 1"),
                         QStringLiteral("Centro"),
                         CustomerRules::BlankPostalCode,
                         QStringLiteral(" "),
                         CustomerRules::BlankBirthday,
                         QString()};
        Answer a = CustomerRules(db).save(r);
        return {a, r.cod.toLongLong()};
    }
    UserAccounts::Form f;
    f.cod = cod;
    f.usu = QStringLiteral("usuario%1").arg(n);
    f.sen = QStringLiteral("senha");
    f.cad = QStringLiteral("13/12/2026");
    f.rights.fill(true);
    const UserAccounts::SaveAnswer a = UserAccounts(db).save(f);
    return {a, a.codigo};
}

// What both desks try to store: the same description, the same telephone; for the users,
// each desk takes the users register's right from a different one of the two users who have it
// (set up by prepareContended).
Answer saveContended(db::Database& db, const QString& table, int desk) {
    if (table == QLatin1String("produtos")) {
        ProductRecord r{QString(registerpattern::CodeWidth, QLatin1Char(' ')), QStringLiteral("Pizza"),
                        QStringLiteral("10"), false};
        return ProductRules(db).save(r);
    }
    if (table == QLatin1String("clientes")) {
        CustomerRecord r{QString(),
                         QStringLiteral("4133334444 "),
                         QStringLiteral("Cliente %1").arg(desk),
                         QStringLiteral("Rua A, 1"),
                         QStringLiteral("Centro"),
                         CustomerRules::BlankPostalCode,
                         QStringLiteral(" "),
                         CustomerRules::BlankBirthday,
                         QString()};
        return CustomerRules(db).save(r);
    }
    UserAccounts::Form f;
    f.cod = QString::number(desk + 1);
    f.usu = desk == 0 ? QStringLiteral("ana") : QStringLiteral("bia");
    f.cad = QStringLiteral("13/12/2026"); // the password is kept
    f.rights.fill(true);
    f.rights[4] = false; // "usu"
    return UserAccounts(db).save(f);
}

void prepareContended(db::Database& db, const QString& table) {
    if (table == QLatin1String("usuarios")) {
        for (const char* name : {"ana", "bia"})
            test::insertUser(db, {QString::fromLatin1(name), QStringLiteral("x")});
    }
}

// The rows of which there must be exactly one after both desks saved.
int contendedRows(RegisterWorld& w, const QString& table) {
    if (table == QLatin1String("produtos"))
        return w.count(QStringLiteral("select codigo from produtos where produto='Pizza'"));
    if (table == QLatin1String("clientes"))
        return w.count(QStringLiteral("select codigo from clientes where fone='4133334444'"));
    return w.count(QStringLiteral("select codigo from usuarios where usu=?"), {true});
}

// Returns once the save running in `second` waits for a lock, or has ended: on the server as
// the server shows it; the file shows no one its waiters, so there the save is given time to
// get there (a new user's password is hashed first, which takes a while).
void untilWaiting(const db::Database& db, std::future<Saved>& second) {
    if (!db.isShared()) {
        second.wait_for(1500ms);
        return;
    }
    auto watcher = otherDesk(db);
    for (int i = 0; i < 500 && second.wait_for(10ms) != std::future_status::ready; ++i) {
        auto waiting = watcher->query(
            QStringLiteral("select count(*) as n from pg_locks where not granted and relation is not null"));
        if (waiting.next() && waiting.integer(u"n").value_or(0) > 0)
            return;
    }
}

// The three registers, as the rows of a test's table.
void addRegisters() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("cod"); // a user's shown code; empty for a new record
    QTest::newRow("products") << "produtos"
                              << "";
    QTest::newRow("customers") << "clientes"
                               << "";
    QTest::newRow("users") << "usuarios"
                           << "";
}

} // namespace

class TestRegistersAtOnce : public QObject {
    Q_OBJECT
private slots:
    void theLockHoldsWritersOnly();
    void newRecordsGetCodesOfTheirOwn_data() {
        addRegisters();
        // The other desk still shows code 1 for a user deleted since, and the first desk gives
        // that code to its new user meanwhile: the other desk's user takes a code of its own.
        QTest::newRow("users, shown code given meanwhile") << "usuarios"
                                                           << "1";
    }
    void newRecordsGetCodesOfTheirOwn();
    void checksHoldForTheSecondDesk_data() { addRegisters(); }
    void checksHoldForTheSecondDesk();
    void heldPastTheLimit_data() { addRegisters(); }
    void heldPastTheLimit();
};

// While one desk holds a table for writing, the others read it but wait to write it.
void TestRegistersAtOnce::theLockHoldsWritersOnly() {
    RegisterWorld w;
    w.addCustomer(1, QStringLiteral("4133334444"), QStringLiteral("Ana"));
    QVERIFY_THROWS_EXCEPTION(db::Error, w.db->lockForWriting(QStringLiteral("clientes")));
    {
        // Whatever the name holds, it is a table's name or nothing.
        db::Transaction held(*w.db);
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 w.db->lockForWriting(QStringLiteral("clientes; delete from clientes")));
    }
    QCOMPARE(w.count(QStringLiteral("select codigo from clientes")), 1);

    auto other = otherDesk(*w.db);
    other->setBusyTimeout(100);
    const QString rename = QStringLiteral("update clientes set nome='Bia' where codigo=1");
    {
        db::Transaction held(*w.db);
        w.db->lockForWriting(QStringLiteral("clientes"));
        {
            auto row = other->query(QStringLiteral("select nome from clientes where codigo=1"));
            QVERIFY(row.next());
            QCOMPARE(row.text(u"nome"), QStringLiteral("Ana"));
        }
        try {
            other->exec(rename);
            QFAIL("gravou");
        } catch (const db::Error& e) {
            QCOMPARE(e.kind(), db::Error::Kind::Busy);
        }
        held.commit();
    }
    QCOMPARE(other->exec(rename), 1);
}

// Desk A saves inside a transaction the test keeps open: A has locked the register, read its
// code and written its row, but not committed. Desk B saves meanwhile in a thread of its own
// and must wait for A; once it does, A commits.
void TestRegistersAtOnce::newRecordsGetCodesOfTheirOwn() {
    QFETCH(QString, table);
    QFETCH(QString, cod);
    RegisterWorld w;
    auto b = otherDesk(*w.db);
    b->setBusyTimeout(LockMs);
    Saved first;
    std::future<Saved> second;
    {
        db::Transaction held(*w.db);
        first = saveNew(*w.db, table, 1);
        QVERIFY(first.answer.done());
        second = std::async(std::launch::async, [&] { return saveNew(*b, table, 2, cod); });
        untilWaiting(*w.db, second);
        held.commit();
    }
    const Saved late = second.get();
    QVERIFY2(late.answer.done(), qPrintable(late.answer.message));
    QCOMPARE(first.codigo, 1);
    QCOMPARE(late.codigo, 2);
    QCOMPARE(w.count(QStringLiteral("select codigo from %1 where codigo=?").arg(table), {first.codigo}), 1);
    QCOMPARE(w.count(QStringLiteral("select codigo from %1 where codigo=?").arg(table), {late.codigo}), 1);
}

// The same race over what is checked before a write: one desk stores, the other is refused
// with the register's own message.
void TestRegistersAtOnce::checksHoldForTheSecondDesk() {
    QFETCH(QString, table);
    RegisterWorld w;
    prepareContended(*w.db, table);
    auto b = otherDesk(*w.db);
    b->setBusyTimeout(LockMs);
    std::future<Saved> second;
    {
        db::Transaction held(*w.db);
        QVERIFY(saveContended(*w.db, table, 0).done());
        second = std::async(std::launch::async, [&] { return Saved{saveContended(*b, table, 1)}; });
        untilWaiting(*w.db, second);
        held.commit();
    }
    const Answer late = second.get().answer;
    const QString refusal = table == QLatin1String("produtos")   ? ProductRules::DuplicateNew
                            : table == QLatin1String("clientes") ? CustomerRules::DuplicatePhone
                                                                 : UserAccounts::NoKeeperLeft;
    QCOMPARE(late.status, Answer::Status::Refused);
    QCOMPARE(late.message, refusal);
    QCOMPARE(contendedRows(w, table), 1);
}

// A desk that waits for another past the lock limit is told so in plain words and stores
// nothing; once the other desk is done, the same save goes through.
void TestRegistersAtOnce::heldPastTheLimit() {
    QFETCH(QString, table);
    RegisterWorld w;
    auto b = otherDesk(*w.db);
    b->setBusyTimeout(100);
    {
        db::Transaction held(*w.db);
        QVERIFY(saveNew(*w.db, table, 1).answer.done());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        const Saved late = saveNew(*b, table, 2);
        QCOMPARE(late.answer.status, Answer::Status::Failed);
        QCOMPARE(late.answer.message, HeldByAnotherDesk);
        held.commit();
    }
    QCOMPARE(w.count(QStringLiteral("select codigo from %1").arg(table)), 1);
    const Saved again = saveNew(*b, table, 2);
    QVERIFY(again.answer.done());
    QCOMPARE(again.codigo, 2);
    QCOMPARE(w.count(QStringLiteral("select codigo from %1").arg(table)), 2);
}

QTEST_MAIN(TestRegistersAtOnce)
#include "tst_registersatonce.moc"
