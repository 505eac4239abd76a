// The database layer and start-up on a PostgreSQL server (VARUNDA_DB_URL): what differs from
// the file and is not already covered by the programs that run on both engines.

#include "database.h"
#include "fakes.h"
#include "faultproxy.h"
#include "ordernumbers.h"
#include "postgresengine.h"
#include "schema.h"
#include "session.h"
#include "sessionpooler.h"
#include "startup.h"
#include "testdb.h"

#include <QTest>
#include <optional>
#include <thread>

using namespace varunda;
using varunda::test::FakeMessages;
using varunda::test::FakeServices;

namespace {

// Runs the query and returns column n of the first row, or -1 when there is no row or n is null,
// so a count of 0 and a missing answer read differently.
std::int64_t number(db::Database& db, const QString& sql, std::initializer_list<db::Param> params = {}) {
    auto row = db.query(sql, params);
    return row.next() ? row.integer(u"n").value_or(-1) : -1;
}

// A login role for the test's schema that may not end server sessions (its own included), for
// as long as it lives.
class RoleWithoutTheRightToEnd {
public:
    // The name includes the process id, so test runs side by side create different roles. The
    // grants cover only tables and sequences that exist in the current schema at that moment, so
    // the role must be made after the program database is created.
    explicit RoleWithoutTheRightToEnd(db::Database& admin)
        : admin_(admin), name_(QStringLiteral("sem_direito_%1").arg(QCoreApplication::applicationPid())) {
        auto schema = admin.query(QStringLiteral("select current_schema() as s"));
        QVERIFY(schema.next());
        const QString in = *schema.text(u"s");
        // Revoking execute on pg_terminate_backend from public removes it from every role that had
        // it only through public, not just from this one; the destructor gives it back.
        for (const QString& sql :
             {QStringLiteral("create role %1 login"), QStringLiteral("grant usage on schema %2 to %1"),
              QStringLiteral("grant all on all tables in schema %2 to %1"),
              QStringLiteral("grant all on all sequences in schema %2 to %1"),
              QStringLiteral("revoke execute on function pg_terminate_backend from public")})
            admin.exec(QString(sql).replace(QLatin1String("%1"), name_).replace(QLatin1String("%2"), in));
    }
    // Execute is returned to public first. drop owned then removes the role's objects and the
    // privileges granted to it, which must be gone before drop role can succeed.
    ~RoleWithoutTheRightToEnd() {
        admin_.exec(QStringLiteral("grant execute on function pg_terminate_backend to public"));
        admin_.exec(QStringLiteral("drop owned by %1").arg(name_));
        admin_.exec(QStringLiteral("drop role %1").arg(name_));
    }
    // Adds a user setting to the server address so the connection logs in as this role.
    QString url(const QString& serverUrl) const { return serverUrl + QStringLiteral(" user=") + name_; }

private:
    // Held by reference, so the admin connection must outlive this object; the destructor runs its
    // statements through it.
    db::Database& admin_;
    QString name_;
};

} // namespace

// Runs only against a PostgreSQL test server. Most tests build a fresh program database with
// test::createProgramDatabase and use FakeServices for messages and program end;
// test::lastServerUrl gives the address of the database just made.
class TestServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (!test::onServer())
            QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    }

    void parametersStayOutOfQuotedText() {
        int count = 0;
        QCOMPARE(db::numberedParameters(
                     QStringLiteral("select '?', \"a?\", ? -- ?\n, ? /* ? */ from t where x=?"), &count),
                 QByteArray("select '?', \"a?\", $1 -- ?\n, $2 /* ? */ from t where x=$3"));
        QCOMPARE(count, 3);
        // The doubled quote in 'it''s ?' keeps the literal open, so its ? is left alone and only
        // the last one becomes $1.
        QCOMPARE(db::numberedParameters(QStringLiteral("select 'it''s ?', ?"), &count),
                 QByteArray("select 'it''s ?', $1"));
        QCOMPARE(count, 1);
    }

    void typedValuesRoundTrip() {
        FakeServices fakes;
        // A fresh database, so the two inserts below get consecutive numbers.
        auto db = test::createProgramDatabase();
        db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado) "
                                "values (?,?,?,?,?,?,?)"),
                 {7, Money::fromRaw(12345), Money::fromRaw(-5), QDate(2026, 2, 28), QTime(23, 59, 58),
                  QStringLiteral("it's \"?\" ção"), true});
        const std::int64_t numero = db->lastInsertId();
        QVERIFY(numero > 0);
        // A second row with a null cod_cli and nothing else set, used below to check that nulls
        // read back as nullopt.
        db->exec(QStringLiteral("insert into pedidos (cod_cli) values (?)"), {nullptr});
        QCOMPARE(db->lastInsertId(), numero + 1);

        auto row = db->query(QStringLiteral("select * from pedidos where numero=?"), {qlonglong(numero)});
        QVERIFY(row.next());
        // Column names are matched regardless of case, so COD_CLI reads cod_cli.
        QCOMPARE(row.integer(u"COD_CLI"), 7);
        QCOMPARE(row.money(u"taxa"), Money::fromRaw(12345));
        QCOMPARE(row.money(u"total"), Money::fromRaw(-5));
        QCOMPARE(row.date(u"data"), QDate(2026, 2, 28));
        QCOMPARE(row.time(u"hora"), QTime(23, 59, 58));
        QCOMPARE(row.text(u"obs"), QStringLiteral("it's \"?\" ção"));
        QCOMPARE(row.boolean(u"cancelado"), true);
        QVERIFY(!row.next());

        auto empty =
            db->query(QStringLiteral("select * from pedidos where numero=?"), {qlonglong(numero + 1)});
        // The row exists; only its values are null.
        QVERIFY(empty.next());
        QVERIFY(empty.isNull(u"cod_cli"));
        QCOMPARE(empty.integer(u"cod_cli"), std::nullopt);
        QCOMPARE(empty.text(u"obs"), std::nullopt);

        // Sums come back as the server's numeric type and still read as whole numbers.
        QCOMPARE(number(*db, QStringLiteral("select sum(taxa) as n from pedidos")), 12345);
        // exec returns the number of rows changed. Both rows have numero at least the first one,
        // so 2. The sum above is 12345 because sum skips the second row's null taxa.
        QCOMPARE(
            db->exec(QStringLiteral("update pedidos set obs=? where numero>=?"), {"x", qlonglong(numero)}),
            2);
    }

    void errorsHaveTheirKinds() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        // Returns the kind of the thrown error, or Kind(-1) when nothing was thrown.
        const auto kindOf = [&](const QString& sql, std::initializer_list<db::Param> params = {}) {
            try {
                db->exec(sql, params);
            } catch (const db::Error& e) {
                return e.kind();
            }
            return db::Error::Kind(-1);
        };
        // Empty text where it is not allowed, text too wide, a yes/no that is neither.
        QCOMPARE(kindOf(QStringLiteral("insert into produtos (produto) values (?)"), {""}),
                 db::Error::Kind::Constraint);
        QCOMPARE(kindOf(QStringLiteral("insert into cidades (cidade) values (?)"), {QString(21, u'x')}),
                 db::Error::Kind::Constraint);
        QCOMPARE(kindOf(QStringLiteral("insert into produtos (controle_estoque) values (?)"), {2}),
                 db::Error::Kind::Constraint);
        // SQLSTATE 40P01 (deadlock detected) and 40001 (serialization failure) both map to
        // Conflict, the kind retryingConflicts runs again.
        QCOMPARE(kindOf(QStringLiteral("do $$ begin raise exception 'x' using errcode = '40P01'; end $$")),
                 db::Error::Kind::Conflict);
        QCOMPARE(kindOf(QStringLiteral("do $$ begin raise exception 'x' using errcode = '40001'; end $$")),
                 db::Error::Kind::Conflict);
        // A table that is not there fails when the statement is made, as on the file.
        QVERIFY_THROWS_EXCEPTION(db::Error, db->query(QStringLiteral("select * from fornecedores")));
    }

    void unreachableServerNamesItWithoutThePassword() {
        // The host is a socket directory that does not exist, so no server answers. The password
        // is in the URL so the test can look for it in every message.
        const QString url =
            QStringLiteral("postgresql://varunda:segredo123@/varunda?host=/nao/existe&port=5999");
        try {
            db::Database::connect(url);
            QFAIL("conectou");
        } catch (const db::Error& e) {
            QCOMPARE(e.kind(), db::Error::Kind::CannotOpen);
            QVERIFY(!QString::fromUtf8(e.what()).contains(QLatin1String("segredo123")));
        }
        // describeServer gives user@host:port/database from either the URL form or the keyword
        // form, leaving the password out.
        const QString shown = db::Database::describeServer(url);
        QVERIFY(shown.contains(QLatin1String("/nao/existe")));
        QVERIFY(!shown.contains(QLatin1String("segredo123")));
        QCOMPARE(db::Database::describeServer(QStringLiteral("host=servidor port=5433 dbname=loja user=ana "
                                                             "password=xyz")),
                 QStringLiteral("ana@servidor:5433/loja"));

        // Start-up: the operator is told which server, never the password, and the program ends.
        FakeServices fakes;
        // openDatabase takes the server address from VARUNDA_DB_URL. It is unset at the end so
        // later tests do not inherit it.
        qputenv("VARUNDA_DB_URL", url.toUtf8());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("erro da base de dados")));
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Failed);
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, FakeMessages::Kind::Error);
        // The message names the server as describeServer shows it: user varunda, host /nao/existe,
        // port 5999, database varunda.
        QVERIFY(fakes.messages.log[0].text.startsWith(QStringLiteral(
            "Não foi possível abrir a base de dados no servidor \"varunda@/nao/existe:5999/varunda\"")));
        QVERIFY(!fakes.messages.log[0].text.contains(QLatin1String("segredo123")));
        QVERIFY(fakes.programEnd.ended());
        // The program ends with exit code 1.
        QCOMPARE(fakes.programEnd.code, 1);
        qunsetenv("VARUNDA_DB_URL");
    }

    // The server's limits are set on every connection, a new one after a cut included, and
    // a desk's own lock wait is kept across it.
    void limitsHoldAfterAReconnect() {
        FakeServices fakes;
        test::createProgramDatabase();
        test::FaultProxy proxy;
        db::ServerLimits limits;
        limits.statementMs = 25000;
        limits.idleInTransactionMs = 15000;
        // The connection passes through the proxy so the test can cut it at will.
        auto db = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
        // The desk's own lock wait shows on the server as lock_timeout in milliseconds, 700 here;
        // it is not part of ServerLimits.
        db->setBusyTimeout(700);
        const auto setting = [&](const char* name) {
            return number(*db, QStringLiteral("select setting::bigint as n from pg_settings where name = ?"),
                          {name});
        };
        // The first round checks the three settings, cuts the proxy, and lets one statement fail
        // on the dead connection. The second round runs on the new connection and must see all
        // three values again.
        for (const char* round : {"antes", "depois"}) {
            QCOMPARE(setting("statement_timeout"), 25000);
            QCOMPARE(setting("idle_in_transaction_session_timeout"), 15000);
            QCOMPARE(setting("lock_timeout"), 700);
            if (qstrcmp(round, "antes") == 0) {
                proxy.cut();
                try {
                    setting("lock_timeout"); // finds the connection gone
                } catch (const db::Error&) {
                }
            }
        }
    }

    // A connection lost once COMMIT was sent leaves the outcome unknown; the next statement,
    // on a new connection, reads it decided. Lost before, the transaction is simply gone.
    void lostAnswerToCommit_data() {
        // cutAt is matched against what the client sends; delivered is passed along with it. The
        // expected rows show the COMMIT taking effect when delivered is true (1) and not when it
        // is false (0).
        QTest::addColumn<QByteArray>("cutAt");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rows");
        QTest::newRow("COMMIT recebido")
            << QByteArray("COMMIT") << true << int(db::Error::Kind::OutcomeUnknown) << 1;
        QTest::newRow("COMMIT não chegou")
            << QByteArray("COMMIT") << false << int(db::Error::Kind::OutcomeUnknown) << 0;
        // 'B' matches the second insert, so the cut happens before COMMIT is ever sent, and the
        // failure is CannotOpen rather than OutcomeUnknown.
        QTest::newRow("antes do COMMIT")
            << QByteArray("'B'") << false << int(db::Error::Kind::CannotOpen) << 0;
    }
    void lostAnswerToCommit() {
        QFETCH(QByteArray, cutAt);
        QFETCH(bool, delivered);
        QFETCH(int, kind);
        QFETCH(int, rows);
        FakeServices fakes;
        test::createProgramDatabase();
        test::FaultProxy proxy;
        db::ServerLimits limits;
        // answerMs bounds the wait for the server's answer, so a lost answer ends in an error
        // instead of a wait without end.
        limits.answerMs = 3000;
        auto db = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
        proxy.cutWhenClientSends(cutAt, delivered);
        try {
            // Inside the try, so the Transaction is destroyed while unwinding, before the catch
            // checks the kind.
            db::Transaction tx(*db);
            db->exec(QStringLiteral("insert into cidades (cidade) values ('A')"));
            db->exec(QStringLiteral("insert into cidades (cidade) values ('B')"));
            tx.commit();
            QFAIL("confirmada");
        } catch (const db::Error& e) {
            QCOMPARE(int(e.kind()), kind);
        }
        // Whatever the cut, the failed commit leaves the Database outside any transaction.
        QVERIFY(!db->inTransaction());
        // The count runs on a new connection. It reads 1 when the COMMIT reached the server and 0
        // otherwise, and that is what an OutcomeUnknown caller has to check.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades where cidade = 'A'")), rows);
    }

    // Behind a pooler, the server process whose answer to COMMIT was lost may serve another
    // client by the time the desk is back: that client's session and its work are untouched,
    // whether the desk may end sessions or not, and the desk reads the COMMIT decided and
    // stores its next order.
    void lostCommitBehindAPooler_data() {
        QTest::addColumn<bool>("mayEnd");
        QTest::newRow("com o direito de encerrar sessões") << true;
        QTest::newRow("sem o direito") << false;
    }
    void lostCommitBehindAPooler() {
        QFETCH(bool, mayEnd);
        FakeServices fakes;
        auto admin = test::createProgramDatabase();
        // Declared after admin, so the role is dropped while the admin connection still exists.
        std::optional<RoleWithoutTheRightToEnd> role;
        QString url = test::lastServerUrl();
        if (!mayEnd) {
            role.emplace(*admin);
            url = role->url(url);
        }
        test::SessionPooler pooler;
        auto desk = db::Database::connect(pooler.url(url));
        const qlonglong deskSession = test::serverSession(*desk);
        // The COMMIT is delivered and only its answer is lost, so the insert of 'A' is committed
        // on the server.
        pooler.cutClientWhenSends("COMMIT", true);
        try {
            db::Transaction tx(*desk);
            desk->exec(QStringLiteral("insert into cidades (cidade) values ('A')"));
            tx.commit();
            QFAIL("confirmada");
        } catch (const db::Error& e) {
            QCOMPARE(e.kind(), db::Error::Kind::OutcomeUnknown);
        }
        // Waits until the pooler holds the desk's former server process as idle, ready for the
        // next client.
        QTRY_COMPARE(pooler.idleServers(), 1);
        auto other = db::Database::connect(pooler.url(url));
        QCOMPARE(pooler.handedOver(), 1);
        // The other client got the very same server session the desk had used.
        QCOMPARE(test::serverSession(*other), deskSession);
        {
            // other keeps a transaction open on that session while the desk recovers. Ending the
            // session would lose its uncommitted 'Outro' and fail the checks below.
            db::Transaction otherTx(*other);
            other->exec(QStringLiteral("insert into cidades (cidade) values ('Outro')"));

            // The desk, on a new connection, finds its lost COMMIT decided: 'A' is there.
            QCOMPARE(number(*desk, QStringLiteral("select count(*) as n from cidades where cidade = 'A'")),
                     1);
            desk->exec(QStringLiteral("insert into pedidos (cod_cli) values (1)"));
            // The desk's next order is committed on its own and visible to admin while other's
            // transaction is still open.
            QCOMPARE(number(*admin, QStringLiteral("select count(*) as n from pedidos where numero = ?"),
                            {qlonglong(desk->lastInsertId())}),
                     1);
            otherTx.commit();
        }
        // The session is unchanged after other commits, so the desk's recovery did not end it.
        QCOMPARE(test::serverSession(*other), deskSession);
        QCOMPARE(number(*admin, QStringLiteral("select count(*) as n from cidades where cidade = 'Outro'")),
                 1);
    }

    // Without the right to end sessions, a desk whose COMMIT never reached the server waits
    // for the server to end the old session by its own limit, and then goes on: the refusal
    // to end it is no error for what the desk does next.
    void lostCommitWithoutTheRightToEnd() {
        FakeServices fakes;
        auto admin = test::createProgramDatabase();
        RoleWithoutTheRightToEnd role(*admin);
        test::SessionPooler pooler;
        // Longer than the moment the desk leaves the old session before ending it.
        db::ServerLimits limits;
        // Five seconds of idling in a transaction, after which the server ends the session itself.
        limits.idleInTransactionMs = 5000;
        auto desk = db::Database::connect(pooler.url(role.url(test::lastServerUrl())), limits);
        const qlonglong deskSession = test::serverSession(*desk);
        // This time the COMMIT never reaches the server, so the old session is left idle inside
        // its open transaction and 'A' is never committed.
        pooler.cutClientWhenSends("COMMIT", false);
        try {
            db::Transaction tx(*desk);
            desk->exec(QStringLiteral("insert into cidades (cidade) values ('A')"));
            tx.commit();
            QFAIL("confirmada");
        } catch (const db::Error& e) {
            QCOMPARE(e.kind(), db::Error::Kind::OutcomeUnknown);
        }
        // The desk is refused when it tries to end the old session and logs a warning that says
        // so; the test expects exactly that warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sem o direito de encerrar")));
        // Runs on a new connection once the old session is gone; its open transaction went with
        // it, so 'A' is not there.
        QCOMPARE(number(*desk, QStringLiteral("select count(*) as n from cidades where cidade = 'A'")), 0);
        // The server ended the old session by its own idle-in-transaction limit.
        QVERIFY(test::sessionEnded(*admin, deskSession));
        desk->exec(QStringLiteral("insert into pedidos (cod_cli) values (1)"));
        QCOMPARE(number(*admin, QStringLiteral("select count(*) as n from pedidos")), 1);
        // The pooler gave the old server session to no other client.
        QCOMPARE(pooler.handedOver(), 0);
    }

    // The copy to a server sets no limit on a statement, nor on the wait for its answer, nor on
    // the session waiting inside its transaction.
    void longJobHasNoLimit() {
        FakeServices fakes;
        test::createProgramDatabase();
        // ServerLimits::longJob() is the setting the copy to a server uses.
        auto db = db::Database::connect(test::lastServerUrl(), db::ServerLimits::longJob());
        // In these PostgreSQL settings, 0 means no limit.
        for (const char* name : {"statement_timeout", "idle_in_transaction_session_timeout"})
            QCOMPARE(number(*db,
                            QStringLiteral("select setting::bigint as n from pg_settings where name = ?"),
                            {name}),
                     0);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from pedidos")), 0);
    }

    // Each statement is prepared once per connection and then only run, and stays usable
    // after what could leave its prepared form behind: a rolled-back transaction, a table
    // changed under it, more statements than a connection keeps.
    void statementsArePreparedOnce() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        db->exec(QStringLiteral("insert into cidades (cidade) values (?)"), {"A"});
        // The same statement text runs several times; on the server it appears with ? turned into
        // $1.
        const QString count = QStringLiteral("select count(*) as n from cidades where cidade <> ?");
        const auto preparedAs = [&](const QString& numbered) {
            return number(
                *db, QStringLiteral("select count(*) as n from pg_prepared_statements where statement = ?"),
                {numbered});
        };
        {
            // The first run is inside a transaction that is rolled back. Its prepared form must
            // still be usable afterwards.
            db::Transaction tx(*db);
            QCOMPARE(number(*db, count, {"x"}), 1);
        }
        for (int i = 0; i < 3; ++i)
            QCOMPARE(number(*db, count, {"A"}), 0);
        // pg_prepared_statements lists this connection's prepared statements by their text.
        // Exactly one entry means all four runs shared a single preparation.
        QCOMPARE(preparedAs(QStringLiteral("select count(*) as n from cidades where cidade <> $1")), 1);

        const auto columns = [&] {
            auto row = db->query(QStringLiteral("select * from cidades"));
            return row.next() ? row.columnCount() : -1;
        };
        QCOMPARE(columns(), 1);
        // Adding a column changes what select * returns, and the same statement text must now give
        // two columns, not the one it was first prepared with.
        db->exec(QStringLiteral("alter table cidades add column extra integer"));
        QCOMPARE(columns(), 2);

        // 250 distinct statements. Afterwards at most 200 are kept prepared, and both the first of
        // them (select ? + 0) and the earlier count statement still run correctly.
        for (int i = 0; i < 250; ++i)
            QCOMPARE(number(*db, QStringLiteral("select ? + %1 as n").arg(i), {1}), i + 1);
        QVERIFY(number(*db, QStringLiteral("select count(*) as n from pg_prepared_statements")) <= 200);
        QCOMPARE(number(*db, QStringLiteral("select ? + 0 as n"), {5}), 5);
        QCOMPARE(number(*db, count, {"x"}), 1);
    }

    void severalStatementsAreSeen() {
        // Semicolons inside a literal, at the very end, or followed only by whitespace and empty
        // statements do not count as a second statement.
        QVERIFY(!db::severalStatements("select ';' as x from t;  ;\n"));
        // A semicolon inside a quoted identifier or inside either kind of comment is not a
        // separator either.
        QVERIFY(!db::severalStatements("select \"a;b\" from t -- ; delete\n/* ; delete */"));
        QVERIFY(db::severalStatements("select 1; delete from t"));
        // An extra semicolon followed by a comment is reported as several statements.
        QVERIFY(db::severalStatements("select 1;; -- nada"));
    }

    // A reading query runs in a read-only transaction of its own: a write through a function
    // is refused, prepared or not, and the connection's other statements are not held to it.
    void readingQueryOnlyReads() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        db->exec(QStringLiteral("insert into cidades (cidade) values (?)"), {"A"});
        // A function that deletes every row, so a write can hide inside something that reads like
        // a select.
        db->exec(QStringLiteral("create function apaga_cidades() returns integer language plpgsql as "
                                "$$ begin delete from cidades; return 1; end $$"));
        const QString cities = QStringLiteral("select count(*) as n from cidades");
        const QString writes = QStringLiteral("select apaga_cidades() as n from cidades where cidade <> ?");
        // Only NotAQuery counts as refused; any other outcome, including another error kind,
        // returns false.
        const auto refused = [&](const QString& sql, QList<db::Param> params) {
            try {
                db->readingQuery(sql, params);
            } catch (const db::Error& e) {
                return e.kind() == db::Error::Kind::NotAQuery;
            }
            return false;
        };
        // Inside readingQuery's read-only transaction the function's delete fails, and the failure
        // is reported as NotAQuery; 'A' remains.
        QVERIFY(refused(writes, {"x"}));
        QCOMPARE(number(*db, cities), 1);
        // No transaction is left open, and the connection is back in read-write mode for its other
        // statements.
        QVERIFY(!db->inTransaction());
        auto mode = db->query(QStringLiteral("show transaction_read_only"));
        QVERIFY(mode.next());
        QCOMPARE(mode.text(u"transaction_read_only"), QStringLiteral("off"));
        // Run by the program itself, the statement prepared in there writes.
        QCOMPARE(number(*db, writes, {"x"}), 1);
        QCOMPARE(number(*db, cities), 0);
        // Prepared outside, it is still refused in there.
        db->exec(QStringLiteral("insert into cidades (cidade) values (?)"), {"B"});
        // Even after the program has prepared and run this text itself, readingQuery still refuses
        // it.
        QVERIFY(refused(writes, {"x"}));
        // 'B' survived the refused run.
        QCOMPARE(number(*db, cities), 1);

        // Reads, again and again on the same prepared statement.
        for (int i = 0; i < 3; ++i) {
            // The same reading statement runs three times and returns 'B' each time.
            auto read =
                db->readingQuery(QStringLiteral("select cidade from cidades where cidade <> ?"), {"x"});
            QVERIFY(read.next());
            QCOMPARE(read.text(u"cidade"), QStringLiteral("B"));
            QVERIFY(!read.next());
        }
        // A second statement the text check misses (it reads no dollar quotes) is still not
        // run: the server prepares one statement only.
        QVERIFY_THROWS_EXCEPTION(db::Error, db->readingQuery(QStringLiteral(
                                                "select $$'$$ as n; delete from cidades; select '1'")));
        // Nothing of the hidden delete ran: one row remains.
        QCOMPARE(number(*db, cities), 1);
        // Inside the program's own transaction it does not run: its end would end that one.
        {
            db::Transaction tx(*db);
            // readingQuery refuses to run inside the program's transaction, and the outer
            // transaction stays usable for the count and the commit.
            QVERIFY_THROWS_EXCEPTION(db::Error, db->readingQuery(cities));
            QCOMPARE(number(*db, cities), 1);
            tx.commit();
        }
    }

    // The server ends a statement that runs too long and a wait for a row another desk
    // holds; nothing of the transaction stays, and the same connection goes on.
    void serverEndsWhatHoldsADeskUp_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("kind");
        // pg_sleep(5) runs past the 1000 ms statement limit and ends as Other.
        QTest::newRow("instrução demorada")
            << QStringLiteral("select pg_sleep(5)") << int(db::Error::Kind::Other);
        // The update waits for row A, which other has locked, past the 300 ms lock limit, and ends
        // as Busy.
        QTest::newRow("linha presa") << QStringLiteral("update cidades set cidade = 'C' where cidade = 'A'")
                                     << int(db::Error::Kind::Busy);
    }
    void serverEndsWhatHoldsADeskUp() {
        QFETCH(QString, sql);
        QFETCH(int, kind);
        FakeServices fakes;
        // other is the admin connection from createProgramDatabase and has none of the limits set
        // below.
        auto other = test::createProgramDatabase();
        other->exec(QStringLiteral("insert into cidades (cidade) values ('A')"));
        db::ServerLimits limits;
        limits.statementMs = 1000;
        limits.lockMs = 300;
        auto db = db::Database::connect(test::lastServerUrl(), limits);
        db::Transaction holding(*other);
        // Updating A to itself changes nothing but takes the row lock, which holding keeps until
        // it commits.
        other->exec(QStringLiteral("update cidades set cidade = 'A' where cidade = 'A'"));
        {
            // tx is never committed, so after the failure the block's end rolls back the insert of
            // 'D'.
            db::Transaction tx(*db);
            db->exec(QStringLiteral("insert into cidades (cidade) values ('D')"));
            try {
                db->exec(sql);
                QFAIL("a instrução terminou");
            } catch (const db::Error& e) {
                QCOMPARE(int(e.kind()), kind);
            }
        }
        holding.commit();
        // A is unchanged, D is gone, and one row remains in total, all read on the same db
        // connection that hit the limit.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades where cidade = 'A'")), 1);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades")), 1);
    }

    void nestedTransactions() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        {
            db::Transaction outer(*db);
            db->exec(QStringLiteral("insert into cidades (cidade) values ('A')"));
            {
                // Destroyed without commit, so only 'B' is undone and the outer transaction keeps
                // 'A'.
                db::Transaction inner(*db);
                db->exec(QStringLiteral("insert into cidades (cidade) values ('B')"));
            } // rolled back
            try {
                db::Transaction inner(*db);
                // '' is refused in cidades, so exec throws and inner is destroyed without reaching
                // its commit.
                db->exec(QStringLiteral("insert into cidades (cidade) values ('')"));
                inner.commit();
            } catch (const db::Error&) {
                // A failed statement in an inner transaction leaves the outer one usable.
            }
            {
                db::Transaction inner(*db);
                db->exec(QStringLiteral("insert into cidades (cidade) values ('C')"));
                // An inner commit only folds 'C' into the outer transaction; nothing is final
                // until outer commits.
                inner.commit();
            }
            QVERIFY(db->inTransaction());
            outer.commit();
        }
        QVERIFY(!db->inTransaction());
        // A and C were kept, B and the refused '' were not: two rows in all.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades where cidade in ('A', 'C')")),
                 2);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades")), 2);

        // A failure that was swallowed inside the outermost transaction cannot pass for a commit.
        {
            db::Transaction tx(*db);
            db->exec(QStringLiteral("insert into cidades (cidade) values ('D')"));
            // Here the failure is caught directly inside the outermost transaction, with no inner
            // Transaction around it.
            QVERIFY_THROWS_EXCEPTION(db::Error,
                                     db->exec(QStringLiteral("insert into cidades (cidade) values ('')")));
            // The commit must throw, rolling back 'D' too.
            QVERIFY_THROWS_EXCEPTION(db::Error, tx.commit());
        }
        QVERIFY(!db->inTransaction());
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades")), 2);
    }

    void conflictsAreRetried() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        int runs = 0;
        // retryingConflicts runs the callable again when it ends in a Conflict. The first two runs
        // raise 40P01 after inserting X, and tx rolls those inserts back as it unwinds.
        const int result = db::retryingConflicts(*db, [&] {
            db::Transaction tx(*db);
            db->exec(QStringLiteral("insert into cidades (cidade) values ('X')"));
            if (++runs < 3)
                db->exec(QStringLiteral("do $$ begin raise exception 'x' using errcode = '40P01'; end $$"));
            tx.commit();
            return runs;
        });
        QCOMPARE(result, 3);
        // Only the third run's X was committed.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades")), 1);

        // Other errors, and conflicts that do not go away, reach the caller.
        runs = 0;
        QVERIFY_THROWS_EXCEPTION(
            db::Error, db::retryingConflicts(*db, [&] {
                ++runs;
                db::Transaction tx(*db);
                db->exec(QStringLiteral("do $$ begin raise exception 'x' using errcode = '40001'; end $$"));
                tx.commit();
            }));
        // A conflict that keeps coming back stops after five runs, and the last error is rethrown.
        QCOMPARE(runs, 5);
        runs = 0;
        QVERIFY_THROWS_EXCEPTION(db::Error, db::retryingConflicts(*db, [&] {
                                     ++runs;
                                     db->exec(QStringLiteral("insert into cidades (cidade) values ('')"));
                                 }));
        // A Constraint error is not retried: one run only.
        QCOMPARE(runs, 1);
    }

    void ptbrOrdersLikeAReader() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        // fromUtf8 because the names carry accented letters.
        for (const char* name : {"banana", "Coca", "Água", "abacate", "Ávila", "água", "Banana"})
            db->exec(QStringLiteral("insert into cidades (cidade) values (?)"), {QString::fromUtf8(name)});
        QStringList names;
        auto rows = db->query(QStringLiteral("select cidade from cidades order by cidade collate ptbr"));
        while (rows.next())
            names << *rows.text(u"cidade");
        // Under ptbr, accents and case do not separate names at the first level. Água, água and
        // Ávila fall between abacate and Banana, and for the same letters the capital comes first.
        QCOMPARE(names, (QStringList{"abacate", "Água", "água", "Ávila", "Banana", "banana", "Coca"}));
        // Below "B" under ptbr are abacate, Água, água and Ávila, four names; Banana sorts after
        // "B".
        QCOMPARE(number(*db,
                        QStringLiteral("select count(*) as n from cidades where cidade collate ptbr < ?"),
                        {"B"}),
                 4);
        // Without it, text compares exactly, as on the file.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades where cidade = ?"), {"agua"}),
                 0);
    }

    void schemaAsTheLayerSeesIt() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        QCOMPARE(db->tables(), (QStringList{"geral", "usuarios", "produtos", "saidas", "entradas", "clientes",
                                            "cidades", "bairros", "entregadores", "pedidos", "itens_pedido",
                                            "devolucoes", "impressao_pedido"}));
        // Table names are matched regardless of case, so GERAL finds geral.
        QVERIFY(db->hasColumn(QStringLiteral("GERAL"), QStringLiteral("bina_inicio")));
        QVERIFY(!db->hasColumn(QStringLiteral("geral"), QStringLiteral("nada")));
        QCOMPARE(db->indexes(QStringLiteral("pedidos")),
                 (QStringList{"indice_pedidos", "indice_pedidos_chave", "indice_pedidos_cod_cli",
                              "indice_pedidos_cod_ent", "indice_pedidos_data", "indice_pedidos_situacao"}));
        QCOMPARE(db->indexColumns(QStringLiteral("indice_produtos_ordem")),
                 (QStringList{"produto_ordem", "produto", "codigo"}));
        // Asking about a table or index that does not exist throws instead of returning an empty
        // list.
        QVERIFY_THROWS_EXCEPTION(db::Error, db->columns(QStringLiteral("fornecedores")));
        QVERIFY_THROWS_EXCEPTION(db::Error, db->indexColumns(QStringLiteral("nenhum")));

        // Numbers written with the rows themselves (a copy) do not come back from the counter.
        db->exec(QStringLiteral("insert into pedidos (numero, cod_cli) values (41, 1)"));
        // continueAbove moves the counter past the numero 41 written directly, so the next
        // automatic number is 42.
        ordernumbers::continueAbove(*db);
        db->exec(QStringLiteral("insert into pedidos (cod_cli) values (2)"));
        QCOMPARE(db->lastInsertId(), 42);
    }

    void startUpCreatesAnEmptyDatabaseOnConsent_data() {
        QTest::addColumn<bool>("consent");
        QTest::newRow("sim") << true;
        QTest::newRow("não") << false;
    }
    void startUpCreatesAnEmptyDatabaseOnConsent() {
        QFETCH(bool, consent);
        FakeServices fakes;
        auto empty = test::createEmptyDatabase(); // also points VARUNDA_DB_URL at it
        // Clears the session's database, so openDatabase behaves as at a fresh start.
        session().base_dados.reset();
        // The queued answer is given to the creation question.
        fakes.messages.answers.enqueue(consent);
        const auto outcome = startup::openDatabase(nullptr);
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, FakeMessages::Kind::Question);
        QVERIFY(fakes.messages.log[0].text.startsWith(
            QStringLiteral("Base de dados não encontrada. Deseja criá-la?\n\nServidor: ")));
        if (!consent) {
            QCOMPARE(outcome, startup::Outcome::Declined);
            QVERIFY(fakes.programEnd.ended());
            // Declining creates nothing: the database stays without tables, and the program ends.
            QVERIFY(empty->tables().isEmpty());
            return;
        }
        QCOMPARE(outcome, startup::Outcome::Created);
        // The session now holds the created database, and it is shared.
        QVERIFY(session().base_dados && session().base_dados->isShared());
        QVERIFY(!fakes.programEnd.ended());
        // Every table schema::tableNames lists was created, and versao is at the current level.
        QCOMPARE(empty->tables().size(), schema::tableNames().size());
        QCOMPARE(number(*empty, QStringLiteral("select versao as n from geral")), schema::Level);

        // The next start opens it without a question.
        fakes.messages.clear();
        // A second start finds the tables and opens without asking.
        session().base_dados.reset();
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Opened);
        QVERIFY(fakes.messages.log.isEmpty());
        // number returns -1 for null, so 0 here is a stored value.
        QCOMPARE(number(*empty, QStringLiteral("select moeda as n from geral")), 0);
    }

    void startUpUpgradesAnOlderLevel() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        // Level 113: the caller-ID settings of level 114 are not there yet.
        for (const char* column : {"ddd_local", "bina_fonte", "bina_endereco", "bina_inicio"})
            db->exec(QStringLiteral("alter table geral drop column %1").arg(QLatin1String(column)));
        // The level is set back as well, so the start knows which steps to run.
        db->exec(QStringLiteral("update geral set versao = 113"));
        // A fone with trailing spaces; after the upgrade it reads as "3333".
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (1, '3333    ', 'Ana')"));
        session().base_dados.reset();

        // The upgrade runs without any message to the operator.
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Opened);
        QVERIFY(fakes.messages.log.isEmpty());
        QCOMPARE(number(*db, QStringLiteral("select versao as n from geral")), schema::Level);
        QVERIFY(db->hasColumn(QStringLiteral("geral"), QStringLiteral("bina_inicio")));
        auto key = db->query(QStringLiteral("select fone from clientes where codigo = 1"));
        QVERIFY(key.next());
        QCOMPARE(key.text(u"fone"), QStringLiteral("3333"));
    }

    // Level 115 had no keys of a save: the start adds them, with their unique indexes, and
    // the orders of before keep none.
    void startUpAddsSaveKeys() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        // An order written before the upgrade, to check that it gets no key.
        db->exec(QStringLiteral("insert into pedidos (cod_cli) values (1)"));
        for (const char* table : {"pedidos", "entradas"})
            db->exec(QStringLiteral("alter table %1 drop column chave").arg(QLatin1String(table)));
        db->exec(QStringLiteral("update geral set versao = 115"));
        session().base_dados.reset();

        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Opened);
        QCOMPARE(number(*db, QStringLiteral("select versao as n from geral")), schema::Level);
        // The order from before the upgrade keeps a null chave.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from pedidos where chave is null")), 1);
        for (const char* table : {"pedidos", "entradas"}) {
            const QString name = QLatin1String(table);
            QVERIFY2(db->hasColumn(name, QStringLiteral("chave")), table);
            QVERIFY2(db->indexes(name).contains(QStringLiteral("indice_%1_chave").arg(name)), table);
        }
        // Two rows in one statement, one with a key and one with null; nulls may repeat in the
        // unique index.
        db->exec(QStringLiteral("insert into pedidos (cod_cli, chave) values (2, 'k'), (3, null)"));
        // A second 'k' is refused by the restored unique index.
        QVERIFY_THROWS_EXCEPTION(db::Error, db->exec(QStringLiteral("insert into pedidos (cod_cli, chave) "
                                                                    "values (4, 'k')")));
    }

    // Level 116 kept the names in indexes of the "ptbr" collation: the start gives the rows of
    // before their sort keys, replaces those indexes and keeps the keys of later writes.
    void startUpMakesSortKeys() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        // Removes the key column of produtos and of clientes, together with the trigger named
        // after it, then builds the older indexes on the name under collate ptbr.
        for (const char* table : {"produtos", "clientes"}) {
            const QString key = QLatin1String(table) == QLatin1String("produtos")
                                    ? QStringLiteral("produto_ordem")
                                    : QStringLiteral("nome_ordem");
            db->exec(QStringLiteral("drop trigger %1_%2 on %1").arg(QLatin1String(table), key));
            db->exec(QStringLiteral("alter table %1 drop column %2").arg(QLatin1String(table), key));
        }
        db->exec(QStringLiteral(
            "create index indice_produtos_produto on produtos (produto collate ptbr, codigo)"));
        db->exec(QStringLiteral("create index indice_clientes_nome on clientes (nome collate ptbr, codigo)"));
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (1, 'Água', 0, 0, 0)"));
        // Client 2 has no name, so its key stays null.
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (1, '3333', 'Érica'), "
                                "(2, '4444', null)"));
        db->exec(QStringLiteral("update geral set versao = 116"));
        session().base_dados.reset();

        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Opened);
        QCOMPARE(number(*db, QStringLiteral("select versao as n from geral")), schema::Level);
        // The collate ptbr indexes are gone and replaced by the ones over the key columns.
        QCOMPARE(db->indexes(QStringLiteral("produtos")),
                 (QStringList{"indice_produtos", "indice_produtos_ordem"}));
        QCOMPARE(db->indexes(QStringLiteral("clientes")),
                 (QStringList{"indice_clientes", "indice_clientes_fone", "indice_clientes_ordem"}));
        // Written after the upgrade, so its key comes from the write itself.
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (3, '5555', 'ana')"));
        QStringList keys;
        for (auto st = db->query(QStringLiteral("select produto_ordem as k from produtos union all "
                                                "select nome_ordem from clientes"));
             st.next();)
            keys << st.text(u"k").value_or(QStringLiteral("<null>"));
        // Plain sort by code unit, so "<null>" comes before the capitals.
        keys.sort();
        // Keys are the names in capitals without accents: Água becomes AGUA, Érica ERICA and ana
        // ANA, while the client with no name has a null key.
        QCOMPARE(keys, (QStringList{"<null>", "AGUA", "ANA", "ERICA"}));
    }
};

QTEST_MAIN(TestServer)
#include "tst_server.moc"
