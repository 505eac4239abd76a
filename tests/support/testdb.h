#pragma once

#include "database.h"

#include <QString>
#include <memory>
#include <optional>

namespace varunda::test {

// A fresh database, created with the program's layout in the fake data folder
// (the file the program itself would open) and installed as the run's database.
std::shared_ptr<db::Database> createProgramDatabase();

struct UserRow {
    QString usuario;
    QString senha; // stored as given: a hash or an older scrambled password
    std::optional<bool> ped = true, pro = true, cli = true, rel = true, usu = true, con = true, ent = true,
                        bac = true, exc = true;
};
void insertUser(db::Database& db, const UserRow& user);

} // namespace varunda::test
