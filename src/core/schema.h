#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace varunda::db {
class Database;
}

namespace varunda::schema {

// The layout level this program writes; shown to the operator as "1.23".
constexpr int Level = 123;

// The modem start command a new or upgraded file holds: caller-ID on.
inline constexpr const char* DefaultModemStart = "AT+VCID=1";
// Minutes an order may wait for its delivery before the board marks it late.
inline constexpr int DefaultDeliveryLimit = 40;
// Characters a line of the ticket holds unless the settings say otherwise.
inline constexpr int DefaultTicketColumns = 48;
// Days after the last backup before the desk says it is old; 0 says nothing.
inline constexpr int DefaultBackupReminder = 1;

// Version label from the level: "1.13" for 113, "1.20" for 120, "1.1" for 110.
QString versionLabel(int level = Level);

// The program's own tables, in the order they are created.
QStringList tableNames();

// Creates every table, index and the first settings row in an empty database, all in one
// transaction.
void cria_base(db::Database& db);

// Brings a file of an older level (111 to 119, or below) up to Level. Each item that already
// exists or cannot be added is skipped; everything runs in one transaction so that a
// failure at the end leaves the file at its old level.
void atualiza_base(db::Database& db, int versao);

// The level of a database made by a newer program, when it is one: this program must not
// use it, since its layout and its own triggers are unknown here. Nothing otherwise.
std::optional<std::int64_t> newerLevel(db::Database& db);

// What the operator is told about such a database, naming both levels.
QString newerLevelMessage(std::int64_t level);

} // namespace varunda::schema
