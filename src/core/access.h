#pragma once

#include "session.h"

#include <QString>

namespace varunda::db {
class Database;
class Statement;
} // namespace varunda::db

// What the login puts in the session about the operator.
namespace varunda::access {

// The rights a row of usuarios gives its user.
AccessRights rightsOf(const db::Statement& user);

// "Fone:" or "Número:" beside the customer key, as the settings row has it.
QString keyCaption(db::Database& db);

} // namespace varunda::access
