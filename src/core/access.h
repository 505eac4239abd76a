#pragma once

#include "session.h"

#include <QString>

namespace varunda::db {
class Database;
class Statement;
} // namespace varunda::db

// What the login puts in the session about the operator, and reads again after a restore.
namespace varunda::access {

// The rights a row of usuarios gives its user.
AccessRights rightsOf(const db::Statement& user);

// "Fone:" or "Número:" beside the customer key, as the settings row has it.
QString keyCaption(db::Database& db);

// The session's operator rights and key caption read again from the run's database, now
// holding other data (a restore): the rights of the user of the same name, compared as the
// login compares it. False when the database has no such user any more, or cannot be read:
// the operator then keeps only leaving (only the users register when nobody is registered,
// as a new login would give), and a new login is the way back.
bool releAcesso();

} // namespace varunda::access
