/*
 * Sets up each test's database on the engine under test: an encrypted file at the program's path,
 * or, on the server, a fresh schema reached through a search_path option. The chosen connection
 * string goes into VARUNDA_DB_URL so start-up code a test runs opens the same database. Refusals
 * are engine-specific triggers, and the session helpers read the server's activity view.
 */
#include "testdb.h"

#include "schema.h"
#include "session.h"
#include "startup.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace varunda::test {

namespace {

QString serverUrl() {
    return qEnvironmentVariable("VARUNDA_TEST_DB_URL");
}

bool serverWanted() {
    return qEnvironmentVariable("VARUNDA_TEST_ENGINE") == QLatin1String("server");
}

// A program registered for the server, run without one, is skipped rather than failed.
const bool serverChecked = [] {
    // Runs during static initialisation, so a missing server ends the program before any test
    // instead of failing each one.
    if (serverWanted() && serverUrl().isEmpty()) {
        std::fputs("VARUNDA_TEST_DB_URL não definida: sem servidor de teste (scripts/test.sh o inicia).\n",
                   stderr);
        std::exit(77);
    }
    return true;
}();

QString& lastUrl() {
    static QString url;
    return url;
}

} // namespace

bool onServer() {
    return serverChecked && serverWanted();
}

QString newServerSchemaUrl() {
    static std::atomic<int> counter = 0;
    // Process id plus a per-process counter keeps schemas apart across parallel programs and
    // repeated calls; the second call in process 4120 makes t4120_2.
    const QString schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    {
        // The admin connection is held only inside this block.
        auto admin = db::Database::connect(serverUrl());
        admin->exec(QStringLiteral("create schema %1").arg(schema));
    }
    // The appended options set search_path, so unqualified table names resolve in the new schema.
    return serverUrl() + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
}

QString lastServerUrl() {
    return lastUrl();
}

qlonglong serverSession(db::Database& db) {
    auto row = db.query(QStringLiteral("select pg_backend_pid() as n"));
    // 0 stands for no row or no value.
    return row.next() ? row.integer(u"n").value_or(0) : 0;
}

bool sessionEnded(db::Database& observer, qlonglong session) {
    auto row =
        observer.query(QStringLiteral("select count(*) as n from pg_stat_activity where pid = ?"), {session});
    // A missing row or null count gives false; only a count of 0 means the session is gone.
    return row.next() && row.integer(u"n") == 0;
}

std::shared_ptr<db::Database> createEmptyDatabase() {
    // Start-up, when a test runs it, opens the same database.
    if (onServer()) {
        lastUrl() = newServerSchemaUrl();
        qputenv("VARUNDA_DB_URL", lastUrl().toUtf8());
        return db::Database::connect(lastUrl());
    }
    // Unset so a URL left by an earlier server database cannot send start-up elsewhere.
    qunsetenv("VARUNDA_DB_URL");
    return db::Database::create(startup::databasePath(), startup::databaseKey());
}

std::shared_ptr<db::Database> createProgramDatabase() {
    std::shared_ptr<db::Database> db = createEmptyDatabase();
    schema::cria_base(*db);
    session().base_dados = db;
    return db;
}

void refuseWrites(db::Database& db, const QString& name, const QString& event, const QString& table,
                  const QString& when, const QString& message) {
    // The shared branch uses a PL/pgSQL function raising the message, fired per row, both named
    // after `name`; otherwise the trigger body raises abort itself.
    if (db.isShared()) {
        db.exec(QStringLiteral("create function %1_f() returns trigger language plpgsql as "
                               "$$ begin raise exception '%2'; end $$")
                    .arg(name, message));
        db.exec(
            QStringLiteral("create trigger %1 before %2 on %3 for each row %4 execute function %1_f()")
                .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("when (%1)").arg(when)));
        return;
    }
    db.exec(
        QStringLiteral("create trigger %1 before %2 on %3 %4 begin select raise(abort, '%5'); end")
            .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("when ") + when, message));
}

void liftRefusal(db::Database& db, const QString& name, const QString& table) {
    if (db.isShared()) {
        // The trigger goes first, since it depends on the function.
        db.exec(QStringLiteral("drop trigger %1 on %2").arg(name, table));
        db.exec(QStringLiteral("drop function %1_f()").arg(name));
        return;
    }
    db.exec(QStringLiteral("drop trigger %1").arg(name));
}

void insertUser(db::Database& db, const UserRow& u) {
    // codigo is the row count plus one: with users 1 and 2 stored, the new one gets 3.
    db.exec(QStringLiteral(
                "insert into usuarios (codigo, usuario, senha, ped, pro, cli, rel, usu, con, ent, bac, "
                "exc, etg) values ((select count(*) + 1 from usuarios), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {u.usuario, u.senha, u.ped, u.pro, u.cli, u.rel, u.usu, u.con, u.ent, u.bac, u.exc, u.etg});
}

} // namespace varunda::test
