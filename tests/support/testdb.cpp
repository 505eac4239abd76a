#include "testdb.h"

#include "schema.h"
#include "session.h"
#include "startup.h"

namespace varunda::test {

std::shared_ptr<db::Database> createProgramDatabase() {
    std::shared_ptr<db::Database> db = db::Database::create(startup::databasePath(), startup::databaseKey());
    schema::cria_base(*db);
    session().base_dados = db;
    return db;
}

void insertUser(db::Database& db, const UserRow& u) {
    db.exec(QStringLiteral(
                "insert into usuarios (codigo, usuario, senha, ped, pro, cli, rel, usu, con, ent, bac, "
                "exc) values ((select count(*) + 1 from usuarios), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {u.usuario, u.senha, u.ped, u.pro, u.cli, u.rel, u.usu, u.con, u.ent, u.bac, u.exc});
}

} // namespace varunda::test
