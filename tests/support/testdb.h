#pragma once

#include "database.h"

#include <QString>
#include <memory>
#include <optional>

namespace varunda::test {

// True when this test program runs against the test server (VARUNDA_TEST_ENGINE=server,
// with the server's connection string in VARUNDA_TEST_DB_URL; scripts/test.sh sets both up).
// A program registered for the server when there is none ends at once with exit code 77,
// which CTest counts as skipped.
bool onServer();

// A fresh, empty database on the engine under test: a new encrypted file at the program's
// path in the fake data folder, or a new schema of its own on the test server.
std::shared_ptr<db::Database> createEmptyDatabase();

// A fresh database, created with the program's layout on the engine under test (the file
// the program itself would open, or a schema of its own on the test server) and installed
// as the run's database.
std::shared_ptr<db::Database> createProgramDatabase();

// On the server: the connection string of the database createEmptyDatabase() made last,
// for a second connection or another process; empty on the file.
QString lastServerUrl();
// On the server: the session behind the connection, and whether it has ended as another
// connection sees it (a session whose answer was lost still finishes what it received).
qlonglong serverSession(db::Database& db);
bool sessionEnded(db::Database& observer, qlonglong session);
// The test server's connection string to a new, empty schema of its own.
QString newServerSchemaUrl();

// Makes the engine refuse `event` ("insert", "update" or "delete") on table, for the rows where
// `when` holds (a condition on new.column or old.column; empty for every row), failing the
// statement with `message`, as a full disk or a locked file would. `name` names the refusal
// for lifting it again.
void refuseWrites(db::Database& db, const QString& name, const QString& event, const QString& table,
                  const QString& when = {}, const QString& message = QStringLiteral("falha simulada"));
void liftRefusal(db::Database& db, const QString& name, const QString& table);

struct UserRow {
    QString usuario;
    QString senha; // stored as given: a hash or an older scrambled password
    std::optional<bool> ped = true, pro = true, cli = true, rel = true, usu = true, con = true, ent = true,
                        bac = true, exc = true;
    std::optional<bool> etg = std::nullopt; // the deliveries board; unset as in rows stored before it
};
void insertUser(db::Database& db, const UserRow& user);

} // namespace varunda::test
